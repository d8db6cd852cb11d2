#pragma once

#include "features/login/sign_in_services.h"

#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tessaro {

class QrLoginSession;

// The wide desktop login: QR first. The password form shows only after the
// network's country was checked and is the allowed one; going back to the QR
// panel starts a fresh QR session with a fresh code.
class DesktopLoginViewModel : public SignInModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool qrMode READ qrMode NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    // "connecting", "waiting", "confirmed" or "failed".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(QString qrUrl READ qrUrl NOTIFY changed)
    // The failure text to show (the session's, else "desktop.qrFailed").
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    // The page adds another account: a QR sign-in then leaves for home, as
    // the form does, since the session guard sees no change of "signed in".
    Q_PROPERTY(bool addAccount READ addAccount WRITE setAddAccount NOTIFY changed)
public:
    explicit DesktopLoginViewModel(QObject* parent = nullptr);
    ~DesktopLoginViewModel() override;

    [[nodiscard]] static bool passwordLoginAllowedIn(const std::optional<QString>& country);

    [[nodiscard]] bool qrMode() const { return qrMode_; }
    [[nodiscard]] bool checking() const { return checking_; }
    [[nodiscard]] QString phase() const;
    [[nodiscard]] QString qrUrl() const;
    [[nodiscard]] QString failureText() const;
    [[nodiscard]] QrLoginSession* session() const { return session_.get(); }
    [[nodiscard]] bool addAccount() const { return addAccount_; }
    void setAddAccount(bool on);

    // The "password" entry of the login-ways menu; nothing while checking.
    Q_INVOKABLE void openPasswordLogin();
    QCoro::Task<> openPasswordLoginTask();
    // The "scan to sign in" link of the form panel.
    Q_INVOKABLE void backToQr();
    Q_INVOKABLE void refreshQr();

signals:
    void changed();
    // The password way is not offered here: the view shows this alert.
    void alertRequested(const QString& message);

protected:
    void attach() override;

private:
    void startQrSession();

    bool qrMode_ = true;
    bool checking_ = false;
    bool addAccount_ = false;
    std::unique_ptr<QrLoginSession> session_;
};

} // namespace tessaro
