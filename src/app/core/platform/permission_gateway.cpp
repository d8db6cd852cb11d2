/*
 * Routes both check and request, whatever the kind, through invoke, whose unsupported answer
 * passes permissionAllows, so code that tests with it goes ahead; changing the value there changes
 * both at once.
 */
#include "core/platform/permission_gateway.h"

#include "core/platform/window_container.h"

namespace tessaro {

QCoro::Task<PermissionStatus> SystemPermissionGateway::check(PermissionKind /*kind*/)
{
    co_return co_await invoke();
}

QCoro::Task<PermissionStatus> SystemPermissionGateway::request(PermissionKind /*kind*/)
{
    co_return co_await invoke();
}

QCoro::Task<PermissionStatus> SystemPermissionGateway::invoke()
{
    co_return PermissionStatus::unsupported;
}

const Provider<PermissionGateway> permissionGatewayProvider{
    QStringLiteral("permissionGateway"),
    [](WindowContainer&) { return std::make_unique<SystemPermissionGateway>(); }};

} // namespace tessaro
