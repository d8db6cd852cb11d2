#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>

namespace tessaro {

// What the application asks the operating system to use.
enum class PermissionKind { microphone, camera, notifications };

// The system's answer about one permission. Only granted and unsupported (the
// platform has no such check) let the permission be used; every other value
// is a kind of refusal.
enum class PermissionStatus { granted, denied, permanentlyDenied, restricted, unsupported };

// True for the answers that let the permission be used.
[[nodiscard]] constexpr bool permissionAllows(PermissionStatus status)
{
    return status == PermissionStatus::granted || status == PermissionStatus::unsupported;
}

// The platform's permission checks, behind one small interface so the gate
// above it runs the same everywhere.
class PermissionGateway {
public:
    virtual ~PermissionGateway() = default;

    // The current state, without asking the user.
    virtual QCoro::Task<PermissionStatus> check(PermissionKind kind) = 0;
    // Asks the user (where the platform does) and gives the resulting state.
    virtual QCoro::Task<PermissionStatus> request(PermissionKind kind) = 0;
};

// The desktop build's gateway: the toolkit has no permission checks here, so
// every question answers unsupported at once. Stateless.
class SystemPermissionGateway final : public PermissionGateway {
public:
    QCoro::Task<PermissionStatus> check(PermissionKind kind) override;
    QCoro::Task<PermissionStatus> request(PermissionKind kind) override;

private:
    // The one answer behind every check and request.
    static QCoro::Task<PermissionStatus> invoke();
};

// One gateway per window container.
extern const Provider<PermissionGateway> permissionGatewayProvider;

} // namespace tessaro
