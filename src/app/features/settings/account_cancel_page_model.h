#pragma once

#include "features/mine/mine_screen_model.h"

#include <QCoroTask>
#include <QtQmlIntegration>

namespace tessaro {

// Deleting the account after the password and one more confirmation, then
// signing out. Once the server deleted the account the sign-out runs even
// when the page closed meanwhile (its token is dead); only the toast and the
// navigation stop with the page.
class AccountCancelPageModel : public MineScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
public:
    explicit AccountCancelPageModel(QObject* parent = nullptr);

    [[nodiscard]] QString password() const { return password_; }
    void setPassword(const QString& password);
    [[nodiscard]] bool submitting() const { return submitting_; }

    Q_INVOKABLE void submit();
    QCoro::Task<> runSubmit();

signals:
    void passwordChanged();
    void submittingChanged();

private:
    QString password_;
    bool submitting_ = false;
};

} // namespace tessaro
