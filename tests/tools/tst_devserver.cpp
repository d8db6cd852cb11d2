/*
 * Starts the real dev server as a child process in each test and checks over HTTP, WebSocket and
 * WebRTC what a client gets from it. A test waits for the origin the server prints, signs in, and
 * compares the data in the answers with what the demo should hold. Tests of a restart end the
 * first server by leaving its scope and clear the network manager's connections before the next
 * one starts. The helpers at the top turn coroutines into blocking calls, collect room frames from
 * a socket and decode a clip with GStreamer.
 */
#include "core/webrtc/peer_connection.h"
#include "devserver_process.h"
#include "fake_scheduler.h"
#include "sfu_sdp.h"
#include "task_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <algorithm>
#include <functional>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <limits>
#include <memory>

using tessaro::MediaSourceSpec;
using tessaro::PeerConnection;
using tessaro::PeerConnectionConfig;
using tessaro::SdpKind;
using tessaro::test::DevServer;
using tessaro::test::eventually;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::fetch;
using tessaro::test::Fetched;
using tessaro::test::sfuSdpMidAt;
using tessaro::test::SignedIn;
using tessaro::test::TaskProbe;

namespace {

// Runs a task until it ends; false when it failed or never ended.
bool settled(QCoro::Task<> task)
{
    // The task may need events to go on, so the probe is polled while eventually() turns the loop.
    // succeeded() is asked after done(), which tells a task that ended by failing from one that
    // ended well.
    TaskProbe<> probe(std::move(task));
    return eventually([&] { return probe.done(); }) && probe.succeeded();
}

// Drops the text that createOffer() or createAnswer() yields, so that settled(), which takes a
// task without a value, can wait for them. An exception of the inner task still passes through the
// co_await and reaches the probe.
QCoro::Task<> asVoid(QCoro::Task<QString> task)
{
    co_await std::move(task);
}

// The local description once gathering completed (nothing is trickled).
QString gathered(PeerConnection& connection)
{
    // A task that failed has no value to read, so value() comes last in the chain and a failure
    // gives an empty string.
    TaskProbe<QString> probe(connection.gatheredLocalDescription());
    return eventually([&] { return probe.done(); }) && probe.succeeded()
               ? probe.value()
               : QString();
}

// The "sfuRoom" frames a user's bound socket gets.
struct RoomFrames {
    QWebSocket socket;
    // The data object of each such frame, in order of arrival; bind() filters out frames of other
    // types.
    QList<QJsonObject> rooms;

    // Opens the socket, binds it to the user and returns once the server has printed that it did.
    // Waiting for that line, not just for the send, matters: a call started earlier could be
    // announced without this socket. Call it once per object, as a second connect would record
    // each frame twice.
    bool bind(DevServer& server, const SignedIn& user)
    {
        // Connected before the socket opens, so that a frame sent right after the handshake finds
        // its handler.
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            if (frame.value(u"type").toString() == u"sfuRoom")
                rooms.append(frame.value(u"data").toObject());
        });
        // The copy is needed because replace() edits in place and the user's origin is const. Host
        // and port stay as the server named them; just the scheme changes.
        socket.open(
            QUrl(QString(user.origin).replace(QStringLiteral("http://"), QStringLiteral("ws://")) +
                 QStringLiteral("/wss")));
        eventually([&] { return socket.state() == QAbstractSocket::ConnectedState; });
        // QJsonValue::toString() gives an empty string for a number, so the id goes through
        // QVariant, which turns both a number and a text into text.
        const QString userId = user.userInfo.value(u"user_id").toVariant().toString();
        socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(
                QJsonObject{{"type", "bindUid"}, {"user_id", userId}, {"token", user.token}})
                .toJson(QJsonDocument::Compact)));
        // output() keeps all it has read, so a line printed before this wait began is found as
        // well.
        return eventually(
            [&] { return server.output().contains(QStringLiteral("bound to user ") + userId); });
    }

    // The user's publish session in the group call of the room, which it
    // starts when none runs.
    static QString startCall(const SignedIn& user, const QString& roomId)
    {
        // An answer without a session, such as a refusal, comes out as an empty string, which
        // callers have to check.
        return user
            .data(QStringLiteral("/enterprise/sfu/session"),
                  {{"room_id", roomId}, {"purpose", "publish"}})
            .toObject()
            .value(u"session_id")
            .toString();
    }
};

// What GStreamer reads from a video file: its frames' size, how many, and
// where the last one ends.
struct DecodedVideo {
    int frames = 0;
    int width = 0;
    int height = 0;
    // Start plus duration of the last frame that had a valid time stamp, in whole milliseconds.
    qint64 endMs = 0;
    // Set when the clip could not be written, the pipeline could not be built or it posted an
    // error. What was counted up to then stays in the other fields, so check this one first.
    QString error;
};

// Writes the bytes to a temporary file, runs it through a decoding pipeline and pulls the frames
// one by one until none comes. Errors are looked up after that loop, because a null sample does
// not say whether the stream ended, stalled or broke.
DecodedVideo decodeVideo(const QByteArray& bytes)
{
    DecodedVideo result;
    QTemporaryDir dir;
    // Declared after dir, so on return the file is closed before its folder is removed.
    QFile file(dir.filePath(QStringLiteral("clip")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        result.error = QStringLiteral("cannot write the clip");
        return result;
    }
    // Puts the buffered bytes on disk. GStreamer opens the file by name and could otherwise read a
    // shorter clip.
    file.close();
    // GStreamer must be initialised before a pipeline is parsed, and other code in this process
    // may have done it already.
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GError* error = nullptr;
    // decodebin finds the demuxer and decoder from the content, so the file needs no extension.
    // With sync=false the sink hands out frames as fast as they decode; at playing speed a clip
    // would take its whole length to check.
    GstElement* pipeline = gst_parse_launch(
        "filesrc name=src ! decodebin ! videoconvert ! video/x-raw,format=BGRx ! "
        "appsink name=sink sync=false",
        &error);
    if (!pipeline) {
        result.error = error ? QString::fromUtf8(error->message) : QStringLiteral("no pipeline");
        // Frees the error and also accepts one that was never set, so both cases of the line above
        // end here.
        g_clear_error(&error);
        return result;
    }
    // gst_bin_get_by_name() returns a reference of its own, hence the unref after use. The path is
    // set as a property and not written into the pipeline's text, where blanks or quotes in it
    // would be parsed.
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    // The encoded name is a temporary that lives until the end of this statement. That is long
    // enough, as g_object_set() copies the string; the closing nullptr ends its argument list.
    g_object_set(source, "location", QFile::encodeName(file.fileName()).constData(), nullptr);
    gst_object_unref(source);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    // The 20 seconds bound the wait for each frame, not for the whole clip. A null sample ends the
    // loop, at the end of the stream as well as after a wait that brought nothing.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 20 * GST_SECOND)) {
        // The size is taken from the caps of the first sample; later frames just add to the count.
        if (result.frames++ == 0) {
            const GstStructure* format = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
            gst_structure_get_int(format, "width", &result.width);
            gst_structure_get_int(format, "height", &result.height);
        }
        const GstBuffer* buffer = gst_sample_get_buffer(sample);
        // Each frame overwrites the value, so the last one decides: a frame that starts at 4 s and
        // lasts 1 s gives 5000. Both times are in nanoseconds and are added before the division,
        // so the rounding down happens once.
        if (GST_BUFFER_PTS_IS_VALID(buffer))
            result.endMs = qint64((GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer)) /
                                  GST_MSECOND);
        // The sample is owned here, while the caps, structure and buffer read above are borrowed
        // from it. It must therefore be released after their last use.
        gst_sample_unref(sample);
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    // Does not wait: it discards messages of other kinds and returns null when no error has been
    // posted.
    if (GstMessage* failure = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
        GError* failed = nullptr;
        gst_message_parse_error(failure, &failed, nullptr);
        result.error = failed ? QString::fromUtf8(failed->message) : QStringLiteral("error");
        g_clear_error(&failed);
        gst_message_unref(failure);
    }
    gst_object_unref(bus);
    // The elements stop their threads and let go of the file on the way to the NULL state, which
    // GStreamer requires before the last reference to a pipeline is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(sink);
    gst_object_unref(pipeline);
    return result;
}

