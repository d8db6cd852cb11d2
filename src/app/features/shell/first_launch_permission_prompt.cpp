/*
 * Asks for notification permission once per credential store, going through the permission gateway
 * or the notification presenter depending on what the gateway's check returns.
 */
#include "features/shell/first_launch_permission_prompt.h"

#include "core/notify/message_notification_presenter.h"
#include "core/platform/permission_gateway.h"
#include "core/platform/window_container.h"
#include "core/store/credential_store.h"

namespace tessaro {

// The container and its services are held by reference across the awaits, so they must outlive
// this task.
QCoro::Task<> runFirstLaunchPermissionPrompt(WindowContainer& container)
{
    CredentialStore& store = container.read(credentialStoreProvider);
    const QString key = QString::fromLatin1(kFirstLaunchPermissionsAskedKey);
    if (store.getBool(key))
        co_return;
    PermissionGateway& gateway = container.read(permissionGatewayProvider);
    const PermissionStatus status = co_await gateway.check(PermissionKind::notifications);
    if (status == PermissionStatus::unsupported) {
        MessageNotificationPresenter& presenter =
            container.read(messageNotificationPresenterProvider);
        if (!co_await presenter.enabled())
            co_await presenter.requestPermission();
    } else if (status != PermissionStatus::granted) {
        co_await gateway.request(PermissionKind::notifications);
    }
    // Also reached after a refusal, since neither request's result is looked at.
    co_await store.setBool(key, true);
}

} // namespace tessaro
