#pragma once

#include "features/mine/mine_screen_model.h"

#include <QtQmlIntegration>

namespace tessaro {

// The "mine" tab: the signed-in user's card and its two entries. Holds
// nothing of its own; every value follows the session.
class MinePageModel : public MineScreenModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString idLine READ idLine NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    Q_PROPERTY(bool circleAvatar READ circleAvatar NOTIFY changed)
    // The user's "is_auth" is exactly 1.
    Q_PROPERTY(bool verified READ verified NOTIFY changed)
public:
    explicit MinePageModel(QObject* parent = nullptr);

    [[nodiscard]] QString name() const;
    // "<id label>：<account>", or empty when the account is.
    [[nodiscard]] QString idLine() const;
    [[nodiscard]] QString avatarUrl() const;
    [[nodiscard]] bool circleAvatar() const;
    [[nodiscard]] bool verified() const;

    Q_INVOKABLE void openProfile() { open(QStringLiteral("/mine/profile")); }
    Q_INVOKABLE void openQrCode() { open(QStringLiteral("/index/qrcode")); }
    Q_INVOKABLE void openEmoji() { open(QStringLiteral("/message/emoji")); }
    Q_INVOKABLE void openSetting() { open(QStringLiteral("/mine/setting")); }
};

} // namespace tessaro