// A machine without GStreamer's encoders: the server finds no plugin at all.
QProcessEnvironment withoutGstPlugins(const QString& emptyFolder)
{
    // Holds just the overrides. DevServer inserts them over the system environment, so the server
    // keeps all other variables.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0"), emptyFolder);
    environment.insert(QStringLiteral("GST_PLUGIN_PATH_1_0"), emptyFolder);
    // GStreamer keeps its plugin list under the cache folder by default, and the test that uses
    // this shares one cache folder between servers with and without plugins. A registry file of
    // its own keeps their lists apart.
    environment.insert(QStringLiteral("GST_REGISTRY_1_0"), emptyFolder + QStringLiteral("/registry.bin"));
    return environment;
}

} // namespace

// QtTest runs the slots in the order of their declaration, yet none needs another to have run:
// each makes its own assets folder and starts its own servers. Unless a test passes a cache
// folder, its servers share the one DevServer keeps for the whole run.
class TestDevServer : public QObject {
    Q_OBJECT

private slots:
    void demoUsersSignInAndSoundsAreServedWhenPresent();
    void demoUsersHaveChatsAndContacts();
    void demoUsersMeetInAGroupCallsRoom();
    void aGroupCallIsAnnouncedToTheGroup();
    void theMusicServiceHasAPlayableCatalogue();
    void demoSignsInByQrThroughTheConfirmPage();
    void everyoneTheDemoShowsHasAPictureOfTheirOwn();
    void theDemoVideoPlaysAndSeeks();
    void theVideoIsMadeOnceAndWithoutAnEncoderThePosterStays();
    void aRestartedServerGivesIdsItNeverGaveBefore();
    void aRestartedServerNamesCallsAsItNeverDidBefore();
    void aRestartKeepsTheSignedInSignedIn();
};

