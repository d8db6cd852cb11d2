// A client process for the crash tests: a main window's chat sync (real-time
// connection, catch-up, repositories, the chat store) against the server of
// TESSARO_SERVER, with its store under a given folder, so the test can kill
// it and start it again on the same data.
//
// Usage: chat_sync_client <data folder> <user id> <token>
// The credential store does not outlive a process here, so every start signs
// in from the arguments before it connects.

#include "core/config/app_config.h"
#include "core/net/api_client.h"
#include "core/store/cleared_chats_store.h"
#include "core/store/credential_store.h"
#include "core/store/hidden_conversations_notifier.h"
#include "core/store/preference_backend.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "core/util/app_paths.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/scheduler.h"
#include "core/util/spawn.h"
#include "core/ws/ws_client.h"
#include "core/ws/ws_service.h"
#include "data/api/auth_api.h"
#include "data/api/chat_api.h"
#include "data/api/friend_api.h"
#include "data/db/app_database.h"
#include "data/model/user_info.h"
#include "data/repo/contact_repository.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"
#include "domain/call/call_peer_presence.h"
#include "domain/chat/live_chat_sync_service.h"
#include "domain/notify/message_notifier.h"

#include <QCoreApplication>
#include <cstdio>
#include <memory>

using namespace tessaro;

namespace {

const QString kTag = QStringLiteral("[测试客户端]");

struct SilentNotifier final : MessageNotifier {
    QCoro::Task<> onIncoming(std::optional<Conversation>, Message, QString, AppSetting) override
    {
        co_return;
    }
};

struct NoPresence final : CallPeerPresence {
    void peerOnline(const QString&) override {}
    void peerOffline(const QString&) override {}
};

struct Client {
    AppPaths paths;
    QString userId;
    QString token;
    SystemClock clock;
    TimerScheduler scheduler;
    PreferenceBackend backend{paths, scheduler, nullptr};
    CredentialStore store{backend};
    NoticeBus bus;
    SilentNotifier notifier;
    NoPresence presence;
    AppDatabase db{paths.documents()};
    std::unique_ptr<SessionStore> session;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<ChatApi> chat;
    std::unique_ptr<FriendApi> friends;
    std::unique_ptr<AuthApi> auth;
    std::unique_ptr<ClearedChatsStore> cleared;
    std::unique_ptr<HiddenConversationsNotifier> hidden;
    std::unique_ptr<ConversationRepository> conversations;
    std::unique_ptr<MessageRepository> messages;
    std::unique_ptr<ContactRepository> contacts;
    std::unique_ptr<WsClient> wsClient;
    std::unique_ptr<WsService> ws;
    std::unique_ptr<LiveChatSyncService> sync;

    Client(const QString& root, QString user, QString tokenText)
        : paths(AppPaths::under(root)), userId(std::move(user)), token(std::move(tokenText))
    {}

    QCoro::Task<> run()
    {
        co_await store.init();
        session = std::make_unique<SessionStore>(store);
        const AppConfig config = AppConfig::resolve(qgetenv("TESSARO_SERVER"));
        api = std::make_unique<ApiClient>(config, store, *session, bus, scheduler);
        chat = std::make_unique<ChatApi>(*api);
        friends = std::make_unique<FriendApi>(*api);
        auth = std::make_unique<AuthApi>(*api);
        cleared = std::make_unique<ClearedChatsStore>(store);
        cleared->reload();
        hidden = std::make_unique<HiddenConversationsNotifier>(store);
        conversations = std::make_unique<ConversationRepository>(db, *chat, *cleared, clock);
        messages = std::make_unique<MessageRepository>(db, *chat, *cleared);
        contacts = std::make_unique<ContactRepository>(db, *chat, *friends, clock);
        wsClient = std::make_unique<WsClient>(config.wssUrl(), scheduler, clock);
        ws = std::make_unique<WsService>(*wsClient, store);
        sync = std::make_unique<LiveChatSyncService>(LiveChatSyncService::Parts{
            .ws = *ws,
            .conversations = *conversations,
            .messages = *messages,
            .contacts = *contacts,
            .auth = *auth,
            .notifier = notifier,
            .session = *session,
            .hidden = *hidden,
            .calls = [this]() -> CallPeerPresence& { return presence; },
        });

        UserInfo me;
        me.id = userId;
        session->applyLogin(me, token);
        sync->start();
        ws->start();
        logEvent(kTag, QStringLiteral("started"));
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: chat_sync_client <data folder> <user id> <token>\n");
        return 2;
    }
    Client client(args.at(1), args.at(2), args.at(3));
    spawn(client.run(), kTag);
    return QCoreApplication::exec();
}
