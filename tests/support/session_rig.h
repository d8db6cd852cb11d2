#pragma once

#include "core/audio/voice_player_notifier.h"
#include "core/config/app_config.h"
#include "core/notify/message_notification_presenter.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/store/cleared_chats_store.h"
#include "core/store/credential_store.h"
#include "core/store/hidden_conversations_notifier.h"
#include "core/store/manual_unread_notifier.h"
#include "core/store/preference_backend.h"
#include "core/store/recent_emoji_notifier.h"
#include "core/store/saved_accounts_store.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "core/ws/ws_client.h"
#include "core/ws/ws_service.h"
#include "data/db/app_database.h"
#include "data/db/message_dao.h"
#include "data/repo/chat_background_repository.h"
#include "data/repo/conversation_repository.h"
#include "domain/session/server_session_service.h"
#include "fake_audio_player.h"
#include "fake_messaging_server.h"
#include "preference_fixture.h"
#include "recording_notification_presenter.h"
#include "task_probe.h"
#include "window_harness.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <stdexcept>

namespace tessaro::test {

// Records what the session asked of the window's other services, with the
// signed-in user at that moment (so a test can tell a step ran before the new
// session was published).
struct SessionSideEffects {
    QStringList calls;
    bool presenterFails = false;
};

class RecordingBackgrounds final : public ChatBackgroundRepository {
public:
    RecordingBackgrounds(SessionSideEffects& log, SessionStore& session)
        : log_(log), session_(session)
    {}
    ChatBackground load(const QString&) const override { return {}; }
    QCoro::Task<std::optional<ChatBackground>> pickImage(QString) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<> remove(QString) override { co_return; }
    QCoro::Task<> clearAll() override
    {
        const auto& user = session_.state().user;
        log_.calls << QStringLiteral("backgrounds.clearAll while ") +
                          (user ? user->id : QStringLiteral("nobody"));
        co_return;
    }

private:
    SessionSideEffects& log_;
    SessionStore& session_;
};

inline QJsonObject userJson(const QString& id, const QString& name)
{
    return {{QStringLiteral("user_id"), id},
            {QStringLiteral("realname"), name},
            {QStringLiteral("account"), name.toLower()}};
}

// One main window's session service over the fake server, on fake time: the
// preference store of a temporary folder, the real endpoints, connection and
// stores of a container, and recorders for the services of other areas.
struct SessionRig {
    PreferenceFixture prefs;
    FakeMessagingServer server;
    SessionSideEffects effects;
    QTemporaryDir databaseFolder;
    FakeAudioPlayerFactory audio;
    std::unique_ptr<CredentialStore> store;
    // Declared last: its objects go before the store they use.
    std::unique_ptr<WindowContainer> container;
    ServerSessionService* service = nullptr;

    ~SessionRig()
    {
        // Requests still in flight end once their client is gone; let them
        // end while the scheduler their time limits were set on still exists.
        container.reset();
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(0);
    }

    [[nodiscard]] bool start()
    {
        if (!server.start())
            return false;
        store = prefs.openWindow();
        container = std::make_unique<WindowContainer>();
        WindowContainer& c = *container;
        c.overrideInstance(credentialStoreProvider, *store);
        c.overrideInstance<Clock>(clockProvider, prefs.clock);
        c.overrideInstance<Scheduler>(schedulerProvider, prefs.scheduler);
        c.overrideValue(appConfigProvider, AppConfig::resolve(server.origin().toUtf8()));
        c.override<WsClient>(wsClientProvider, [this](WindowContainer& w) {
            WsClient::Options options;
            options.jitter = [] { return 0; };
            return std::make_unique<WsClient>(w.read(appConfigProvider).wssUrl(), prefs.scheduler,
                                              prefs.clock, std::move(options));
        });
        c.overrideInstance<AudioPlayerFactory>(audioPlayerFactoryProvider, audio);
        c.override<AppDatabase>(appDatabaseProvider, [this](WindowContainer&) {
            return std::make_unique<AppDatabase>(databaseFolder.path());
        });
        c.override<ChatBackgroundRepository>(chatBackgroundRepositoryProvider,
                                             [this](WindowContainer& w) {
                                                 return std::make_unique<RecordingBackgrounds>(
                                                     effects, w.read(sessionStoreProvider));
                                             });
        c.override<MessageNotificationPresenter>(
            messageNotificationPresenterProvider, [this](WindowContainer&) {
                auto presenter = std::make_unique<RecordingNotificationPresenter>(
                    effects.calls, QStringLiteral("notifications."));
                presenter->failsOn = [this](const QString&) { return effects.presenterFails; };
                return presenter;
            });
        c.read(savedAccountsStoreProvider).reload();
        c.read(noticeBusProvider).listen(nullptr, [this](const AppNotice& notice) {
            if (const auto* toast = std::get_if<ToastNotice>(&notice))
                toasts << toast->message;
        });
        service = dynamic_cast<ServerSessionService*>(&c.read(sessionServiceProvider));
        return service != nullptr;
    }

