#pragma once

// Two whole clients and the fake server in one process, driven only through
// their windows: fields are typed into, buttons and rows clicked by
// objectName, and what the test checks is read off the items on screen.

#include "call_network.h"
#include "core/audio/gst_audio_recorder.h"
#include "core/audio/system_voice_recorder.h"
#include "core/audio/voice_recorder.h"
#include "core/media/media_picker.h"
#include "core/net/geo_ip_service.h"
#include "core/net/http_geo_ip_service.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "fake_friend_state.h"
#include "fake_group_state.h"
#include "fake_profile_state.h"
#include "fake_qr_login_state.h"
#include "fake_send_state.h"
#include "png_fixture.h"
#include "qml_harness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <functional>

namespace tessaro::test::journey {

// What one message row shows.
struct ShownRow {
    QString type;
    // The text of a text row, the line of a recall or event.
    QString text;
    bool system = false;
    QString quote;
    // 0 none, 1 going, 2 failed
    int status = 0;
};

// The picture album and the files of a client: each pick hands out what the
// test put in.
struct AlbumPicker final : MediaPicker {
    QList<PickedMedia> pictures;
    QList<PickedMedia> files;
    QCoro::Task<QList<PickedMedia>> pickImages(int) override
    {
        co_return QList<PickedMedia>(pictures);
    }
    QCoro::Task<std::optional<PickedMedia>> pickVideo() override { co_return std::nullopt; }
    QCoro::Task<std::optional<PickedMedia>> pickCamera() override { co_return std::nullopt; }
    QCoro::Task<QList<PickedMedia>> pickFiles() override { co_return QList<PickedMedia>(files); }
};

// The first shown item of that name under root, the root itself included.
inline QQuickItem* shownUnder(QQuickItem* root, const QString& name)
{
    if (!root || !shownHere(root))
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = shownUnder(child, name))
            return found;
    }
    return nullptr;
}

inline void collectShown(QQuickItem* root, const QString& name, QList<QQuickItem*>& into)
{
    if (!root || !shownHere(root))
        return;
    if (root->objectName() == name) {
        into.append(root);
        return;
    }
    for (QQuickItem* child : root->childItems())
        collectShown(child, name, into);
}

// Shown items whose name starts with prefix, top to bottom on screen.
inline QList<QQuickItem*> shownInOrder(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    collectShown(root, name, found);
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
    });
    return found;
}

// One user at one machine: a whole client, its album and microphone, and
// the toasts its window showed.
struct Seat {
    CallClient* client = nullptr;
    AlbumPicker album;
    QStringList toasts;
    QString name;
    // Set before the window opens: desktop features on (the wide layout).
    bool desktop = false;
    // Set before the window opens: runs on each of the seat's windows after
    // the journey's own parts, to put in more.
    std::function<void(WindowContext&)> setUp;

    [[nodiscard]] QQuickWindow* window() const { return client->window(); }
    [[nodiscard]] AppRouter& router() const { return client->router(); }
    [[nodiscard]] QString path() const { return router().currentPath(); }
    [[nodiscard]] WindowContainer& container() const { return client->main->container(); }
    [[nodiscard]] QQuickItem* page() const
    {
        QQuickItem* stack = findItem(window(), QStringLiteral("routerStack"));
        return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    }
    // The first shown item of that name anywhere in the window (menus and
    // sheets included).
    [[nodiscard]] QQuickItem* shown(const QString& name) const
    {
        return shownUnder(window()->contentItem(), name);
    }
    [[nodiscard]] QQuickItem* onPage(const QString& name) const { return shownUnder(page(), name); }
    [[nodiscard]] bool signedIn() const
    {
        return container().read(sessionStoreProvider).state().signedIn();
    }

