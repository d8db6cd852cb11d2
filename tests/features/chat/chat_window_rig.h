#pragma once

#include "core/config/app_config.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/model/user_info.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"
#include "data/repo/message_sender.h"
#include "domain/chat/chat_sync_service.h"
#include "domain/chat/live_chat_sync_service.h"
#include "fake_chat_state.h"
#include "fake_friend_state.h"
#include "fake_messaging_server.h"
#include "fake_send_state.h"
#include "fake_session_state.h"
#include "features/chat/chat_items_model.h"
#include "features/chat/chat_view_model.h"
#include "main.h"
#include "qml_harness.h"
#include "task_probe.h"
#include "window_harness.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>

namespace tessaro::test {

// The real main window over the fake messaging server, signed in as Ann,
// with Bob and Carol as the people she talks to. Time is fake: the waits let
// the window's scheduler run so that preference writes and timers land.
struct ChatWindowRig {
    FakeMessagingServer server;
    FakeSessionState session{server};
    WindowHarness harness;
    FakeChatState chat{server, session, harness.clock()};
    FakeSendState send{server, session, chat};
    // The contacts side asks for friend applications on every start.
    FakeFriendState friends{server, session, chat};
    QString ann = session.addUser(QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("Ann"));
    QString bob = session.addUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Bob"));
    QString carol =
        session.addUser(QStringLiteral("carol"), QStringLiteral("pw"), QStringLiteral("Carol"));
    WindowContext* main = nullptr;
    bool desktop = false;
    bool serverUp = false;
    // More of the window's values replaced before it starts.
    std::function<void(WindowContext&)> setup;

    bool start(int width = 500)
    {
        if (!serverUp && !(serverUp = server.start()))
            return false;
        QJsonObject prefs{{QStringLiteral("language"), QStringLiteral("en")}};
        harness.secrets().values.insert(QStringLiteral("authToken"), session.issueToken(ann));
        prefs.insert(QStringLiteral("userInfo"),
                     QStringLiteral(R"({"id":"%1","displayName":"Ann"})").arg(ann));
        QDir().mkpath(harness.paths().config());
        QFile file(harness.paths().config() + QStringLiteral("/preferences.json"));
        if (!file.exists()) {
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.write(QJsonDocument(prefs).toJson());
            file.close();
        }
        const QString origin = server.origin();
        const bool wide = desktop;
        const auto more = setup;
        harness.setWindowSetup([origin, wide, more](WindowContext& w) {
            w.container().overrideValue(appConfigProvider, AppConfig::resolve(origin.toUtf8()));
            if (wide)
                w.container().overrideValue(desktopFeaturesProvider, true);
            if (more)
                more(w);
        });
        if (appMain(harness.hub(), {}) != 0)
            return false;
        main = harness.hub().mainWindow();
        if (!main || !runEventsUntil([&] { return main->window() != nullptr; }, 100000))
            return false;
        window()->resize(width, 800);
        if (!waitForFirstFrame(window()))
            return false;
        // Bound, and the first catch-up over (its group list is its last
        // request before the message pass), so no page of it mixes with the
        // chat's own requests.
        auto* sync = dynamic_cast<LiveChatSyncService*>(
            &main->container().read(chatSyncServiceProvider));
        return sync && runUntil([&] { return router().currentPath() == u"/"; }) &&
               runUntil([&] { return !session.connectionsOf(ann).isEmpty(); }) &&
               runUntil([&] {
                   return !requestsSince(0, u"/enterprise/im/getGroupList").isEmpty() &&
                          !sync->isCatchingUp();
               });
    }

    // Closes the main window as a quit would.
    void stop()
    {
        if (main)
            harness.hub().close(main->id());
        runEventsUntil([&] { return harness.hub().mainWindow() == nullptr; }, 100000);
        main = nullptr;
    }

