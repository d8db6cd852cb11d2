// tessaro-devserver: a messaging server on this machine for running the
// client without the real service. It serves the fakes of the integration
// tests (sign-in, codes, registration, configuration, device binding,
// sign-out, the "/wss" WebSocket, conversations, history, read reports,
// recalls, pins, mutes and deleted chats, the address book, friend
// applications, groups, searches, stickers and profiles, sent and forwarded
// messages and uploaded files, the signals of one-to-one calls and TURN credentials, the
// SFU of group calls, signalling and media) with a few demo users and chats,
// over plain http and ws on 127.0.0.1. Their avatars, pictures,
// voices, files and video are drawn when it starts, nothing fetched.

#include "chat_demo.h"
#include "chat_input_demo.h"
#include "core/util/clock.h"
#include "core/util/scheduler.h"
#include "demo_avatars.h"
#include "demo_contacts.h"
#include "demo_media.h"
#include "fake_call_state.h"
#include "fake_chat_state.h"
#include "fake_conversation_settings.h"
#include "fake_friend_state.h"
#include "fake_group_call_frames.h"
#include "fake_group_state.h"
#include "fake_melodeck_service.h"
#include "fake_messaging_server.h"
#include "fake_profile_state.h"
#include "fake_search_state.h"
#include "fake_send_state.h"
#include "fake_session_state.h"
#include "fake_sfu_state.h"
#include "sfu_forwarder.h"
#include "group_admin_demo.h"
#include "kept_sessions.h"
#include "kept_state.h"
#include "melodeck_fixture.h"
#include "mine_fixture.h"
#include "news_sites.h"
#include "people_demo.h"
#include "sfu_fault_switch.h"
#include "signin_demo.h"
#include "stop_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTextStream>
#include <cstdio>
#include <exception>
#include <memory>

using tessaro::test::FakeCallState;
using tessaro::test::FakeChatState;
using tessaro::test::FakeConversationSettings;
using tessaro::test::FakeFriendState;
using tessaro::test::FakeGroupState;
using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeProfileState;
using tessaro::test::FakeReply;
using tessaro::test::FakeSearchState;
using tessaro::test::FakeSendState;
using tessaro::test::FakeSessionState;
using tessaro::test::FakeUser;