    QStringList toasts;

    SessionStore& session() { return container->read(sessionStoreProvider); }
    VoicePlayerNotifier& voice() { return container->read(voicePlayingProvider); }
    SavedAccountsStore& saved() { return container->read(savedAccountsStoreProvider); }
    WsService& ws() { return container->read(wsServiceProvider); }
    FakeWsHub& hub() { return server.ws(); }

    // Runs the event loop, letting the preference writes the task waits for
    // reach the disk, until it ends.
    template <typename T> [[nodiscard]] bool finish(const TaskProbe<T>& probe)
    {
        return waitUntil([&] { return probe.done(); });
    }

    // Runs the event loop, letting fake time pass in steps of the preference
    // store's flush delay (a connection's "init" is handled once its client
    // id is written), until the condition holds.
    // Fake time moves only on turns that found nothing to do: on a busy
    // machine the work the condition waits for (the store's worker, the
    // fake server) takes longer in real time, and time that ran on meanwhile
    // would fire the requests' time limits and the heartbeats. Bounded in
    // turns, not in real time, for the same reason.
    [[nodiscard]] bool waitUntil(const std::function<bool()>& condition, int maxTurns = 20000)
    {
        for (int turn = 0; turn < maxTurns; ++turn) {
            if (condition())
                return true;
            if (runTurnFoundQuiet())
                prefs.scheduler.advance(PreferenceBackend::flushDelayMs);
        }
        return condition();
    }

    template <typename T> [[nodiscard]] bool run(QCoro::Task<T> task)
    {
        TaskProbe<T> probe(std::move(task));
        return finish(probe) && probe.succeeded();
    }

    // A signed-in session as the preference store restores it, listed among
    // the saved accounts.
    [[nodiscard]] bool signInDirectly(const QString& id, const QString& name, const QString& token)
    {
        const UserInfo user = UserInfo::fromJson(userJson(id, name));
        session().applyLogin(user, token);
        SavedAccount account;
        account.user = user;
        account.authToken = token;
        account.usedAt = prefs.clock.nowMs();
        return run(saved().upsert(account)) && run(store->saveLastUserId(id));
    }

    [[nodiscard]] bool saveAccount(const QString& id, const QString& name, const QString& token,
                                   const QStringList& clientIds = {})
    {
        SavedAccount account;
        account.user = UserInfo::fromJson(userJson(id, name));
        account.authToken = token;
        account.clientIds = clientIds;
        account.usedAt = prefs.clock.nowMs() - 1000;
        return run(saved().upsert(account));
    }

    // The four small stores hold something.
    [[nodiscard]] bool fillSmallStores()
    {
        WindowContainer& c = *container;
        return run(c.read(hiddenConversationsProvider).hide(QStringLiteral("c1"))) &&
               run(c.read(manualUnreadProvider).mark(QStringLiteral("c2"))) &&
               run(c.read(recentEmojiProvider).use(QStringLiteral("😀"))) &&
               run(c.read(clearedChatsStoreProvider)
                       .mark(QStringLiteral("c3"), {QStringLiteral("m1")}, 1));
    }

    // One conversation with one message in the local store.
    [[nodiscard]] bool fillDatabase()
    {
        Conversation conversation;
        conversation.id = QStringLiteral("c1");
        Message message;
        message.conversationId = QStringLiteral("c1");
        message.clientId = QStringLiteral("client-msg-1");
        message.content = QStringLiteral("hello");
        return run(container->read(conversationRepositoryProvider).upsert(conversation)) &&
               run(MessageDao::insertOptimistic(container->read(appDatabaseProvider), message));
    }

    // Conversations and messages of the local store, as "<conversations>/<messages>".
    [[nodiscard]] QString databaseCounts()
    {
        TaskProbe<QList<Conversation>> conversations(
            container->read(conversationRepositoryProvider).all());
        TaskProbe<QList<Message>> messages(
            MessageDao::messagesFor(container->read(appDatabaseProvider), "c1", 10));
        if (!finish(conversations) || !finish(messages) || !conversations.succeeded() ||
            !messages.succeeded())
            return QStringLiteral("unreadable");
        return QStringLiteral("%1/%2")
            .arg(conversations.value().size())
            .arg(messages.value().size());
    }

    [[nodiscard]] bool smallStoresEmpty()
    {
        WindowContainer& c = *container;
        return c.read(hiddenConversationsProvider).items().isEmpty() &&
               c.read(manualUnreadProvider).items().isEmpty() &&
               c.read(recentEmojiProvider).items().isEmpty() &&
               !c.read(clearedChatsStoreProvider).chat(QStringLiteral("c3"));
    }
};

} // namespace tessaro::test
