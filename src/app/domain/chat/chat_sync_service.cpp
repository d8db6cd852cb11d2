/*
 * Builds the window's chat sync service from the window container's other providers and hands it
 * out behind the ChatSyncService interface.
 */
#include "domain/chat/chat_sync_service.h"

#include "core/platform/window_container.h"
#include "core/store/hidden_conversations_notifier.h"
#include "core/store/session_store.h"
#include "core/ws/ws_service.h"
#include "data/api/auth_api.h"
#include "data/repo/contact_repository.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"
#include "domain/call/call_peer_presence.h"
#include "domain/chat/live_chat_sync_service.h"
#include "domain/notify/message_notifier.h"

namespace tessaro {

const Provider<ChatSyncService> chatSyncServiceProvider{
    QStringLiteral("chatSyncService"), [](WindowContainer& c) {
        // All parts but calls are read while the service is being built, so none of those
        // providers may need this service in turn. The calls lambda keeps a reference to the
        // container, which must therefore outlive any use of it.
        LiveChatSyncService::Parts parts{
            .ws = c.read(wsServiceProvider),
            .conversations = c.read(conversationRepositoryProvider),
            .messages = c.read(messageRepositoryProvider),
            .contacts = c.read(contactRepositoryProvider),
            .auth = c.read(authApiProvider),
            .notifier = c.read(messageNotifierProvider),
            .session = c.read(sessionStoreProvider),
            .hidden = c.read(hiddenConversationsProvider),
            // Read when first needed: the call side may itself depend on
            // this service.
            .calls = [&c]() -> CallPeerPresence& { return c.read(callPeerPresenceProvider); },
        };
        // This only constructs the service; start() remains a separate call.
        return std::make_unique<LiveChatSyncService>(std::move(parts));
    }};

} // namespace tessaro