// The client's music pages run on this: every address the catalogue names is
// on the server's own port and answers.
void TestDevServer::theMusicServiceHasAPlayableCatalogue()
{
    // The folder stays empty, so the songs and covers fetched below cannot come from anything the
    // test supplied.
    QTemporaryDir assets;
    DevServer server(assets.path());
    const QString origin = server.waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
    QNetworkAccessManager nam;
    const auto data = [&](const QString& path) {
        const QJsonObject envelope =
            QJsonDocument::fromJson(fetch(nam, QUrl(origin + path)).body).object();
        // QVERIFY does a bare return, which does not fit a lambda that returns a value. A failed
        // envelope is therefore only logged here, and the caller's check on the data has to catch
        // it.
        if (!envelope.value(u"success").toBool())
            qWarning("no success for %s", qPrintable(path));
        return envelope.value(u"data");
    };
    const QJsonArray daily = data(QStringLiteral("/v1/homepage/daily/songs")).toArray();
    QVERIFY(daily.size() >= 3);
    const QJsonObject song = daily.first().toObject();
    const QString audio = song.value(u"audioLink").toString();
    QVERIFY2(audio.startsWith(origin + u'/'), qPrintable(audio));
    // fetch() has no way to add a header, so this request is sent and awaited by hand. A server
    // that ignored the range would answer 200 with the whole file; 206 tells the two apart.
    QNetworkRequest ranged{QUrl(audio)};
    ranged.setRawHeader("Range", "bytes=100-");
    std::unique_ptr<QNetworkReply> part(nam.get(ranged));
    QVERIFY(eventually([&] { return part->isFinished(); }));
    QCOMPARE(part->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
    const Fetched cover = fetch(nam, QUrl(song.value(u"songCoverImage").toString()));
    QCOMPARE(cover.status, 200);
    // The start of a PNG file's signature; a text page sent with status 200 would not have it.
    QVERIFY(cover.body.startsWith("\x89PNG"));
    QVERIFY(!data(QStringLiteral("/v1/music/banner")).toArray().isEmpty());
    QVERIFY(!data(QStringLiteral("/v1/homepage/recommend/songSheet")).toArray().isEmpty());
    QVERIFY(!data(QStringLiteral("/v1/homepage/recommend/singer")).toArray().isEmpty());
    // The answer's data is the address of the lyrics, not their text, so a second request follows.
    // The song's id goes through QVariant because it may be a number or a text.
    const QString lyric =
        data(QStringLiteral("/v1/music/lyric?songId=") + song.value(u"songId").toVariant().toString())
            .toString();
    QVERIFY(fetch(nam, QUrl(lyric)).body.contains("[00:01"));
    // Nothing is written into the client's settings unless asked.
    QVERIFY(!server.output().contains(QStringLiteral("written to")));
}

void TestDevServer::demoUsersSignInAndSoundsAreServedWhenPresent()
{
    QTemporaryDir assets;
    QVERIFY(assets.isValid());
    QVERIFY(QDir(assets.path()).mkpath(QStringLiteral("audio")));
    // The length is given because the bytes contain zeros, at which a plain C string would end. 16
    // is "ID3" (3), the escaped bytes (3), "fake tone" (9) and the literal's closing zero (1).
    const QByteArray tone("ID3\x04\0\0fake tone", 16);
    QFile notify(assets.filePath(QStringLiteral("audio/notify.mp3")));
    QVERIFY(notify.open(QIODevice::WriteOnly));
    notify.write(tone);
    // Closed before the server starts, so the whole tone is on disk when the server reads it.
    notify.close();

    DevServer server(assets.path());
    const QString origin = server.waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
    QVERIFY(origin.startsWith(u"http://127.0.0.1:"));
    // The server was started with port 0; the origin has to name the port it really got.
    QVERIFY(!origin.endsWith(u":0"));

    QNetworkAccessManager nam;
    const Fetched sound = fetch(nam, QUrl(origin + QStringLiteral("/static/voice/notify.mp3")));
    QCOMPARE(sound.status, 200);
    QCOMPARE(sound.body, tone);
    // Absent until generated, then served without a restart.
    QCOMPARE(fetch(nam, QUrl(origin + QStringLiteral("/static/voice/guaduan.mp3"))).status, 404);
    // QFile::copy() does not overwrite an existing file, so its success also shows that nothing
    // had put this sound there before.
    QVERIFY(QFile::copy(notify.fileName(), assets.filePath(QStringLiteral("audio/guaduan.mp3"))));
    QCOMPARE(fetch(nam, QUrl(origin + QStringLiteral("/static/voice/guaduan.mp3"))).status, 200);

    for (const char* account : {"demo", "alice", "bob"}) {
        const QJsonObject body{{"account", account}, {"password", "123456"}, {"code", ""}};
        const Fetched login = fetch(nam, QUrl(origin + QStringLiteral("/common/Pub/login")), &body);
        const QJsonObject envelope = QJsonDocument::fromJson(login.body).object();
        // A missing code reads as -999. With the usual default of 0, an answer that is no JSON at
        // all would pass for a success.
        QCOMPARE(envelope.value(u"code").toInt(-999), 0);
        QVERIFY(!envelope.value(u"data").toObject().value(u"authToken").toString().isEmpty());
    }

    // The code that would go out by SMS shows on the console.
    const QJsonObject codeBody{{"account", "demo"}, {"type", 1}};
    QCOMPARE(fetch(nam, QUrl(origin + QStringLiteral("/common/pub/sendCode")), &codeBody).status,
             200);
    // Account and type are part of the pattern, so a code printed for someone else or for another
    // purpose does not match; the group captures the six digits.
    static const QRegularExpression printed(QStringLiteral("code for demo \\(type 1\\): (\\d{6})"));
    // The console line comes through the process's pipe and the answer through a socket, so the
    // line may arrive later than the answer.
    QVERIFY(eventually([&] { return printed.match(server.output()).hasMatch(); }));
    // The empty password leaves the code as the one proof of identity, so a successful login shows
    // that the printed code is the one the server accepts.
    const QJsonObject byCode{{"account", "demo"},
                             {"password", ""},
                             {"code", printed.match(server.output()).captured(1)}};
    const Fetched login = fetch(nam, QUrl(origin + QStringLiteral("/common/Pub/login")), &byCode);
    QCOMPARE(QJsonDocument::fromJson(login.body).object().value(u"code").toInt(-999), 0);
}

// The server is the SFU of group calls, signalling and media: a made-up
// offer is refused, a real one answered, and what demo publishes reaches
// alice through it.
void TestDevServer::demoUsersMeetInAGroupCallsRoom()
{
    QTemporaryDir assets;
    QVERIFY(assets.isValid());
    DevServer server(assets.path());
    const QString origin = server.waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));

    QNetworkAccessManager nam;
    const SignedIn demo = SignedIn::as(nam, origin, "demo");
    const SignedIn alice = SignedIn::as(nam, origin, "alice");
    const QString sfu = QStringLiteral("/enterprise/sfu/");
    // Each direction has a session of its own: demo publishes on this one, and alice asks further
    // down for one with the purpose "receive".
    const QString session =
        demo.data(sfu + QStringLiteral("session"), {{"room_id", "r1"}, {"purpose", "publish"}})
            .toObject()
            .value(u"session_id")
            .toString();
    QVERIFY(!session.isEmpty());
    // A lone version line is the start of an SDP but describes no media, so the server has to look
    // into the offer to turn it down.
    const QJsonObject madeUp{{"session_id", session},
                             {"sdp_offer", "v=0"},
                             {"tracks", QJsonArray{QJsonObject{{"track_name", "mic"}, {"mid", "0"}}}}};
    // Goes through fetch() and not demo.data(), because data() returns the envelope's data and
    // drops the code that is checked here.
    const Fetched refused = fetch(nam, QUrl(origin + sfu + QStringLiteral("publish")), &madeUp,
                                  demo.token);
    QCOMPARE(QJsonDocument::fromJson(refused.body).object().value(u"code").toInt(), 4001);

    // Real connections on this side, ICE on 127.0.0.1 only; the clock only
    // bounds waits that gathering ends first.
    FakeClock clock;
    // The config carries a plain pointer to the scheduler. It is declared before both connections
    // and so outlives them.
    FakeScheduler scheduler(clock);
    PeerConnectionConfig config;
    config.localAddresses = {QStringLiteral("127.0.0.1")};
    // fakesink discards what it gets, so the test needs no sound device; the level is read from
    // the connection's counters instead.
    config.audioOutput = QStringLiteral("fakesink");
    config.scheduler = &scheduler;
    PeerConnection sender(config);
    // Added before the offer is made, since an offer describes the tracks known at that time. The
    // returned index finds the track's mid in the offer later.
    const int mic = sender.addSendTrack(MediaSourceSpec::tone(440, 0.5));
    // The text createOffer() yields is dropped. What goes to the server is the local description
    // after gathering, which holds the candidates too.
    QVERIFY(settled(asVoid(sender.createOffer())));
    const QString offer = gathered(sender);
    // The mid is settled in the offer, so it is read from there. It tells the server which media
    // section belongs to the track name "mic".
    const QString mid = sfuSdpMidAt(offer, mic);
    const QJsonObject published =
        demo.data(sfu + QStringLiteral("publish"),
                  {{"session_id", session},
                   {"sdp_offer", offer},
                   {"tracks", QJsonArray{QJsonObject{{"track_name", "mic"}, {"mid", mid}}}}})
            .toObject();
    const QString answer = published.value(u"sdp").toObject().value(u"answer").toString();
    // The server takes media in on this session and sends none, hence recvonly on its side of the
    // answer.
    QVERIFY(answer.startsWith(u"v=0\r\n") && answer.contains(u"a=recvonly"));
    QVERIFY(settled(sender.setRemoteDescription(SdpKind::answer, answer)));

    // Alice has no session yet and can still ask for the room, so the list holds demo's session
    // alone.
    const QJsonArray members = alice.data(sfu + QStringLiteral("room"), {{"room_id", "r1"}})
                                   .toObject()
                                   .value(u"members")
                                   .toArray();
    QCOMPARE(members.size(), 1);
    QCOMPARE(members[0].toObject().value(u"session_id").toString(), session);
    QCOMPARE(members[0].toObject().value(u"tracks").toArray(), QJsonArray{"mic"});

    PeerConnection receiver(config);
    const QString receive =
        alice.data(sfu + QStringLiteral("session"), {{"room_id", "r1"}, {"purpose", "receive"}})
            .toObject()
            .value(u"session_id")
            .toString();
    // Two sessions in two roles: the outer one is alice's, on which she receives; the one inside
    // the track is demo's, from which the sound comes.
    const QJsonObject asked{
        {"session_id", receive},
        {"tracks", QJsonArray{QJsonObject{{"session_id", session}, {"track_name", "mic"}}}}};
    // The debug switch: alice's next subscribe fails with 4005, the one
    // after it goes through.
    const QJsonObject none;
    QCOMPARE(
        fetch(nam, QUrl(origin + QStringLiteral("/debug/sfu-fail?account=alice")), &none).status,
        200);
    // An unknown account is refused, and the failure set for alice is still pending afterwards, as
    // her next subscribe shows.
    QCOMPARE(
        fetch(nam, QUrl(origin + QStringLiteral("/debug/sfu-fail?account=nobody")), &none).status,
        404);
    const Fetched unanswered =
        fetch(nam, QUrl(origin + sfu + QStringLiteral("subscribe")), &asked, alice.token);
    QCOMPARE(QJsonDocument::fromJson(unanswered.body).object().value(u"code").toInt(), 4005);
    const QJsonObject subscribed = alice.data(sfu + QStringLiteral("subscribe"), asked).toObject();
    const QString sfuOffer = subscribed.value(u"sdp").toObject().value(u"offer").toString();
    QVERIFY2(!sfuOffer.isEmpty(), qPrintable(server.output()));
    // For receiving the roles are turned round: the server offers and the client answers. The
    // offer must be set before an answer can be made, and the answer goes back through
    // "renegotiate".
    QVERIFY(settled(receiver.setRemoteDescription(SdpKind::offer, sfuOffer)));
    QVERIFY(settled(asVoid(receiver.createAnswer())));
    alice.data(sfu + QStringLiteral("renegotiate"),
               {{"session_id", receive}, {"sdp_answer", gathered(receiver)}});
    // The tone at 0.5 reads -9 dB.
    QVERIFY(eventually([&] { return receiver.counters().remoteAudioLevelDb > -11; }));

    const QJsonObject left =
        demo.data(sfu + QStringLiteral("leave"),
                  {{"room_id", "r1"}, {"session_ids", QJsonArray{session}}, {"closing", true}})
            .toObject();
    QVERIFY(!left.value(u"announce").toBool()); // alice is still in
    // Alice is the last one out, so her leave is the one told to announce the end.
    const QJsonObject last =
        alice.data(sfu + QStringLiteral("leave"),
                   {{"room_id", "r1"}, {"session_ids", QJsonArray{receive}}, {"closing", true}})
            .toObject();
    QVERIFY(last.value(u"announce").toBool());
    // Counts who took part in the call, not who is left: demo had gone before this request and is
    // still included.
    QCOMPARE(last.value(u"participants").toInt(), 2);
}

