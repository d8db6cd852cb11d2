/*
 * Declares the registration form's state for QML: typed fields with a setter each, and values
 * worked out from the server configuration whenever they are read. Two change signals keep these
 * groups apart, so a keystroke does not make the configuration texts evaluate again. The task
 * methods can be awaited directly, while sendCode and submit start them and return at once.
 */
#pragma once

#include "features/login/sign_in_services.h"

#include <QtQml/qqmlregistration.h>

namespace tessaro {

// "/login/register" and "/mine/accounts/add/register": a new account on the
// server. Registering does not sign in; success leads back to the matching
// login form after a short pause.
class RegisterViewModel : public SignInModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool addAccount READ addAccount WRITE setAddAccount NOTIFY changed)
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY fieldsChanged)
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString repass READ repass WRITE setRepass NOTIFY fieldsChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY fieldsChanged)
    Q_PROPERTY(bool codeRowVisible READ codeRowVisible NOTIFY changed)
    Q_PROPERTY(QString accountHintKey READ accountHintKey NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
public:
    // Counted in UTF-16 units; the setters cut longer input rather than refuse it.
    static constexpr int kFieldLimit = 32;
    static constexpr int kCodeLimit = 6;
    // Milliseconds between the success toast and leaving the page.
    static constexpr qint64 kPauseMs = 2000;

    explicit RegisterViewModel(QObject* parent = nullptr);

    [[nodiscard]] bool addAccount() const { return addAccount_; }
    void setAddAccount(bool on);
    [[nodiscard]] const QString& account() const { return account_; }
    // Common CJK ideographs are taken out as they arrive (typed or pasted).
    void setAccount(const QString& text);
    [[nodiscard]] const QString& nickname() const { return nickname_; }
    void setNickname(const QString& text);
    [[nodiscard]] const QString& password() const { return password_; }
    void setPassword(const QString& text);
    [[nodiscard]] const QString& repass() const { return repass_; }
    void setRepass(const QString& text);
    [[nodiscard]] const QString& code() const { return code_; }
    void setCode(const QString& text);
    // Any value but 0 shows the row, including those for which accountHintKey has only its
    // default.
    [[nodiscard]] bool codeRowVisible() const { return regAuth() != 0; }
    [[nodiscard]] QString accountHintKey() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString footer() const;

    [[nodiscard]] static QString withoutIdeographs(const QString& text);

    Q_INVOKABLE void sendCode();
    QCoro::Task<> sendCodeTask();
    Q_INVOKABLE void submit();
    QCoro::Task<> submitTask();
    Q_INVOKABLE void goBack();

signals:
    void changed();
    // Shared by the five typed fields, so an edit to one makes bindings on the others read again
    // too.
    void fieldsChanged();

protected:
    // Runs inside setServices, when services_ is already filled.
    void attach() override;

private:
    [[nodiscard]] qint64 regAuth() const;

    bool addAccount_ = false;
    // Kept untrimmed, so the view shows spaces as typed; submitTask trims its own copy.
    QString account_;
    QString nickname_;
    QString password_;
    QString repass_;
    QString code_;
};

} // namespace tessaro