    // ---- the conversation list
    [[nodiscard]] QQuickItem* tile(const QString& conversationId) const
    {
        return onPage(QStringLiteral("conversationTile_") + conversationId);
    }
    // The conversation ids of the shown tiles, top first.
    [[nodiscard]] QStringList tileOrder() const
    {
        QStringList ids;
        QQuickItem* list = onPage(QStringLiteral("conversationList"));
        if (!list)
            return ids;
        QList<QQuickItem*> tiles;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
            if (!item->isVisible())
                return;
            if (item->objectName().startsWith(u"conversationTile_")) {
                tiles.append(item);
                return;
            }
            for (QQuickItem* child : item->childItems())
                walk(child);
        };
        walk(list);
        std::sort(tiles.begin(), tiles.end(), [](QQuickItem* a, QQuickItem* b) {
            return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
        });
        for (QQuickItem* t : tiles)
            ids.append(t->property("conversationId").toString());
        return ids;
    }
    // The number in the tile's red pill; empty when it shows none.
    [[nodiscard]] QString badgeOf(const QString& conversationId) const
    {
        QQuickItem* t = tile(conversationId);
        if (!t || t->property("badge").toString() != u"count")
            return {};
        return t->property("badgeText").toString();
    }
    [[nodiscard]] QString previewOf(const QString& conversationId) const
    {
        QQuickItem* t = tile(conversationId);
        return t ? t->property("prefix").toString() + t->property("preview").toString() : QString();
    }

    // ---- the open chat
    [[nodiscard]] QQuickItem* chatList() const { return onPage(QStringLiteral("chatList")); }
    [[nodiscard]] QList<QQuickItem*> bubbles() const
    {
        return shownInOrder(chatList(), QStringLiteral("messageBubble"));
    }
    // The rows of the open chat as shown, top first.
    [[nodiscard]] QList<ShownRow> rows() const
    {
        QList<ShownRow> shownRows;
        for (QQuickItem* b : bubbles()) {
            ShownRow row;
            row.type = b->property("messageType").toString();
            row.system = b->property("kind").toInt() == 1;
            row.text = row.system ? b->property("systemText").toString()
                                  : b->property("messageText").toString();
            row.quote = b->property("quote").toString();
            row.status = b->property("status").toInt();
            shownRows.append(row);
        }
        return shownRows;
    }
    [[nodiscard]] QQuickItem* bubbleWithText(const QString& text) const
    {
        for (QQuickItem* b : bubbles()) {
            if (b->property("kind").toInt() == 0 && b->property("messageText").toString() == text)
                return b;
        }
        return nullptr;
    }
    [[nodiscard]] int rowsWithText(const QString& text) const
    {
        int n = 0;
        for (const ShownRow& row : rows())
            n += (!row.system && row.text == text) ? 1 : 0;
        return n;
    }
    [[nodiscard]] QQuickItem* field() const
    {
        QQuickItem* bar = onPage(QStringLiteral("chatInput"));
        return bar ? findItem(bar, QStringLiteral("chatInputField")) : nullptr;
    }

    // ---- hands
    bool tap(QQuickItem* item) const { return item && tapItem(item); }
    bool tap(const QString& name) const { return tap(shown(name)); }
    bool rightClick(QQuickItem* item) const { return item && tapItem(item, Qt::RightButton); }
    // Types into the text input inside the item (or the item itself).
    void type(QQuickItem* input, const QString& text) const
    {
        if (!input)
            return;
        // Keys go to the window in front: this user's, as they sit at it.
        window()->requestActivate();
        runEventsUntil([&] { return window()->isActive(); });
        input->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    // A tap into the chat's field, with this user's window in front.
    bool tapField() const
    {
        window()->requestActivate();
        runEventsUntil([&] { return window()->isActive(); });
        return tap(field());
    }
    // The menu entry with that label, as its click does.
    // The message menu: the desktop's list menu, or the phone's card (the
    // window runs without desktop features), whichever the chat opened.
    bool chooseMenu(const QString& label) const
    {
        for (int i = 0;; ++i) {
            QQuickItem* entry = findItem(window(), QStringLiteral("appMenuItem%1").arg(i));
            if (!entry || !entry->isVisible())
                break;
            if (entry->property("modelData").toString() == label)
                return QMetaObject::invokeMethod(entry, "clicked");
        }
        for (int i = 0;; ++i) {
            QQuickItem* entry = findItem(window(), QStringLiteral("messageMenuCardEntry%1").arg(i));
            if (!entry || !entry->isVisible())
                return false;
            if (entry->property("label").toString() == label)
                return tapItem(entry);
        }
    }
    [[nodiscard]] bool menuShown() const
    {
        if (QQuickItem* entry = findItem(window(), QStringLiteral("appMenuItem0")))
            if (entry->isVisible())
                return true;
        // The card grows in; it takes taps once it is at its full size.
        QQuickItem* box = findItem(window(), QStringLiteral("messageMenuCardBox"));
        QQuickItem* popup = box && box->parentItem() ? box->parentItem()->parentItem() : nullptr;
        return popup && popup->isVisible() && popup->scale() == 1.0 && popup->opacity() == 1.0;
    }

    void saveShot(const QString& shot) const
    {
        client->saveShot(name + QStringLiteral("-") + shot);
    }
};

