#pragma once

#include "features/login/sign_in_services.h"

#include <QtQml/qqmlregistration.h>

namespace tessaro {

// "/login/qrlogin?token=…": a signed-in phone confirms the login code a
// desktop shows. One confirmation at a time; after success the page closes
// itself a moment later.
class QrConfirmViewModel : public SignInModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY changed)
    Q_PROPERTY(bool done READ done NOTIFY changed)
public:
    static constexpr qint64 kCloseAfterMs = 1500;
    // Posts the confirmation and answers the server's message (may be empty).
    using Confirm = std::function<QCoro::Task<QString>(QString token)>;

    explicit QrConfirmViewModel(QObject* parent = nullptr);

    [[nodiscard]] const QString& token() const { return token_; }
    void setToken(const QString& token);
    [[nodiscard]] bool done() const { return done_; }

    // For tests: how the confirmation is posted.
    void setConfirm(Confirm confirm) { confirm_ = std::move(confirm); }

    Q_INVOKABLE void login();
    QCoro::Task<> loginTask();
    Q_INVOKABLE void cancel();
    // After the first frame: an empty token closes the page at once.
    Q_INVOKABLE void shown();

signals:
    void changed();

protected:
    void attach() override;

private:
    void leave();

    QString token_;
    bool done_ = false;
    bool left_ = false;
    Confirm confirm_;
};

} // namespace tessaro
