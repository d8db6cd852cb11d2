#pragma once

#include "core/platform/permission_gateway.h"

#include <QCoroTask>
#include <QString>
#include <functional>

namespace tessaro {

class AppI18n;
class CredentialStore;
class DialogPresenter;

// Opens the application's page in the system settings; false when the
// platform has none (the desktop build).
using AppSettingsOpener = std::function<QCoro::Task<bool>()>;

// Makes sure the operating system lets one screen use the microphone, the
// camera or notifications: asks once more after a refusal and then guides the
// user to the system settings. The gate, its gateway and its dialogs must
// outlive the asks it runs; stillMounted tells whether the calling screen is
// still shown, and is asked again after every wait.
class PermissionGate {
public:
    static inline const QString micGuideKey = QStringLiteral("perm.needMic");
    static inline const QString cameraGuideKey = QStringLiteral("perm.needCamera");

    PermissionGate(PermissionGateway& gateway, DialogPresenter& dialogs, const AppI18n& i18n,
                   AppSettingsOpener openAppSettings, std::function<bool()> stillMounted);

    // True when the permission may be used. After a refused check and a
    // refused request, the guide with guideKey is shown (when the screen is
    // still there) and the answer is false.
    QCoro::Task<bool> ensurePermission(PermissionKind kind, QString guideKey);
    // True when a call may start: the microphone, and for video the camera.
    QCoro::Task<bool> ensureCallPermissions(bool video);
    // The guide dialog: the translated message, "cancel" and "go to
    // settings"; the latter opens the system settings. Completes when it
    // closes. Throws I18nNotLoadedError before the translations are loaded.
    QCoro::Task<> showPermissionGuide(QString guideKey);

private:
    [[nodiscard]] bool mounted() const { return stillMounted_ && stillMounted_(); }

    PermissionGateway& gateway_;
    DialogPresenter& dialogs_;
    const AppI18n& i18n_;
    AppSettingsOpener openAppSettings_;
    std::function<bool()> stillMounted_;
};

// Before a call: reminds the user to allow full-screen call alerts unless the
// preference "fullScreenCallHintShown" says it was done. The desktop build has
// no such alerts, so nothing is shown and nothing is written. Throws the
// store's StateError before it is initialised.
QCoro::Task<> remindFullScreenBeforeCall(const CredentialStore& store);

} // namespace tessaro
