#pragma once

#include "core/model/user_info.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessaro {

// An account that has signed in on this device: enough to switch back to it
// without a password, and the WebSocket client ids it has been given here.
struct SavedAccount {
    // Ids beyond this many push out the oldest.
    static constexpr qsizetype maxClientIds = 6;

    UserInfo user;
    // Empty when the account has to sign in again.
    QString authToken;
    // Oldest first.
    QStringList clientIds;
    // When the account was last active, milliseconds since the epoch.
    qint64 usedAt = 0;

    // The fields copyWith replaces; an unset one is kept. The user is always
    // kept.
    struct Changes {
        std::optional<QString> authToken;
        std::optional<QStringList> clientIds;
        std::optional<qint64> usedAt;
    };

    [[nodiscard]] SavedAccount copyWith(const Changes& changes) const;

    // The name shown for the account.
    [[nodiscard]] QString name() const { return user.name(); }
    // The account name shown to the user: the trimmed account, else the id.
    [[nodiscard]] QString tessaroId() const;

    // Reads one stored entry leniently: a "user" that is not an object gives
    // an empty user, "clientIds" that is not a list gives none, a "usedAt"
    // that is not a whole number gives 0.
    [[nodiscard]] static SavedAccount fromJson(const QJsonObject& json);
    [[nodiscard]] QJsonObject toJson() const;

    bool operator==(const SavedAccount& other) const
    {
        return user.toJson() == other.user.toJson() && authToken == other.authToken &&
               clientIds == other.clientIds && usedAt == other.usedAt;
    }
};

} // namespace tessaro
