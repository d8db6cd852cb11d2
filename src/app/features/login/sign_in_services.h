#pragma once

#include <QJSValue>
#include <QObject>
#include <QQmlParserStatus>
#include <QCoroTask>
#include <QString>

#include <optional>

#include <functional>
#include <memory>

namespace tessaro {

class AppI18n;
class AppRouter;
class Clock;
class CredentialStore;
class GeoIpService;
class LocaleController;
class NoticeBus;
class QrLoginSession;
class SavedAccountsStore;
class Scheduler;
class SessionService;
class SessionStore;
class WindowContainer;

// The text cut to the field's limit.
[[nodiscard]] inline QString clippedText(const QString& text, int limit)
{
    return text.size() > limit ? text.left(limit) : text;
}

// What the sign-in and account screens read from their window.
struct SignInServices {
    SessionService* session = nullptr;
    SessionStore* sessionStore = nullptr;
    CredentialStore* credentials = nullptr;
    SavedAccountsStore* savedAccounts = nullptr;
    NoticeBus* notices = nullptr;
    AppI18n* i18n = nullptr;
    AppRouter* router = nullptr;
    Scheduler* scheduler = nullptr;
    const Clock* clock = nullptr;
    LocaleController* locale = nullptr;
    bool desktopFeatures = false;
    // From the settings file; empty when none is configured.
    QString demoPassword;
    // A whole number from 0 to 18, drawn anew for every demo account.
    std::function<int()> demoOffset;
    // The network's country, or none (failures included); may throw.
    std::function<QCoro::Task<std::optional<QString>>()> countryCode;
    // A fresh QR sign-in session on its own connection, not started.
    std::function<std::unique_ptr<QrLoginSession>()> makeQrSession;
    // Confirms a scanned QR login code; answers the server's message.
    std::function<QCoro::Task<QString>(QString token)> confirmQrLogin;

    [[nodiscard]] static SignInServices from(WindowContainer& container);
};

// The common part of the sign-in screens' view models: their services
// (given by a test, or read from the window of the QML engine that made
// them when the component is complete), translations and toasts.
class SignInModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // Read by bindings that translate, so they follow a language change.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    // The alerts, confirmations and sheets of the screen (made on first use).
    Q_PROPERTY(QObject* overlays READ overlays CONSTANT)
    // A request of the form runs: its button shows a ring and a second
    // press sends nothing.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    explicit SignInModel(QObject* parent = nullptr);

    // For tests: the services to use instead of the window's; attaches at once.
    void setServices(SignInServices services);

    void classBegin() override {}
    void componentComplete() override;

    [[nodiscard]] int revision() const { return revision_; }
    Q_INVOKABLE QString tr(const QString& key) const;
    [[nodiscard]] QString t(const QString& key) const { return tr(key); }
    [[nodiscard]] QObject* overlays();
    [[nodiscard]] bool busy() const { return busy_; }

signals:
    void revisionChanged();
    void busyChanged();

protected:
    // Called once the services are known.
    virtual void attach() {}
    void toastKey(const QString& key) const;
    // The code request of the sign-in forms: the account trimmed (a toast
    // when empty); a refusal, already shown by the request layer, is logged
    // under tag.
    QCoro::Task<> requestCode(QString account, int type, QString tag);
    // Sets a field to the text cut to its limit; true when it changed.
    static bool assignField(QString& field, const QString& text, int limit)
    {
        QString next = clippedText(text, limit);
        if (next == field)
            return false;
        field = std::move(next);
        return true;
    }
    void toastText(const QString& text) const;
    [[nodiscard]] bool attached() const { return services_.session != nullptr; }
    void setBusy(bool on);

    SignInServices services_;
    bool busy_ = false;

private:
    int revision_ = 0;
    QObject* overlays_ = nullptr;
};

} // namespace tessaro
