#pragma once

#include "features/login/sign_in_services.h"

#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

enum class AccountSwitchResult;

// The saved accounts page: the accounts this device remembers, switching to
// one, forgetting one (signing out when it is the current one), and adding
// another through the add-account login form or registration.
class AccountsViewModel : public SignInModel {
    Q_OBJECT
    QML_ELEMENT
    // {userId, name, tessaroId, avatar, current, hasToken}, the store's order.
    Q_PROPERTY(QVariantList accounts READ accounts NOTIFY accountsChanged)
    Q_PROPERTY(bool manageMode READ manageMode NOTIFY changed)
    Q_PROPERTY(bool switching READ switching NOTIFY changed)
    Q_PROPERTY(bool addRowVisible READ addRowVisible NOTIFY changed)
    Q_PROPERTY(bool circleAvatar READ circleAvatar NOTIFY changed)
    Q_PROPERTY(bool registerEntryVisible READ registerEntryVisible NOTIFY changed)
    Q_PROPERTY(QString siteName READ siteName NOTIFY changed)
public:
    explicit AccountsViewModel(QObject* parent = nullptr);

    [[nodiscard]] QVariantList accounts() const { return accounts_; }
    [[nodiscard]] bool manageMode() const { return manageMode_; }
    [[nodiscard]] bool switching() const { return switching_; }
    [[nodiscard]] bool addRowVisible() const;
    [[nodiscard]] bool circleAvatar() const;
    [[nodiscard]] bool registerEntryVisible() const { return !services_.desktopFeatures; }
    [[nodiscard]] QString siteName() const;

    Q_INVOKABLE void toggleManage();
    Q_INVOKABLE void tapAccount(const QString& userId);
    QCoro::Task<> tapAccountTask(QString userId);
    // After the delete confirmation said yes.
    Q_INVOKABLE void deleteConfirmed(const QString& userId);
    QCoro::Task<> deleteTask(QString userId);
    // The confirmation's text and button label for the account.
    Q_INVOKABLE QVariantMap deletePrompt(const QString& userId) const;
    // "register" or "login" from the add sheet.
    Q_INVOKABLE void addChosen(const QString& choice);

signals:
    void changed();
    // Only when a row differs, so the cards are not rebuilt for nothing.
    void accountsChanged();

protected:
    void attach() override;

private:
    [[nodiscard]] QString currentUserId() const;
    void openLoginForm(const QString& userId);
    void applyResult(AccountSwitchResult result, const QString& userId);
    [[nodiscard]] QVariantList readAccounts() const;
    void refresh();

    bool manageMode_ = false;
    bool switching_ = false;
    QVariantList accounts_;
};

} // namespace tessaro