// The fake server with everything a user meets on the way (sign-in by
// password and QR, chats, sending and uploads, friends, groups, stickers), and the
// clients on it.
struct Journey {
    CallNetwork net;
    FakeSendState send{net.server, net.sessions, net.chat};
    FakeFriendState friends{net.server, net.sessions, net.chat};
    FakeProfileState profile{net.server, net.sessions};
    FakeQrLoginState qr{net.server, net.sessions};
    FakeGroupState groups{net.server, net.sessions, net.chat, *net.serverClock};
    std::vector<std::unique_ptr<Seat>> seats;
    // These clients' time stands still (a machine whose network is gone
    // does not retry until it is back).
    QSet<const Seat*> frozen;

    Journey()
    {
        // The desktop login's country check; "US" offers the password way.
        net.server.addRoute(QStringLiteral("/country"), [](const RecordedRequest&) {
            return FakeReply::json(QJsonObject{{QStringLiteral("country"), QStringLiteral("US")}});
        });
    }

    bool startServer() { return net.startServer(); }

    // A user of the server and the client that will sit in front of it.
    Seat& add(const QString& account, const QString& name)
    {
        CallClient& client = net.add(account, name);
        auto seat = std::make_unique<Seat>();
        seat->client = &client;
        seat->name = account;
        seats.push_back(std::move(seat));
        return *seats.back();
    }

    // Opens the seat's main window, signed out or with a stored session. The
    // microphone is a test tone and the album hands out the seat's pictures.
    bool open(Seat& seat, bool signedIn, int width = 500)
    {
        CallClient& client = *seat.client;
        client.signedIn = signedIn;
        const QString lookup = net.server.url(QStringLiteral("/country")).toString();
        client.setUpWindow = [&seat, lookup](WindowContext& w) {
            WindowContainer& c = w.container();
            if (seat.desktop && w.isMain())
                c.overrideValue(desktopFeaturesProvider, true);
            c.overrideInstance<MediaPicker>(mediaPickerProvider, seat.album);
            c.override(geoIpProvider, [lookup](WindowContainer& wc) {
                return std::make_unique<HttpGeoIpService>(QStringList{lookup, {}, {}},
                                                          wc.read(schedulerProvider));
            });
            c.override(voiceRecorderProvider, [](WindowContainer& wc) {
                auto tone = std::make_unique<GstAudioRecorder>(
                    QStringLiteral("audiotestsrc is-live=true"), wc.read(schedulerProvider));
                return std::make_unique<SystemVoiceRecorder>(
                    std::move(tone), wc.read(clockProvider), wc.read(appPathsProvider).temp());
            });
            if (seat.setUp)
                seat.setUp(w);
        };
        const std::optional<FakeUser> user = net.sessions.user(client.userId);
        if (!user ||
            !client.start(net.server.origin(), net.sessions, client.userId, user->realname, width))
            return false;
        client.main->container()
            .read(noticeBusProvider)
            .listen(client.window(), [&seat](const AppNotice& n) {
                if (const auto* toast = std::get_if<ToastNotice>(&n))
                    seat.toasts << toast->message;
            });
        return true;
    }

