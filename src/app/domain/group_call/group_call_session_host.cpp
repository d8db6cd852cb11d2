#include "domain/group_call/group_call_session_host.h"

#include "core/platform/window_container.h"

namespace tessaro {

QCoro::Task<> NoopGroupCallSessionHost::end()
{
    co_return;
}

const Provider<GroupCallSessionHost> groupCallSessionHostProvider{
    QStringLiteral("groupCallSessionHost"),
    [](WindowContainer&) { return std::make_unique<NoopGroupCallSessionHost>(); }};

} // namespace tessaro