// A call that starts in one of demo's groups and ends reaches demo's bound
// socket as two "sfuRoom" frames: live and started, then over.
void TestDevServer::aGroupCallIsAnnouncedToTheGroup()
{
    QTemporaryDir assets;
    QVERIFY(assets.isValid());
    DevServer server(assets.path());
    const QString origin = server.waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
    QNetworkAccessManager nam;
    const SignedIn demo = SignedIn::as(nam, origin, "demo");
    const QJsonObject group =
        demo.data(QStringLiteral("/enterprise/im/getGroupList")).toArray().first().toObject();
    // The group list gives ids with a prefix, the call's room goes without it: "group-7" becomes
    // "7".
    const QString roomId = group.value(u"id").toString().remove(QStringLiteral("group-"));
    QVERIFY(!roomId.isEmpty());

    RoomFrames frames;
    // Bound before the call starts, so that its first frame already finds the socket.
    QVERIFY(frames.bind(server, demo));
    // A reference, so that it shows the frames the handler appends later; a copy would keep its
    // size.
    const QList<QJsonObject>& rooms = frames.rooms;

    const QString sfu = QStringLiteral("/enterprise/sfu/");
    const QString session = frames.startCall(demo, roomId);
    QVERIFY(!session.isEmpty());
    // Unlike eventually(), qWaitFor() gives up after its time-out, so a frame that does not come
    // fails the test at this line.
    QVERIFY(QTest::qWaitFor([&] { return rooms.size() == 1; }));
    const QJsonObject started = rooms.first();
    QCOMPARE(started.value(u"room_id").toString(), roomId);
    QCOMPARE(started.value(u"live").toBool(), true);
    QCOMPARE(started.value(u"started").toBool(), true);
    QCOMPARE(started.value(u"name").toString(), group.value(u"name").toString());
    QCOMPARE(started.value(u"members").toInt(), 1);
    QVERIFY(!started.value(u"call_id").toString().isEmpty());

    // Demo is alone in the call, so this leave ends it and brings the second frame.
    demo.data(sfu + QStringLiteral("leave"),
              {{"room_id", roomId}, {"session_ids", QJsonArray{session}}, {"closing", true}});
    QVERIFY(QTest::qWaitFor([&] { return rooms.size() == 2; }));
    QCOMPARE(rooms.last().value(u"live").toBool(), false);
    // The end must name the call that started, as the id is what ties the two frames together.
    QCOMPARE(rooms.last().value(u"call_id"), started.value(u"call_id"));
}

void TestDevServer::demoUsersHaveChatsAndContacts()
{
    QTemporaryDir assets;
    QVERIFY(assets.isValid());
    DevServer server(assets.path());
    const QString origin = server.waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));

    QNetworkAccessManager nam;
    const QJsonObject signIn{{"account", "demo"}, {"password", "123456"}, {"code", ""}};
    const Fetched login = fetch(nam, QUrl(origin + QStringLiteral("/common/Pub/login")), &signIn);
    const QString token = QJsonDocument::fromJson(login.body)
                              .object()
                              .value(u"data")
                              .toObject()
                              .value(u"authToken")
                              .toString();
    QVERIFY(!token.isEmpty());

    // Passing the body's address makes fetch() post even when the body is empty. An answer without
    // data becomes an empty array, which the counts below do not accept.
    const auto rows = [&](const QString& path, const QJsonObject& body = {}) {
        const Fetched answer = fetch(nam, QUrl(origin + path), &body, token);
        return QJsonDocument::fromJson(answer.body).object().value(u"data").toArray();
    };
    // The chats with alice and bob, the demo group, the group of every
    // message kind and the ones around demo
    // (more friends, groups, a busy group, the book club), newest first,
    // pinned ones marked, with something unread and one chat past 99 unread.
    const QJsonArray conversations = rows(QStringLiteral("/enterprise/im/getContacts"));
    QCOMPARE(conversations.size(), 12);
    // The largest value lets the first row pass. From then on a row's time may equal the one
    // before it but not exceed it, so chats of the same time are fine in either order.
    qint64 previous = std::numeric_limits<qint64>::max();
    qint64 unread = 0;
    // Kept apart from the sum, since several small counts could add up to more than 99 without one
    // chat reaching it.
    qint64 mostUnread = 0;
    int pinned = 0;
    QString withAlice;
    for (const QJsonValue& value : conversations) {
        const QJsonObject row = value.toObject();
        const qint64 time = row.value(u"lastSendTime").toInteger();
        // A row without a time reads as 0, which the first half refuses.
        QVERIFY(time > 0 && time <= previous);
        previous = time;
        unread += row.value(u"unread").toInteger();
        mostUnread = std::max(mostUnread, row.value(u"unread").toInteger());
        pinned += row.value(u"is_top").toInt() == 1 ? 1 : 0;
        if (row.value(u"displayName").toString() == u"Alice")
            withAlice = row.value(u"id").toVariant().toString();
    }
    QVERIFY(unread > 0);
    QVERIFY(mostUnread > 99);
    QCOMPARE(pinned, 2);
    QVERIFY(!withAlice.isEmpty());
    QVERIFY(!rows(QStringLiteral("/enterprise/im/getMessageList"),
                  {{"toContactId", withAlice}, {"last_id", ""}, {"page", 1}, {"limit", 20}})
                 .isEmpty());
    QCOMPARE(rows(QStringLiteral("/enterprise/im/getFriendList")).size(), 18);
    QCOMPARE(rows(QStringLiteral("/enterprise/im/getGroupList")).size(), 6);
    // Applications waiting for demo, and the ones demo sent.
    QCOMPARE(rows(QStringLiteral("/enterprise/friend/index"), {{"page", 1}, {"limit", 10}, {"is_mine", 0}})
                 .size(),
             4);
    QCOMPARE(rows(QStringLiteral("/enterprise/friend/index"), {{"page", 1}, {"limit", 10}, {"is_mine", 1}})
                 .size(),
             2);
    // Strangers to find and add.
    const QJsonArray found = rows(QStringLiteral("/enterprise/im/searchUser"), {{"keywords", "ZO"}});
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().toObject().value(u"realname").toString(), QStringLiteral("Zoe"));
    QCOMPARE(found.first().toObject().value(u"friend").toInt(), 0);

    // What the user sends is stored: it heads the history afterwards.
    const QJsonObject message{{"id", "0f0e0d0c-0000-4000-8000-000000000001"},
                              {"type", "text"},
                              {"content", "sent from the client"},
                              {"is_group", 0},
                              {"toContactId", withAlice}};
    const Fetched posted =
        fetch(nam, QUrl(origin + QStringLiteral("/enterprise/im/sendMessage")), &message, token);
    // The default of -1 keeps an answer without a code from passing for a success.
    QCOMPARE(QJsonDocument::fromJson(posted.body).object().value(u"code").toInt(-1), 0);
    // The history is asked for again and not deduced from the answer to the post, so the check
    // covers what was really stored.
    const QJsonArray history =
        rows(QStringLiteral("/enterprise/im/getMessageList"),
             {{"toContactId", withAlice}, {"last_id", ""}, {"page", 1}, {"limit", 20}});
    QVERIFY(!history.isEmpty());
    QCOMPARE(history.first().toObject().value(u"content").toString(),
             QStringLiteral("sent from the client"));
}

