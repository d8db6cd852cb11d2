/*
 * Reports the absence of a push token as an empty optional, not an empty string, and defines the
 * factory for this source.
 */
#include "core/platform/push_token_source.h"

#include "core/platform/window_container.h"

namespace tessaro {

QCoro::Task<std::optional<QString>> NoopPushTokenSource::current()
{
    co_return std::nullopt;
}

const Provider<PushTokenSource> pushTokenSourceProvider{
    QStringLiteral("pushTokenSource"),
    [](WindowContainer&) { return std::make_unique<NoopPushTokenSource>(); }};

} // namespace tessaro