    // Moves the time of every client that is not frozen, and the server's.
    void advance(qint64 ms)
    {
        net.serverClock->setNowMs(net.serverClock->nowMs() + ms);
        for (const auto& seat : seats) {
            if (seat->client->main && !frozen.contains(seat.get()))
                seat->client->harness.scheduler().advance(ms);
        }
    }

    // Runs events until done(); time moves 10 ms on each turn that found
    // the loop quiet, so no reply still on its way is overtaken by its own
    // time-out on a loaded machine.
    bool until(const std::function<bool()>& done, int maxTurns = 60000)
    {
        for (int turn = 0; turn < maxTurns; ++turn) {
            if (done())
                return true;
            if (runTurnFoundQuiet())
                advance(10);
        }
        return done();
    }
    // Runs events without moving any time (a recording takes its levels in
    // real time from the test tone).
    static bool stillUntil(const std::function<bool()>& done)
    {
        return runEventsUntil(done, 50'000'000);
    }
    // Lets ms of time pass for everyone not frozen.
    void pass(qint64 ms)
    {
        for (qint64 passed = 0; passed < ms; passed += 10) {
            advance(10);
            QCoreApplication::processEvents();
        }
    }

    // ---- steps a user takes
    bool signInByPassword(Seat& seat, const QString& account, const QString& password)
    {
        if (!until([&] {
                return seat.path() == u"/login" && seat.shown(QStringLiteral("loginButton"));
            }))
            return false;
        seat.saveShot(QStringLiteral("login"));
        seat.type(
            findItem(seat.shown(QStringLiteral("loginAccountField")), QStringLiteral("authInput")),
            account);
        seat.type(
            findItem(seat.shown(QStringLiteral("loginPasswordField")), QStringLiteral("authInput")),
            password);
        return seat.tap(QStringLiteral("loginButton")) && onHome(seat);
    }
    // The wide login waits on a QR code; the account's phone confirms the
    // code shown on screen at the server, and the window signs in on the
    // socket that asked for it.
    bool signInByQr(Seat& seat, const QString& account)
    {
        FakeQrLoginState::Pending code;
        if (!until([&] {
                if (qr.pending().isEmpty())
                    return false;
                code = qr.pending().constLast();
                QQuickItem* image = seat.shown(QStringLiteral("qrImage"));
                return image && image->property("text").toString() == code.qrUrl;
            }))
            return false;
        seat.saveShot(QStringLiteral("qr-waiting"));
        return qr.confirm(code.code, account) && onHome(seat);
    }
    // Home shows, the session is stored and the main socket is bound.
    bool onHome(Seat& seat)
    {
        return until([&] {
            return seat.path() == u"/" && seat.signedIn() &&
                   !net.sessions.connectionsOf(seat.client->userId).isEmpty();
        });
    }
    bool openConversation(Seat& seat, const QString& conversationId)
    {
        if (!until([&] { return seat.tile(conversationId) != nullptr; }))
            return false;
        // Open once its first page is on screen.
        return seat.tap(seat.tile(conversationId)) && until([&] {
                   QQuickItem* chat = seat.onPage(QStringLiteral("chatPage"));
                   QObject* model = chat ? chat->property("model").value<QObject*>() : nullptr;
                   return seat.field() != nullptr && seat.chatList() != nullptr && model &&
                          model->property("ready").toBool();
               });
    }
    bool backToList(Seat& seat)
    {
        return seat.tap(seat.onPage(QStringLiteral("chatNavBack"))) && until([&] {
                   return seat.path() == u"/" && seat.onPage(QStringLiteral("conversationList"));
               });
    }
    bool sendText(Seat& seat, const QString& text)
    {
        seat.type(seat.field(), text);
        return until([&] { return seat.onPage(QStringLiteral("chatSendButton")) != nullptr; }) &&
               seat.tap(seat.onPage(QStringLiteral("chatSendButton")));
    }
    bool signOut(Seat& seat)
    {
        return seat.tap(QStringLiteral("homeTab_mine")) &&
               until([&] { return seat.shown(QStringLiteral("mineSettingRow")) != nullptr; }) &&
               seat.tap(QStringLiteral("mineSettingRow")) &&
               until([&] { return seat.shown(QStringLiteral("settingRowLogout")) != nullptr; }) &&
               seat.tap(QStringLiteral("settingRowLogout")) &&
               until([&] { return seat.shown(QStringLiteral("dialogAction1")) != nullptr; }) &&
               seat.tap(QStringLiteral("dialogAction1")) && until([&] {
                   return seat.path() == u"/login" && !seat.signedIn() &&
                          seat.shown(QStringLiteral("loginButton"));
               });
    }