// The guiless variant creates a QCoreApplication, which is enough for sockets, processes and
// QImage and needs no display. The moc file is included because the Q_OBJECT class is declared in
// this source file, and the slots defined further down belong to the same class.
QTEST_GUILESS_MAIN(TestDevServer)
#include "tst_devserver.moc"

// Both ways in of the wide login on one machine: the country check answers
// "US", and the page "/qrlogin" confirms a waiting QR code as "demo".
void TestDevServer::demoSignsInByQrThroughTheConfirmPage()
{
    QTemporaryDir assets;
    QVERIFY(assets.isValid());
    DevServer server(assets.path());
    const QString origin = server.waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
    QNetworkAccessManager nam;
    const Fetched country = fetch(nam, QUrl(origin + QStringLiteral("/country")));
    QCOMPARE(QJsonDocument::fromJson(country.body).object().value(u"country").toString(),
             QStringLiteral("US"));

    QWebSocket socket;
    QStringList frames;
    QObject::connect(&socket, &QWebSocket::textMessageReceived,
                     [&](const QString& text) { frames.append(text); });
    socket.open(QUrl(QString(origin).replace(QStringLiteral("http://"), QStringLiteral("ws://")) + QStringLiteral("/wss")));
    // The server speaks first. The pong sent next answers that frame and marks the socket as one
    // that wants a QR login.
    QVERIFY(eventually([&] { return !frames.isEmpty(); }));
    socket.sendTextMessage(QStringLiteral("{\"type\":\"pong\",\"isQrLogin\":true}"));
    // Gives the first frame of that type, or an empty object while none has come, which is what
    // the waits below poll for. The list is captured by reference, so each call sees the frames
    // that arrived since.
    const auto frameOf = [&](const QString& type) {
        for (const QString& frame : frames) {
            const QJsonObject object = QJsonDocument::fromJson(frame.toUtf8()).object();
            if (object.value(u"type").toString() == type)
                return object;
        }
        return QJsonObject();
    };
    QVERIFY(eventually([&] { return !frameOf(QStringLiteral("codeLoginQr")).isEmpty(); }));
    const QString qrUrl = frameOf(QStringLiteral("codeLoginQr")).value(u"qrurl").toString();
    QVERIFY(qrUrl.startsWith(origin + QStringLiteral("/qrlogin/")));
    // The code is what follows the last slash of the address.
    const QString code = qrUrl.section(u'/', -1);

    // The page without a code in its address has to know the code that is waiting by itself.
    const Fetched page = fetch(nam, QUrl(origin + QStringLiteral("/qrlogin")));
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains(code.toUtf8()));
    // The address in the code (the client logs it) opens that code's own
    // confirmation, one button per demo user.
    const Fetched own = fetch(nam, QUrl(qrUrl));
    QCOMPARE(own.status, 200);
    // In an HTML attribute an ampersand is written as &amp;, so that is what the page holds. The
    // request below uses the plain character, as a browser does when the button is pressed.
    QVERIFY2(
        own.body.contains(QStringLiteral("action=\"/qrlogin/confirm?code=%1&amp;account=demo\"")
                              .arg(code)
                              .toUtf8()),
        own.body.constData());
    // An empty body still makes fetch() post, as the form's button would; without a pointer it
    // would send a GET.
    const QJsonObject empty;
    const Fetched confirmed = fetch(
        nam, QUrl(origin + QStringLiteral("/qrlogin/confirm?code=%1&account=demo").arg(code)), &empty);
    QCOMPARE(confirmed.status, 200);
    // The token goes to the socket that asked for the code, not to the page that confirmed it.
    QVERIFY(eventually([&] { return !frameOf(QStringLiteral("tokenLogin")).isEmpty(); }));
    const QJsonObject data = frameOf(QStringLiteral("tokenLogin")).value(u"data").toObject();
    QVERIFY(!data.value(u"authToken").toString().isEmpty());
    QCOMPARE(data.value(u"userInfo").toObject().value(u"account").toString(), QStringLiteral("demo"));
    // Once confirmed, the code's own page must not offer demo's button any more.
    QVERIFY(!fetch(nam, QUrl(qrUrl)).body.contains("account=demo"));
    // Spent: a second press finds nothing waiting.
    QCOMPARE(fetch(nam, QUrl(origin + QStringLiteral("/qrlogin/confirm?code=%1&account=demo").arg(code)),
                   &empty).status,
             404);
}

