#pragma once

#include "core/net/api_client.h"
#include "core/store/cleared_chats_store.h"
#include "core/store/credential_store.h"
#include "core/store/hidden_conversations_notifier.h"
#include "core/store/preference_backend.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "core/util/app_paths.h"
#include "core/util/clock.h"
#include "core/util/scheduler.h"
#include "core/ws/ws_client.h"
#include "core/ws/ws_service.h"
#include "data/api/auth_api.h"
#include "data/api/chat_api.h"
#include "data/api/friend_api.h"
#include "data/db/app_database.h"
#include "data/repo/contact_repository.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"
#include "domain/call/call_peer_presence.h"
#include "domain/chat/live_chat_sync_service.h"
#include "domain/notify/message_notifier.h"
#include "silent_notifier.h"

#include <QCoroTask>
#include <memory>

namespace tessaro::test {

// A main window's chat side built by hand on real time: the preference and
// credential stores, the session, the endpoints, the repositories over the
// chat store in paths' documents folder, the real-time connection and the
// chat sync, signed in as a given user. Announcements and call presence go
// nowhere. For programs that run the chat side outside a window (the crash
// test's client process, the catch-up benchmark).
class ChatSideStack {
public:
    explicit ChatSideStack(AppPaths paths);
    ChatSideStack(const ChatSideStack&) = delete;
    ChatSideStack& operator=(const ChatSideStack&) = delete;

    // Opens the stores, builds everything against server and signs in. The
    // connection is not started: start the sync and the service when wanted.
    QCoro::Task<> open(const AppConfig& server, const QString& userId, const QString& token);

    AppPaths paths;
    SystemClock clock;
    TimerScheduler scheduler;
    PreferenceBackend backend{paths, scheduler, nullptr};
    CredentialStore store{backend};
    NoticeBus bus;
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

private:
    struct NoPresence final : CallPeerPresence {
        void peerOnline(const QString&) override {}
        void peerOffline(const QString&) override {}
    };
    SilentNotifier notifier_;
    NoPresence presence_;
};

} // namespace tessaro::test
