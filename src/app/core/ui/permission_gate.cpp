#include "core/ui/permission_gate.h"

#include "core/i18n/app_i18n.h"
#include "core/store/credential_store.h"
#include "core/ui/dialog_presenter.h"

namespace tessaro {

PermissionGate::PermissionGate(PermissionGateway& gateway, DialogPresenter& dialogs,
                               const AppI18n& i18n, AppSettingsOpener openAppSettings,
                               std::function<bool()> stillMounted)
    : gateway_(gateway), dialogs_(dialogs), i18n_(i18n),
      openAppSettings_(std::move(openAppSettings)), stillMounted_(std::move(stillMounted))
{}

QCoro::Task<bool> PermissionGate::ensurePermission(PermissionKind kind, QString guideKey)
{
    const PermissionStatus checked = co_await gateway_.check(kind);
    if (permissionAllows(checked))
        co_return true;
    const PermissionStatus requested = co_await gateway_.request(kind);
    if (permissionAllows(requested))
        co_return true;
    if (mounted()) {
        auto guide = showPermissionGuide(std::move(guideKey));
        co_await std::move(guide);
    }
    co_return false;
}

QCoro::Task<bool> PermissionGate::ensureCallPermissions(bool video)
{
    auto mic = ensurePermission(PermissionKind::microphone, micGuideKey);
    if (!co_await std::move(mic))
        co_return false;
    if (!video)
        co_return true;
    // The screen may have closed while the microphone was asked for: its call
    // will not start, so the camera is not asked for either.
    if (!mounted())
        co_return false;
    auto camera = ensurePermission(PermissionKind::camera, cameraGuideKey);
    co_return co_await std::move(camera);
}

QCoro::Task<> PermissionGate::showPermissionGuide(QString guideKey)
{
    if (!i18n_.isLoaded())
        throw I18nNotLoadedError();
    ConfirmOptions options;
    options.cancelLabel = i18n_.t(QStringLiteral("common.cancel"));
    options.confirmLabel = i18n_.t(QStringLiteral("common.gotoAuth"));
    auto shown = dialogs_.showVelicConfirm(i18n_.t(guideKey), std::move(options));
    const bool toSettings = co_await std::move(shown);
    if (toSettings && openAppSettings_) {
        auto opened = openAppSettings_();
        co_await std::move(opened);
    }
}

QCoro::Task<> remindFullScreenBeforeCall(const CredentialStore& store)
{
    if (store.getBool(QStringLiteral("fullScreenCallHintShown")))
        co_return;
    // The desktop build's background-health service has no full-screen call
    // alerts to turn on, so there is nothing to remind of and the preference
    // stays unwritten.
    co_return;
}

} // namespace tessaro