namespace {

constexpr quint16 defaultPort = 18080;

struct DemoUser {
    const char* account;
    const char* password;
    const char* realname;
};

// Documented in --help and in the README; change both together.
constexpr DemoUser demoUsers[] = {
    {"demo", "123456", "Demo"},
    {"alice", "123456", "Alice"},
    {"bob", "123456", "Bob"},
};

QString usersText()
{
    QString text;
    for (const DemoUser& user : demoUsers) {
        text += QStringLiteral("  %1 / %2 (%3)\n")
                    .arg(QLatin1String(user.account), QLatin1String(user.password),
                         QLatin1String(user.realname));
    }
    return text;
}

void say(const QString& line)
{
    QTextStream out(stdout);
    out << "tessaro-devserver: " << line << Qt::endl;
}

// The sounds the client fetches from the server; read on every request, so
// files generated while the server runs are served too.
void addSound(FakeMessagingServer& server, const QString& assets, const QString& name)
{
    const QString file = QDir(assets).filePath(QStringLiteral("audio/") + name);
    server.addRoute(QStringLiteral("/static/voice/") + name, [file](const auto&) {
        QFile sound(file);
        if (!sound.open(QIODevice::ReadOnly))
            return FakeReply::raw(404, "not found");
        return FakeReply::raw(200, sound.readAll(), "audio/mpeg");
    });
}

// Friends, a group and a few chats, written a little before the first start
// (demoMs) so that the lists have times to sort by and demo has something
// unread.
void addDemoChats(FakeSessionState& session, FakeChatState& chat, qint64 demoMs)
{
    const QString demo = session.userByAccount(QStringLiteral("demo"))->id;
    const QString alice = session.userByAccount(QStringLiteral("alice"))->id;
    const QString bob = session.userByAccount(QStringLiteral("bob"))->id;
    chat.addFriends(demo, alice);
    chat.addFriends(demo, bob);
    chat.addFriends(alice, bob);
    const QString group = chat.addGroup(QStringLiteral("Demo group"), demo, {alice, bob});

    struct Line {
        const QString& from;
        const QString& to;
        const char* text;
        int minutesAgo;
    };
    const Line lines[] = {
        {alice, demo, "Hi! Are you there?", 50},
        {demo, alice, "Yes, what's up?", 48},
        {alice, demo, "Lunch at noon?", 45},
        {alice, demo, "The usual place.", 44},
        {bob, demo, "The build is green again.", 30},
        {demo, bob, "Great, thanks.", 29},
        {demo, group, "Welcome to the demo group.", 20},
        {alice, group, "Hello everyone!", 15},
        {bob, group, "Hi Alice, hi Demo.", 10},
        {alice, bob, "See you tomorrow.", 5},
    };
    for (const Line& line : lines) {
        FakeChatState::Post post;
        post.sendTime = demoMs - qint64(line.minutesAgo) * 60'000;
        chat.postMessage(line.from, line.to, QString::fromUtf8(line.text), post);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // The demo stickers are drawn with text, which needs the GUI side of
    // Qt; a server shows nothing, so it always runs without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessaro-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral(
            "A local messaging server for the Tessaro client, on 127.0.0.1 over http and ws.\n"
            "Point the client at it with TESSARO_SERVER=http://127.0.0.1:PORT.\n\n"
            "Demo users (account / password):\n%1\n"
            "Sign-in by code works too: the code that would go out by SMS is printed here.\n"
            "QR sign-in (wide window): open /qrlogin of this server in a browser and press a "
            "user's button beside the waiting code.\n"
            "Demo chats between them are there from the start, and calls between them are "
            "relayed (no TURN server).\n"
            "Group calls among them carry real sound and screen sharing: this server is also "
            "the SFU and forwards each member's media to the others, on 127.0.0.1 only. Start "
            "two or three clients with their own profiles (TESSARO_PROFILE=alice scripts/run), "
            "sign in as different demo users and call from the group chat \"Demo group\"; a "
            "room takes at most %3 members. To see how a client comes through the SFU's "
            "failures, POST /debug/sfu-fail?account=ACCOUNT&operation=subscribe&times=1&code=4005 "
            "(those are the defaults but the account): that user's next calls of the operation "
            "fail with that code, everyone else's pass.\n"
            "The demo's avatars, pictures, voices, files and video are made at start and served "
            "under /static/demo/; the video is kept in %2 for later starts.\n"
            "What the clients see is kept from run to run, one set of files per port, readable "
            "by you alone: the sign-in sessions in %2/sessions-PORT.json, so a restart costs "
            "the clients a reconnect, not a sign-in, and everything else in "
            "%2/state-PORT.sqlite, written as it changes: users, messages and their read "
            "marks, pins, mutes and deleted chats, groups with their members, roles, mutes and "
            "notices, friends and friend applications, stickers and profiles, uploaded files "
            "and call records. Codes and running group calls are not kept (a restart ends "
            "those calls). Start with --fresh, or delete the state file, to start afresh from "
            "the demo; a state file that cannot be read is set aside (renamed) and the server "
            "starts afresh. The demo's messages keep their ids and times from start to start "
            "(the first start's time is kept in %2/demo-time-PORT.json), and ids of messages, "
            "calls and call records made later follow those of the earlier starts, so clients "
            "that kept their messages see neither the demo's twice nor an old one as new.")
            .arg(usersText(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
            .arg(tessaro::test::FakeSfuState::defaultMaxMembers));
    parser.addHelpOption();
    QCommandLineOption portOption(QStringLiteral("port"),
                                  QStringLiteral("Port to listen on (default %1; 0 picks a free "
                                                 "one).")
                                      .arg(defaultPort),
                                  QStringLiteral("port"), QString::number(defaultPort));
    QCommandLineOption assetsOption(
        QStringLiteral("assets"),
        QStringLiteral("Folder whose audio/notify.mp3 and audio/guaduan.mp3 are served as "
                       "/static/voice/notify.mp3 and /static/voice/guaduan.mp3."),
        QStringLiteral("folder"), QStringLiteral(TESSARO_DEVSERVER_ASSETS));
    QCommandLineOption clientSettingsOption(
        QStringLiteral("client-settings"),
        QStringLiteral("Point the client on this machine at this server's music service, news "
                       "feeds, country lookup and speech to text: writes melodeckOrigin, "
                       "newsFeedUrls, countryLookupUrls, speechToTextEndpoint and "
                       "speechToTextToken into the client's settings.json."));
    parser.addOption(portOption);
    parser.addOption(assetsOption);
    QCommandLineOption countryOption(
        QStringLiteral("country"),
        QStringLiteral("Country code that /country answers to the desktop login's check (default "
                       "US, where the password way is offered; any other code keeps the client "
                       "on QR sign-in)."),
        QStringLiteral("code"), QStringLiteral("US"));
    QCommandLineOption freshOption(
        QStringLiteral("fresh"),
        QStringLiteral("Start afresh from the demo, not from what the last run on this port kept "
                       "(its state file is written anew; sign-in sessions stay)."));
    parser.addOption(clientSettingsOption);
    parser.addOption(countryOption);
    parser.addOption(freshOption);
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "tessaro-devserver: not a port: %s\n",
                     qPrintable(parser.value(portOption)));
        return 2;
    }

