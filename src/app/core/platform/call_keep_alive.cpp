/*
 * Lets a caller run its usual sequence of isEnabled, start and stop without a platform check: the
 * first answers true, the others finish at once and keep no state.
 */
#include "core/platform/call_keep_alive.h"

#include "core/platform/window_container.h"

namespace tessaro {

QCoro::Task<bool> NoopCallKeepAlive::isEnabled()
{
    co_return true;
}

QCoro::Task<> NoopCallKeepAlive::start(bool)
{
    co_return;
}

QCoro::Task<> NoopCallKeepAlive::stop()
{
    co_return;
}

const Provider<CallKeepAlive> callKeepAliveProvider{
    QStringLiteral("callKeepAlive"),
    [](WindowContainer&) { return std::make_unique<NoopCallKeepAlive>(); }};

} // namespace tessaro
