/*
 * Builds the chat side by hand in dependency order: credential store, session, endpoints,
 * repositories, connection and finally the sync that ties them together. The constructor sets up
 * only what needs the paths; open() must have finished before the pointer members can be used.
 */
#include "chat_side_stack.h"

#include "core/model/user_info.h"

namespace tessaro::test {

ChatSideStack::ChatSideStack(AppPaths root) : paths(std::move(root)) {}

// server, userId and token are references used after the first co_await, so the caller must keep
// them alive until the task ends.
QCoro::Task<> ChatSideStack::open(const AppConfig& server, const QString& userId,
                                  const QString& token)
{
    co_await store.init();
    session = std::make_unique<SessionStore>(store);
    api = std::make_unique<ApiClient>(server, store, *session, bus, scheduler);
    chat = std::make_unique<ChatApi>(*api);
    friends = std::make_unique<FriendApi>(*api);
    auth = std::make_unique<AuthApi>(*api);
    cleared = std::make_unique<ClearedChatsStore>(store);
    cleared->reload();
    hidden = std::make_unique<HiddenConversationsNotifier>(store);
    conversations = std::make_unique<ConversationRepository>(db, *chat, *cleared, clock);
    messages = std::make_unique<MessageRepository>(db, *chat, *cleared);
    contacts = std::make_unique<ContactRepository>(db, *chat, *friends, clock);
    wsClient = std::make_unique<WsClient>(server.wssUrl(), scheduler, clock);
    ws = std::make_unique<WsService>(*wsClient, store);
    sync = std::make_unique<LiveChatSyncService>(LiveChatSyncService::Parts{
        .ws = *ws,
        .conversations = *conversations,
        .messages = *messages,
        .contacts = *contacts,
        .auth = *auth,
        .notifier = notifier_,
        .session = *session,
        .hidden = *hidden,
        .calls = [this]() -> CallPeerPresence& { return presence_; },
    });
    // Signing in comes last, when all the objects sharing this session exist. Only the id is
    // filled in.
    UserInfo me;
    me.id = userId;
    session->applyLogin(me, token);
}

} // namespace tessaro::test