    // Fake time moves 1 ms every 20 turns: preference writes (100 ms) land
    // within a few thousand turns, while a request's 10 s watchdog leaves
    // the loopback server 200,000 turns to answer.
    bool runUntil(const std::function<bool()>& done)
    {
        int turn = 0;
        return runEventsUntil(
            [&] {
                if (++turn % 20 == 0)
                    harness.scheduler().advance(1);
                return done();
            },
            60000);
    }
    // Lets queued work finish: a fixed number of turns, fake time moving as above.
    void settle()
    {
        int turns = 0;
        runUntil([&] { return ++turns > 3000; });
    }

    [[nodiscard]] QQuickWindow* window() const { return main->window(); }
    [[nodiscard]] AppRouter& router() const { return main->container().read(appRouterProvider); }
    [[nodiscard]] MessageRepository& messages() const
    {
        return main->container().read(messageRepositoryProvider);
    }

    [[nodiscard]] QQuickItem* page() const
    {
        return findItem(window(), QStringLiteral("chatPage"));
    }
    [[nodiscard]] ChatViewModel* model() const
    {
        QQuickItem* p = page();
        return p ? qobject_cast<ChatViewModel*>(p->property("model").value<QObject*>()) : nullptr;
    }
    [[nodiscard]] QQuickItem* list() const
    {
        QQuickItem* p = page();
        return p ? findItem(p, QStringLiteral("chatList")) : nullptr;
    }

    // Opens the chat and waits until its entry steps are done.
    bool openChat(const QString& id)
    {
        router().push(QStringLiteral("/message/chat?id=") + id);
        return runUntil([&] {
            ChatViewModel* m = model();
            return m && m->conversationId() == id && m->ready();
        });
    }

    // Messages already on the server, copied into the store as if they had
    // arrived earlier.
    bool store(const QList<FakeChatState::Message>& posted, const QString& conversationId)
    {
        for (const FakeChatState::Message& m : posted) {
            Message message = Message::fromServerJson(chat.messageMap(m, ann), conversationId);
            message.isRead = 1;
            auto probe = TaskProbe(messages().saveOne(message));
            if (!runUntil([&] { return probe.done(); }))
                return false;
        }
        return true;
    }

    // Ann and a friend with a conversation and n of the friend's messages
    // already stored, the window started on it.
    bool startWithStoredChat(const QString& peer, int n)
    {
        return chat.addFriends(ann, peer) && chat.openConversation(ann, peer) && start() &&
               store(postQuietly(peer, ann, n), peer);
    }

    // Posts n messages from one user without any frame (the socket missed them).
    QList<FakeChatState::Message> postQuietly(const QString& from, const QString& to, int n,
                                              const QString& prefix = QStringLiteral("m"))
    {
        QList<FakeChatState::Message> posted;
        FakeChatState::Post post;
        post.push = false;
        for (int i = 1; i <= n; ++i) {
            harness.clock().setNowMs(harness.clock().nowMs() + 1000);
            if (auto m = chat.postMessage(from, to, prefix + QString::number(i), post))
                posted.append(*m);
        }
        return posted;
    }

    [[nodiscard]] QList<RecordedRequest> requestsSince(int index, QStringView path) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest& r : server.requests()) {
            if (r.index >= index && r.path == path)
                found.append(r);
        }
        return found;
    }

    // Scrolls the list so that its newest end is `offset` px below the view.
    void scrollToOffset(double offset) const
    {
        QQuickItem* l = list();
        const double originY = l->property("originY").toDouble();
        const double contentHeight = l->property("contentHeight").toDouble();
        l->setProperty("contentY", originY + contentHeight - l->height() - offset);
        QCoreApplication::processEvents();
    }
    void scrollToTop() const
    {
        QQuickItem* l = list();
        l->setProperty("contentY", l->property("originY").toDouble());
        QCoreApplication::processEvents();
    }

    void saveShot(const QString& name) const
    {
        const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        window()->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
};

} // namespace tessaro::test