// Wherever the client shows a person or a group, the address it is handed
// answers with a picture, and no two of demo's friends look the same.
void TestDevServer::everyoneTheDemoShowsHasAPictureOfTheirOwn()
{
    QTemporaryDir assets;
    DevServer server(assets.path());
    const QString origin = server.waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
    QNetworkAccessManager nam;
    const SignedIn demo = SignedIn::as(nam, origin, "demo");
    QVERIFY(!demo.token.isEmpty());
    const QString everything = demo.groupNamed(QStringLiteral("Everything"));
    const QString bookClub = demo.groupNamed(QStringLiteral("Book club"));
    // With an empty id the requests below would fail in places that do not point at the missing
    // group.
    QVERIFY(!everything.isEmpty() && !bookClub.isEmpty());
    const QString alice = demo.data(QStringLiteral("/enterprise/im/searchUser"), {{"keywords", "alice"}})
                              .toArray()
                              .first()
                              .toObject()
                              .value(u"user_id")
                              .toVariant()
                              .toString();

    // pick knows where a row keeps its address: a message has it under fromUser, a group member
    // under userInfo. A row without one adds an empty string, which then fails the prefix check
    // instead of going unnoticed.
    const auto avatars = [](const QJsonArray& rows, const auto& pick) {
        QStringList list;
        for (const QJsonValue& row : rows)
            list.append(pick(row.toObject()));
        return list;
    };
    const auto own = [](const QJsonObject& row) { return row.value(u"avatar").toString(); };
    const auto sender = [](const QJsonObject& row) {
        return row.value(u"fromUser").toObject().value(u"avatar").toString();
    };
    // Just messages of the type "contact" have a card, so the other rows are skipped here and add
    // no empty string.
    const auto cards = [](const QJsonArray& rows) {
        QStringList list;
        for (const QJsonValue& row : rows)
            if (row.toObject().value(u"type").toString() == u"contact")
                list.append(row.toObject().value(u"extends").toObject().value(u"avatar").toString());
        return list;
    };
    // Fetched once and kept, because this history serves both the senders and the contact cards.
    const QJsonArray everythingHistory = demo.history(everything);
    const QJsonArray bookClubHistory = demo.history(bookClub);
    const QJsonArray members =
        demo.data(QStringLiteral("/enterprise/group/groupUserList"), {{"group_id", bookClub}})
            .toArray();
    // One place where the client shows pictures, with the addresses it would load there. where
    // ends up in the failure message and is a const char* because QVERIFY2 takes one.
    struct Case {
        const char* where;
        QStringList avatars;
    };
    const QList<Case> cases = {
        {"the signed-in user", {own(demo.userInfo)}},
        {"the conversation list",
         avatars(demo.data(QStringLiteral("/enterprise/im/getContacts")).toArray(), own)},
        {"the friend list",
         avatars(demo.data(QStringLiteral("/enterprise/im/getFriendList")).toArray(), own)},
        {"the group list",
         avatars(demo.data(QStringLiteral("/enterprise/im/getGroupList")).toArray(), own)},
        {"a group's information",
         {own(demo.data(QStringLiteral("/enterprise/group/groupInfo"), {{"group_id", bookClub}})
                  .toObject())}},
        {"a group's members",
         avatars(members, [](const QJsonObject& row) {
             return row.value(u"userInfo").toObject().value(u"avatar").toString();
         })},
        {"a user's details",
         {own(demo.data(QStringLiteral("/enterprise/im/getUserInfo"), {{"user_id", alice}})
                  .toObject())}},
        {"people found by search",
         avatars(demo.data(QStringLiteral("/enterprise/im/searchUser"), {{"keywords", "z"}})
                     .toArray(),
                 own)},
        {"the senders of a history", avatars(everythingHistory, sender)},
        {"contact cards", cards(everythingHistory) + cards(bookClubHistory)},
    };
    // Maps an address to its bytes. It spares a second request when an address turns up in several
    // places, and it is the source for the comparisons after the loop.
    QHash<QString, QByteArray> pictures;
    for (const Case& c : cases) {
        // A request that failed gives no rows, and without this check its place would pass with
        // nothing looked at.
        QVERIFY2(!c.avatars.isEmpty(), c.where);
        for (const QString& avatar : c.avatars) {
            QVERIFY2(avatar.startsWith(origin + QStringLiteral("/static/demo/")),
                     qPrintable(QStringLiteral("%1: \"%2\"").arg(QLatin1String(c.where), avatar)));
            if (pictures.contains(avatar))
                continue;
            const Fetched picture = fetch(nam, QUrl(avatar));
            QCOMPARE(picture.status, 200);
            // Decoding shows that the body is a picture and not some other content sent with
            // status 200; the picture must also be square.
            const QImage image = QImage::fromData(picture.body);
            QVERIFY2(!image.isNull() && image.width() == image.height(), qPrintable(avatar));
            pictures.insert(avatar, picture.body);
        }
    }

    // Compares contents, not addresses, as two addresses can serve the same bytes. A set drops
    // duplicates, so its size matches the number of friends just when all their pictures differ.
    QSet<QByteArray> friendPictures;
    const QStringList friends =
        avatars(demo.data(QStringLiteral("/enterprise/im/getFriendList")).toArray(), own);
    // Relies on the loop above having fetched the friend list's addresses. Two that are not in the
    // map would both give empty bytes and make the set smaller.
    for (const QString& avatar : friends)
        friendPictures.insert(pictures.value(avatar));
    QCOMPARE(friendPictures.size(), friends.size());
    // A group's picture is not one of its members'.
    const QString clubPicture =
        demo.data(QStringLiteral("/enterprise/group/groupInfo"), {{"group_id", bookClub}})
            .toObject()
            .value(u"avatar")
            .toString();
    // The members' pictures and the group's own are both in the map through the cases above, so
    // real bytes are compared.
    for (const QJsonValue& member : members) {
        const QString avatar = member.toObject().value(u"userInfo").toObject().value(u"avatar").toString();
        QVERIFY(pictures.value(avatar) != pictures.value(clubPicture));
    }
}

// Every video message of the demo points at a clip that decodes to the size
// and length its message gives, with a poster of that size, and the clip
// answers byte ranges as a player seeking in it asks them.
void TestDevServer::theDemoVideoPlaysAndSeeks()
{
    QTemporaryDir assets;
    DevServer server(assets.path());
    const QString origin = server.waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
    QNetworkAccessManager nam;
    const SignedIn demo = SignedIn::as(nam, origin, "demo");
    QJsonArray videos;
    for (const char* group : {"Everything", "Book club"}) {
        const QString id = demo.groupNamed(QString::fromLatin1(group));
        QVERIFY2(!id.isEmpty(), group);
        // Kept per group, so the videos of one group cannot hide that the other has none.
        bool found = false;
        for (const QJsonValue& row : demo.history(id)) {
            if (row.toObject().value(u"type").toString() == u"video") {
                videos.append(row);
                found = true;
            }
        }
        QVERIFY2(found, group);
    }

    // Keyed by address, so a clip that several messages name is fetched and decoded once, while
    // each message's own figures are still checked against it.
    QHash<QString, DecodedVideo> decoded;
    QByteArray clip;
    for (const QJsonValue& value : videos) {
        const QJsonObject message = value.toObject();
        const QJsonObject ext = message.value(u"extends").toObject();
        const QString url = message.value(u"content").toString();
        QVERIFY2(url.startsWith(origin + u'/'), qPrintable(url));
        if (!decoded.contains(url)) {
            const Fetched video = fetch(nam, QUrl(url));
            QCOMPARE(video.status, 200);
            decoded.insert(url, decodeVideo(video.body));
            clip = video.body;
        }
        const DecodedVideo& video = decoded[url];
        QVERIFY2(video.error.isEmpty(), qPrintable(video.error));
        // A single frame would be a still picture and not a video.
        QVERIFY(video.frames > 1);
        QCOMPARE(video.width, ext.value(u"width").toInt());
        QCOMPARE(video.height, ext.value(u"height").toInt());
        // The message gives whole seconds, so the end is rounded: 4960 ms counts as 5.
        QCOMPARE(qRound(video.endMs / 1000.0), ext.value(u"duration").toInt());
        const Fetched poster = fetch(nam, QUrl(ext.value(u"poster").toString()));
        QCOMPARE(poster.status, 200);
        QCOMPARE(QImage::fromData(poster.body).size(), QSize(video.width, video.height));
    }

    const qint64 size = clip.size();
    // from and to are the first and last byte expected, both included as in a Content-Range
    // header. They have no meaning for a range that is refused.
    struct Range {
        QByteArray asked;
        int status;
        qint64 from;
        qint64 to;
    };
    // With a clip of 1000 bytes, "bytes=-10" asks for the last ten, 990 to 999. An end past the
    // clip, 0-1050, is cut to 999, while a start at 1000 lies just behind the last byte and cannot
    // be met.
    const Range ranges[] = {
        {"bytes=100-199", 206, 100, 199},
        {"bytes=100-", 206, 100, size - 1},
        {"bytes=-10", 206, size - 10, size - 1},
        {"bytes=0-" + QByteArray::number(size + 50), 206, 0, size - 1},
        {"bytes=" + QByteArray::number(size) + "-", 416, 0, -1},
    };
    const QUrl url(decoded.keys().first());
    for (const Range& range : ranges) {
        QNetworkRequest request(url);
        request.setRawHeader("Range", range.asked);
        std::unique_ptr<QNetworkReply> reply(nam.get(request));
        QVERIFY(eventually([&] { return reply->isFinished(); }));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), range.status);
        // A refused range has no part of the clip to compare.
        if (range.status != 206)
            continue;
        // Both ends count, hence the + 1: from 100 to 199 are 100 bytes.
        QCOMPARE(reply->readAll(), clip.mid(range.from, range.to - range.from + 1));
        // The number after the slash is the length of the whole clip, not of the part, e.g. "bytes
        // 100-199/1000".
        QCOMPARE(reply->rawHeader("Content-Range"),
                 "bytes " + QByteArray::number(range.from) + '-' + QByteArray::number(range.to) +
                     '/' + QByteArray::number(size));
    }
}

