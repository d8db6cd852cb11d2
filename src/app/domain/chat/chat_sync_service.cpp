#include "domain/chat/chat_sync_service.h"

#include "core/platform/window_container.h"

namespace tessaro {

QCoro::Task<> NoopChatSyncService::catchUp()
{
    co_return;
}

QCoro::Task<> NoopChatSyncService::onLoggedOut()
{
    co_return;
}

const Provider<ChatSyncService> chatSyncServiceProvider{
    QStringLiteral("chatSyncService"),
    [](WindowContainer&) { return std::make_unique<NoopChatSyncService>(); }};

} // namespace tessaro