    // The server's copies of what the user sent to a conversation, oldest first.
    [[nodiscard]] QList<FakeChatState::Message> sentBy(const QString& from, const QString& to) const
    {
        QList<FakeChatState::Message> found;
        for (const FakeChatState::Message& m : net.chat.messages()) {
            if (m.fromUserId == from && m.toContactId == to)
                found.append(m);
        }
        return found;
    }

    // Call records ("webrtc" messages) the server holds for a conversation.
    [[nodiscard]] int callRecordsOnServer(const QString& conversation) const
    {
        int records = 0;
        for (const FakeChatState::Message& m : net.chat.messages())
            records += m.toContactId == conversation && m.type == u"webrtc" ? 1 : 0;
        return records;
    }

    // Call records among the rows a seat's open chat shows.
    [[nodiscard]] static int callRecordsShown(const Seat& seat)
    {
        int records = 0;
        for (const ShownRow& row : seat.rows())
            records += row.type == u"webrtc" ? 1 : 0;
        return records;
    }
};

// Ann and Bob, friends whose chat holds one line from Bob that Ann has read.
struct TwoFriends {
    Journey j;
    Seat& ann = j.add(QStringLiteral("ann"), QStringLiteral("Ann"));
    Seat& bob = j.add(QStringLiteral("bob"), QStringLiteral("Bob"));
    QString annId = ann.client->userId;
    QString bobId = bob.client->userId;

    // Starts the server with the chat and Bob's line in it.
    bool setUp(const QString& bobsLine)
    {
        if (!j.startServer() || !j.net.chat.addFriends(annId, bobId) ||
            !j.net.chat.postMessage(bobId, annId, bobsLine))
            return false;
        j.net.chat.markRead(annId, bobId);
        return true;
    }
    // Both windows open on stored sessions, each on its chat with the other.
    bool inTheirChats()
    {
        return j.open(ann, true) && j.open(bob, true) && j.onHome(ann) && j.onHome(bob) &&
               j.openConversation(ann, bobId) && j.openConversation(bob, annId);
    }
};

// A picture file of one colour in folder, ready for the album.
inline PickedMedia pictureIn(const QString& folder, const QString& name, QColor color)
{
    PickedMedia m;
    m.path = QDir(folder).filePath(name);
    QFile file(m.path);
    if (file.open(QIODevice::WriteOnly))
        file.write(pngOf(color, QSize(320, 240)));
    file.close();
    m.fileName = name;
    m.fileSize = QFileInfo(m.path).size();
    m.kind = MediaKind::image;
    return m;
}

} // namespace tessaro::test::journey
