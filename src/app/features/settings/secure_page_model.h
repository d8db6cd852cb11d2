#pragma once

#include "features/mine/mine_screen_model.h"

#include <QtQmlIntegration>

namespace tessaro {

// The account security hub. "is_auth" other than 0 counts as verified here
// (and on the two wizards).
class SecurePageModel : public MineScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString account READ account NOTIFY changed)
    Q_PROPERTY(bool verified READ verified NOTIFY changed)
public:
    explicit SecurePageModel(QObject* parent = nullptr);

    [[nodiscard]] QString account() const;
    [[nodiscard]] bool verified() const;

    // Verified users change their account; others are told to verify first.
    Q_INVOKABLE void openAccountChange();
    Q_INVOKABLE void openVerification() { open(QStringLiteral("/mine/secure/account")); }
    Q_INVOKABLE void openPasswordChange() { open(QStringLiteral("/mine/secure/password")); }
    Q_INVOKABLE void openCancellation() { open(QStringLiteral("/mine/secure/cancel")); }
};

} // namespace tessaro
