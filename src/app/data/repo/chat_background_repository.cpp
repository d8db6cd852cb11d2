#include "data/repo/chat_background_repository.h"

#include "core/platform/window_container.h"

namespace tessaro {

QCoro::Task<> NoopChatBackgroundRepository::clearAll()
{
    co_return;
}

const Provider<ChatBackgroundRepository> chatBackgroundRepositoryProvider{
    QStringLiteral("chatBackgroundRepository"),
    [](WindowContainer&) { return std::make_unique<NoopChatBackgroundRepository>(); }};

} // namespace tessaro