    FakeMessagingServer server;
    // Listening from the start, so every demo fixture can name media on the
    // server's own address; no request is answered before the event loop runs.
    if (!server.start(quint16(port))) {
        std::fprintf(stderr, "tessaro-devserver: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    const tessaro::SystemClock clock;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // The demo's messages are dated from the first start's time on this
    // port, so a restart does not move them past what came after them.
    const qint64 demoMs = keptDemoTime(
        keptFilePath(cache, QStringLiteral("demo-time"), server.port()), clock.nowMs());
    FakeSessionState session(server);
    for (const DemoUser& user : demoUsers) {
        session.addUser(QString::fromLatin1(user.account), QString::fromLatin1(user.password),
                        QString::fromLatin1(user.realname),
                        demoProfileOf(QString::fromLatin1(user.account)));
    }
    FakeChatState chat(server, session, clock);
    // Pins, mutes and deleted chats of each user.
    FakeConversationSettings settings(server, session, chat);
    addDemoChats(session, chat, demoMs);
    FakeSendState sending(server, session, chat);
    // QR sign-in, its confirmation page "/qrlogin" and the country lookup.
    const auto signIn = addSignInDemo(server, session, parser.value(countryOption));
    FakeFriendState friendApplies(server, session, chat);
    addDemoContacts(session, chat, settings, friendApplies, demoMs);
    // Stickers, profile, account and password changes of the "mine" pages.
    FakeProfileState profile(server, session);
    FakeSearchState search(server, session, chat);
    // Group administration and joining on the demo groups.
    FakeGroupState groups(server, session, chat, clock);
    // Strangers to find and add, groups to join, members' group blocks.
    addPeopleDemo(session, chat, friendApplies, search, groups);
    // Every user is there now: each gets an avatar of their own.
    addUserAvatars(server, session);
    const DemoMedia media{server};
    const DemoClip clip = addDemoClip(server, cache);
    // Book club: demo owns it, a manager, a muted member and a notice.
    addGroupAdminDemo(session, chat, groups, media, clip, demoMs);
    // One-to-one call signals between the demo users; no TURN server.
    FakeCallState calls(server, session, chat, clock);
    // Group calls: the SFU's signalling, and its media forwarded here among
    // the members (ICE on 127.0.0.1 only). Without GStreamer's WebRTC
    // elements calls still join and publish, but carry nothing.
    tessaro::TimerScheduler sfuTimers;
    tessaro::test::FakeSfuState sfu(server, session, clock);
    // Members whose clients died drop out after a minute without heartbeats.
    sfu.watchHeartbeats(sfuTimers);
    try {
        tessaro::test::SfuForwarder::Options forwarding;
        forwarding.scheduler = &sfuTimers;
        sfu.setMediaPlane(std::make_unique<tessaro::test::SfuForwarder>(forwarding));
    } catch (const std::exception& e) {
        say(QStringLiteral("group calls carry no media: %1").arg(QString::fromUtf8(e.what())));
    }
    // Each change of a group's call goes to the group's members as "sfuRoom".
    const tessaro::test::FakeGroupCallFrames groupCallFrames(sfu, session, chat);
    // "/debug/sfu-fail": a user's next SFU calls fail, for trying it by hand.
    addSfuFaultSwitch(server, session, sfu);
    const QString assets = QFileInfo(parser.value(assetsOption)).absoluteFilePath();
    addSound(server, assets, QStringLiteral("notify.mp3"));
    addSound(server, assets, QStringLiteral("guaduan.mp3"));
    addUpdateManifest(server);
    // The outside music service, on the same port; its catalogue names
    // addresses on that port, so it is filled once the server listens.
    tessaro::test::FakeMelodeckService melodeck(server);

    // The console stands in for the SMS gateway.
    QObject::connect(
        &session, &FakeSessionState::codeSent,
        [](const QString& account, int type, const QString& code) {
            say(QStringLiteral("code for %1 (type %2): %3").arg(account).arg(type).arg(code));
        });
    QObject::connect(&session, &FakeSessionState::signedIn, [&session](const QString& userId) {
        const auto user = session.user(userId);
        say(QStringLiteral("signed in: %1 (%2)").arg(user ? user->account : QString(), userId));
    });
    QObject::connect(
        &session, &FakeSessionState::wsBound, [](int connection, const QString& userId) {
            say(QStringLiteral("WebSocket %1 bound to user %2").arg(connection).arg(userId));
        });

    addMelodeckDemo(melodeck);
    // Chats with media served from this server's own address.
    addChatDemo(server, session, chat, clip, demoMs);
    addDirectMediaDemo(server, session, chat, demoMs);
    // Every group is there now: each gets a mosaic of its members.
    addGroupAvatars(server, session, chat);
    // Stickers and a speech-to-text stand-in for the chat input bar.
    addChatInputDemo(server, session, profile);
    // The twelve news feeds, their article pages and pictures.
    const auto news = addNewsSites(server, clock.nowMs());
    // Messages live in memory while the clients keep theirs. The demo's own
    // are made in the same order with the same ids at every start, so a
    // client that kept them does not get them a second time; ids of what is
    // sent from here on are drawn from the start time and run past every id
    // an earlier start gave (a thousand a millisecond of its run), so an old
    // stored message is never taken for a new one.
    chat.startMessageIdsAt(clock.nowMs() * 1000);
    // Clients hide a group call's invitation whose id they saw and drop a
    // call record whose id they hold: calls and records are numbered past
    // the last start's the same way.
    sfu.startCallIdsAt(clock.nowMs() * 1000);
    calls.startRecordIdsAt(clock.nowMs() * 1000);
    // What the last run on this port held comes back over the demo just
    // made (the demo is not added to it again), and every change from here
    // on is written; running calls and SFU rooms are not kept.
    KeptState kept(
        keptFilePath(cache, QStringLiteral("state"), server.port(), QStringLiteral("sqlite")),
        {{QStringLiteral("session"), &session},
         {QStringLiteral("chat"), &chat},
         {QStringLiteral("conversationSettings"), &settings},
         {QStringLiteral("send"), &sending},
         {QStringLiteral("friends"), &friendApplies},
         {QStringLiteral("groups"), &groups},
         {QStringLiteral("profile"), &profile},
         {QStringLiteral("calls"), &calls}},
        clock, say);
    if (kept.start(parser.isSet(freshOption)) == KeptState::Start::kept)
        say(QStringLiteral("state kept from the last run: %1").arg(kept.path()));
    else
        say(QStringLiteral("state kept from now on in %1").arg(kept.path()));
    onStopSignals([&kept] { kept.close(); });
    // Every user is there now: the sessions of the last run on this port
    // come back (the shared file of older versions is left unread).
    KeptSessions keptSessions(server, session,
                              keptFilePath(cache, QStringLiteral("sessions"), server.port()));
    const int restored = keptSessions.restore();
    if (restored > 0)
        say(QStringLiteral("%1 sessions kept from the last run").arg(restored));
    say(QStringLiteral("listening on %1").arg(server.origin()));
    if (parser.isSet(clientSettingsOption)) {
        const QString settingsFile = clientSettingsFile();
        const QString failed = mergeIntoSettingsFile(
            settingsFile, QJsonObject{{QStringLiteral("melodeckOrigin"), server.origin()}});
        if (failed.isEmpty())
            say(QStringLiteral("music service %1 written to %2").arg(server.origin(), settingsFile));
        else
            say(QStringLiteral("music service not written: %1").arg(failed));
        QJsonObject feeds;
        const QMap<QString, QString> urls = news->feedUrls();
        for (auto it = urls.begin(); it != urls.end(); ++it)
            feeds.insert(it.key(), it.value());
        const QString newsFailed = mergeIntoSettingsFile(
            settingsFile, QJsonObject{{QStringLiteral("newsFeedUrls"), feeds}});
        if (newsFailed.isEmpty())
            say(QStringLiteral("news feeds written to %1").arg(settingsFile));
        else
            say(QStringLiteral("news feeds not written: %1").arg(newsFailed));
        const QString signInFailed =
            mergeIntoSettingsFile(settingsFile, signInClientSettings(server));
        if (signInFailed.isEmpty())
            say(QStringLiteral("country lookup %1/country written to %2")
                    .arg(server.origin(), settingsFile));
        else
            say(QStringLiteral("country lookup not written: %1").arg(signInFailed));
        const QString speechFailed =
            mergeIntoSettingsFile(settingsFile, chatInputClientSettings(server));
        if (speechFailed.isEmpty())
            say(QStringLiteral("speech to text %1/v1/stt written to %2")
                    .arg(server.origin(), settingsFile));
        else
            say(QStringLiteral("speech to text not written: %1").arg(speechFailed));
    }
    return app.exec();
}
