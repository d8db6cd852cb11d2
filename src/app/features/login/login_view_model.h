#pragma once

#include "core/config/app_info.h"
#include "features/login/sign_in_services.h"

#include <QtQml/qqmlregistration.h>

namespace tessaro {

struct GlobalConfig;

// The sign-in form of "/login" and of "/mine/accounts/add": an account with a
// password, or with a code sent by SMS. It restores the remembered sign-in,
// takes the route's account, fills a demo account once on a demo server, and
// signs in through the session service. The field texts live here; the view
// binds them and hands every edit back.
class LoginViewModel : public SignInModel {
    Q_OBJECT
    QML_ELEMENT
    // Set by the page before it is complete.
    Q_PROPERTY(bool addAccount READ addAccount WRITE setAddAccount NOTIFY formChanged)
    Q_PROPERTY(QString routeAccount READ routeAccount WRITE setRouteAccount NOTIFY formChanged)
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY fieldsChanged)
    Q_PROPERTY(bool rememberMe READ rememberMe NOTIFY formChanged)
    Q_PROPERTY(bool codeMode READ codeMode NOTIFY formChanged)
    Q_PROPERTY(bool demoHintVisible READ demoHintVisible NOTIFY formChanged)
    Q_PROPERTY(bool registerVisible READ registerVisible NOTIFY formChanged)
    Q_PROPERTY(bool desktopFeatures READ desktopFeatures NOTIFY formChanged)
    Q_PROPERTY(QString title READ title NOTIFY formChanged)
    Q_PROPERTY(QString footer READ footer NOTIFY formChanged)
    Q_PROPERTY(QString subtitleKey READ subtitleKey NOTIFY formChanged)
public:
    static constexpr int kFieldLimit = 32;
    static constexpr int kCodeLimit = 6;
    static constexpr qint64 kDemoAccountBase = 13800000002;
    static inline const QString kRememberedKey = QStringLiteral("LoginAccount");

    explicit LoginViewModel(QObject* parent = nullptr);

    [[nodiscard]] bool addAccount() const { return addAccount_; }
    void setAddAccount(bool on);
    [[nodiscard]] const QString& routeAccount() const { return routeAccount_; }
    void setRouteAccount(const QString& account);
    [[nodiscard]] const QString& account() const { return account_; }
    void setAccount(const QString& text);
    [[nodiscard]] const QString& password() const { return password_; }
    void setPassword(const QString& text);
    [[nodiscard]] const QString& code() const { return code_; }
    void setCode(const QString& text);
    [[nodiscard]] bool rememberMe() const { return rememberMe_; }
    [[nodiscard]] bool codeMode() const { return codeMode_; }
    [[nodiscard]] bool demoHintVisible() const;
    [[nodiscard]] bool registerVisible() const;
    [[nodiscard]] bool desktopFeatures() const { return services_.desktopFeatures; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString subtitleKey() const;
    [[nodiscard]] QString footer() const { return AppInfo::footer(title()); }

    Q_INVOKABLE void toggleRemember();
    // The options link: to code mode (the password field gets the demo
    // password) or back to password mode (no field changes).
    Q_INVOKABLE void toggleForget(bool toCodeMode);
    Q_INVOKABLE void sendCode();
    Q_INVOKABLE void login();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void openRegister();

    // The demo account: the base number plus offset (0 to 18).
    [[nodiscard]] static QString demoAccount(int offset);

    // For tests: the running sign-in, so it can be awaited.
    QCoro::Task<> loginTask();
    QCoro::Task<> sendCodeTask();

signals:
    void formChanged();
    void fieldsChanged();

protected:
    void attach() override;

private:
    void restoreRememberedAccount();
    void prefillFromRoute();
    void maybePrefillDemoAccount(const GlobalConfig& config);
    void saveRememberedAccount();

    bool addAccount_ = false;
    QString routeAccount_;
    QString account_;
    QString password_;
    QString code_;
    bool rememberMe_ = false;
    bool codeMode_ = false;
    bool demoPrefillDone_ = false;
};

} // namespace tessaro