// The clip is made on the first start and kept in the cache folder, so a
// later start serves it even where it could not be made; a start that can
// neither make nor find it says so once and keeps the poster.
void TestDevServer::theVideoIsMadeOnceAndWithoutAnEncoderThePosterStays()
{
    QTemporaryDir assets;
    // Shared by the three servers of this test and by no other. The folder DevServer uses by
    // default may already hold a clip from another test, and the first start here has to find
    // none.
    QTemporaryDir cache;
    QTemporaryDir noPlugins;
    // Fetches the clip and the poster that the first video message of the book club names. Without
    // such a message both come back with status 0, which none of the expectations below accepts.
    const auto clipOf = [](DevServer& server, QNetworkAccessManager& nam, const QString& origin) {
        const SignedIn demo = SignedIn::as(nam, origin, "demo");
        for (const QJsonValue& row : demo.history(demo.groupNamed(QStringLiteral("Book club"))))
            if (row.toObject().value(u"type").toString() == u"video")
                return std::pair{fetch(nam, QUrl(row.toObject().value(u"content").toString())),
                                 fetch(nam, QUrl(row.toObject()
                                                      .value(u"extends")
                                                      .toObject()
                                                      .value(u"poster")
                                                      .toString()))};
        qWarning("no video message: %s", qPrintable(server.output()));
        return std::pair{Fetched{}, Fetched{}};
    };
    QNetworkAccessManager nam;
    {
        // Nothing in the cache and no plugins to make a clip with. The block ends this server
        // before the next one starts on the same folder.
        DevServer server(assets.path(), cache.path(), withoutGstPlugins(noPlugins.path()));
        const QString origin = server.waitForOrigin();
        QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
        const auto [video, poster] = clipOf(server, nam, origin);
        QCOMPARE(video.status, 404);
        QCOMPARE(poster.status, 200);
        QVERIFY(!QImage::fromData(poster.body).isNull());
        // Read after clip and poster were asked for, so a complaint repeated at each request would
        // be counted too.
        QCOMPARE(server.output().count(QStringLiteral("no demo video")), 1);
    }
    QByteArray made;
    {
        // Now with the machine's own plugins. The start that failed used the same folder and must
        // not have left anything there that keeps the clip from being made.
        DevServer server(assets.path(), cache.path());
        const QString origin = server.waitForOrigin();
        QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
        const auto [video, poster] = clipOf(server, nam, origin);
        QCOMPARE(video.status, 200);
        made = video.body;
        QVERIFY(!server.output().contains(QStringLiteral("no demo video")));
    }
    {
        // Without plugins again, this server cannot make a clip, so the same bytes as before have
        // to come from the cache folder.
        DevServer server(assets.path(), cache.path(), withoutGstPlugins(noPlugins.path()));
        const QString origin = server.waitForOrigin();
        QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
        const auto [video, poster] = clipOf(server, nam, origin);
        QCOMPARE(video.status, 200);
        QCOMPARE(video.body, made);
        QVERIFY(!server.output().contains(QStringLiteral("no demo video")));
    }
}

// Clients keep their messages when the server starts again with its demo
// chats: the demo's messages come with the ids, words and times they had (a
// client that kept them does not get them twice, nor sees them move past
// what came later), and what is sent after the restart gets an id no
// earlier start gave, past the messages sent before.
void TestDevServer::aRestartedServerGivesIdsItNeverGaveBefore()
{
    QTemporaryDir assets;
    QTemporaryDir cache;
    QNetworkAccessManager nam;
    // Each message's type, words and time.
    const auto wordsById = [](const QJsonArray& rows) {
        QMap<qint64, QString> words;
        for (const QJsonValue& row : rows)
            words.insert(row.toObject().value(u"id").toInteger(),
                         row.toObject().value(u"type").toString() + u' ' +
                             row.toObject().value(u"content").toString() + QStringLiteral(" @") +
                             QString::number(row.toObject().value(u"sendTime").toInteger()));
        return words;
    };
    // Each of demo's chats with the time of its newest message.
    const auto chatTimes = [](const SignedIn& demo) {
        QMap<QString, qint64> times;
        for (const QJsonValue& row :
             demo.data(QStringLiteral("/enterprise/im/getContacts")).toArray())
            times.insert(row.toObject().value(u"id").toVariant().toString(),
                         row.toObject().value(u"lastSendTime").toInteger());
        return times;
    };
    // Sends the text to the group and reads the history back to learn the numeric id the server
    // gave it. When the message does not head the history the result is 0, so a caller can test
    // for a positive id.
    const auto send = [&](const SignedIn& demo, const QString& club, const QString& uuid,
                          const QString& text) {
        const QJsonObject message{{"id", uuid},
                                  {"type", "text"},
                                  {"content", text},
                                  {"is_group", 1},
                                  {"toContactId", club}};
        fetch(nam, QUrl(demo.origin + QStringLiteral("/enterprise/im/sendMessage")), &message,
              demo.token);
        const QJsonArray history = demo.history(club);
        return history.isEmpty() || history.first().toObject().value(u"content").toString() != text
                   ? qint64(0)
                   : history.first().toObject().value(u"id").toInteger();
    };
    // Declared outside the block, as they have to outlive the first server, which is stopped where
    // the block ends.
    QMap<qint64, QString> demoBefore;
    QMap<QString, qint64> chatsBefore;
    qint64 sentBefore = 0;
    quint16 port = 0;
    {
        DevServer server(assets.path(), cache.path());
        const QString origin = server.waitForOrigin();
        QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
        port = server.port();
        const SignedIn demo = SignedIn::as(nam, origin, "demo");
        const QString club = demo.groupNamed(QStringLiteral("Book club"));
        // Read before anything is sent, so both maps hold what the demo itself brought and can be
        // compared for equality after the restart.
        demoBefore = wordsById(demo.history(club));
        chatsBefore = chatTimes(demo);
        sentBefore = send(demo, club, QStringLiteral("0f0e0d0c-0000-4000-8000-000000000002"),
                          QStringLiteral("before the restart"));
        QVERIFY(sentBefore > 0);
    }
    // The connections to the server that stopped are gone. What the first
    // start kept is left aside: ids and times must hold without it.
    nam.clearConnectionCache();
    // The switch has to be passed by hand: DevServer adds it by itself just for port 0, and here
    // the old port is named.
    DevServer server(assets.path(), cache.path(), {}, port, {QStringLiteral("--fresh")});
    const QString origin = server.waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
    const SignedIn demo = SignedIn::as(nam, origin, "demo");
    const QString club = demo.groupNamed(QStringLiteral("Book club"));
    const QMap<qint64, QString> demoAfter = wordsById(demo.history(club));
    // Two empty maps would compare equal, so the first one is checked to hold something.
    QVERIFY(!demoBefore.isEmpty() && !demoBefore.contains(0));
    QCOMPARE(demoAfter, demoBefore);
    QVERIFY(!chatsBefore.isEmpty());
    QCOMPARE(chatTimes(demo), chatsBefore);
    // The message sent before the restart is gone with the fresh start, and none of the demo's
    // messages may have taken its id.
    QVERIFY(!demoAfter.contains(sentBefore));
    const qint64 sentAfter = send(demo, club, QStringLiteral("0f0e0d0c-0000-4000-8000-000000000003"),
                                  QStringLiteral("after the restart"));
    QVERIFY2(sentAfter > sentBefore,
             qPrintable(QStringLiteral("%1 then %2").arg(sentBefore).arg(sentAfter)));
}

