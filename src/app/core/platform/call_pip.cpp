/*
 * Reports that no picture-in-picture is active and lets leave finish at once, so calling it needs
 * no check first.
 */
#include "core/platform/call_pip.h"

#include "core/platform/window_container.h"

namespace tessaro {

QCoro::Task<bool> NoopCallPip::isInPip()
{
    co_return false;
}

QCoro::Task<> NoopCallPip::leave()
{
    co_return;
}

const Provider<CallPip> callPipProvider{
    QStringLiteral("callPip"), [](WindowContainer&) { return std::make_unique<NoopCallPip>(); }};

} // namespace tessaro