// Clients hide the invitation of a group call whose id they already saw and
// drop a call record whose id they hold: after a restart, with nothing kept
// on disk, a new group call and a new one-to-one call's record get ids past
// those of the earlier start.
void TestDevServer::aRestartedServerNamesCallsAsItNeverDidBefore()
{
    QTemporaryDir assets;
    QNetworkAccessManager nam;
    // The number of "call-N".
    const auto numberOf = [](const QString& id) {
        return id.startsWith(u"call-") ? id.mid(5).toLongLong() : qint64(0);
    };
    // The ids one start gives: demo's group call, then demo's call to alice's record.
    const auto idsOfOneStart = [&](qint64& groupCall, qint64& record) {
        DevServer server(assets.path());
        const QString origin = server.waitForOrigin();
        QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
        const SignedIn demo = SignedIn::as(nam, origin, "demo");
        const SignedIn alice = SignedIn::as(nam, origin, "alice");
        RoomFrames frames;
        QVERIFY(frames.bind(server, demo));
        const QString roomId =
            demo.groupNamed(QStringLiteral("Demo group")).remove(QStringLiteral("group-"));
        QVERIFY(!RoomFrames::startCall(demo, roomId).isEmpty());
        QVERIFY(eventually([&] { return !frames.rooms.isEmpty(); }));
        // The number comes from the frame sent to demo's socket, since startCall() returns the id
        // of the session and not that of the call.
        groupCall = numberOf(frames.rooms.first().value(u"call_id").toString());
        const QJsonObject calling{
            {"id", "one-to-one"},
            {"toContactId", alice.userInfo.value(u"user_id").toVariant().toString()},
            {"event", "calling"},
            {"type", 0}};
        // The record of a one-to-one call is named in the same "call-N" form, so numberOf() reads
        // it as well.
        record = numberOf(demo.data(QStringLiteral("/enterprise/im/sendToMsg"), calling)
                              .toObject()
                              .value(u"msg_id")
                              .toString());
        QVERIFY(groupCall > 0 && record > 0);
        // The server stops when the lambda ends. A connection kept open to it must not be used for
        // the next one, which could even get the same port.
        nam.clearConnectionCache();
    };
    qint64 firstCall = 0;
    qint64 firstRecord = 0;
    idsOfOneStart(firstCall, firstRecord);
    if (QTest::currentTestFailed())
        return;
    qint64 nextCall = 0;
    qint64 nextRecord = 0;
    idsOfOneStart(nextCall, nextRecord);
    if (QTest::currentTestFailed())
        return;
    // Larger, not just different: a counter that began anew would give the same number twice, and
    // clients would take the new call for the old one.
    QVERIFY2(nextCall > firstCall,
             qPrintable(QStringLiteral("%1 then %2").arg(firstCall).arg(nextCall)));
    QVERIFY2(nextRecord > firstRecord,
             qPrintable(QStringLiteral("%1 then %2").arg(firstRecord).arg(nextRecord)));
}

// A restart costs a signed-in client a reconnect, not a sign-in: the
// sessions come back from a file in the cache folder that only its owner may
// read, one per port: two servers on two ports (scripts/run beside
// scripts/group-call) keep their own, and neither takes the other's. A
// session that was signed out stays out.
void TestDevServer::aRestartKeepsTheSignedInSignedIn()
{
    QTemporaryDir assets;
    QTemporaryDir cache;
    QNetworkAccessManager nam;
    // Asks for the chats with that token and gives the envelope's code, 0 for a session that holds
    // and -1 for one the server does not accept. -99 stands for an answer without a code and
    // matches neither.
    const auto codeFor = [&](const QString& origin, const QString& token) {
        const QJsonObject none;
        const Fetched answer = fetch(
            nam, QUrl(origin + QStringLiteral("/enterprise/im/getContacts")), &none, token);
        return QJsonDocument::fromJson(answer.body).object().value(u"code").toInt(-99);
    };
    QString demoToken;
    QString aliceToken;
    QString bobToken;
    quint16 port = 0;
    quint16 otherPort = 0;
    {
        // One after the other: the first makes the demo clip both use.
        DevServer server(assets.path(), cache.path());
        const QString origin = server.waitForOrigin();
        DevServer other(assets.path(), cache.path());
        const QString otherOrigin = other.waitForOrigin();
        QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
        QVERIFY2(!otherOrigin.isEmpty(), qPrintable(other.output()));
        // Both ports are kept, because each server finds its sessions again under the port it had.
        port = server.port();
        otherPort = other.port();
        demoToken = SignedIn::as(nam, origin, "demo").token;
        aliceToken = SignedIn::as(nam, origin, "alice").token;
        bobToken = SignedIn::as(nam, otherOrigin, "bob").token;
        QVERIFY(!demoToken.isEmpty() && !aliceToken.isEmpty() && !bobToken.isEmpty());
        const QJsonObject none;
        // The answer is not looked at; that the logout worked shows below, where alice's token
        // gives -1.
        fetch(nam, QUrl(origin + QStringLiteral("/common/Pub/logout")), &none, aliceToken);
        QCOMPARE(codeFor(origin, demoToken), 0);
        QCOMPARE(codeFor(origin, aliceToken), -1);
        QCOMPARE(codeFor(otherOrigin, bobToken), 0);
    }

    nam.clearConnectionCache();
    // A named port without "--fresh" lets this start read what the earlier one kept. DevServer's
    // destructor ended that one with kill(), which leaves no time to save at exit, so the sessions
    // must have been written while it ran.
    DevServer server(assets.path(), cache.path(), {}, port);
    const QString origin = server.waitForOrigin();
    DevServer other(assets.path(), cache.path(), {}, otherPort);
    const QString otherOrigin = other.waitForOrigin();
    QVERIFY2(!origin.isEmpty(), qPrintable(server.output()));
    QVERIFY2(!otherOrigin.isEmpty(), qPrintable(other.output()));
    QCOMPARE(codeFor(origin, demoToken), 0);
    // The logout has to have reached the file and not just the old server's memory, or alice would
    // be signed in again.
    QCOMPARE(codeFor(origin, aliceToken), -1);
    // Bob signed in at the other server. Both files lie in one folder, so a token that fails at
    // the wrong port shows that each server reads its own.
    QCOMPARE(codeFor(origin, bobToken), -1);
    QCOMPARE(codeFor(otherOrigin, bobToken), 0);
    QCOMPARE(codeFor(otherOrigin, demoToken), -1);
    for (const quint16 each : {port, otherPort}) {
        const QFileInfo kept(
            cache.filePath(QStringLiteral("tessaro-devserver/sessions-%1.json").arg(each)));
        QVERIFY2(kept.exists(), qPrintable(kept.filePath()));
        // Qt reports the rights of the file's owner and those of the user running the test
        // separately, so a file just its owner may read and write shows these four flags. A right
        // for the group or for others would add a flag and fail the comparison.
        QCOMPARE(kept.permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadUser | QFileDevice::WriteUser);
    }
}
