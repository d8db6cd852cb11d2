#pragma once

#include "data/model/contact.h"

#include <QJsonObject>
#include <QString>

namespace tessaro {

// The server's answer about one user, for that user's page. Read only.
struct UserDetail {
    // Server key "user_id", else "id".
    QString id;
    // Server key "realname", else "displayName".
    QString name;
    QString account;
    QString avatar;
    QString motto;
    // -1 when the server gives none or no number.
    qint64 sex = -1;
    QString location;
    // Server key "friend": "nickname" and "friend_id" when the user is a
    // friend, else empty.
    QJsonObject friendInfo;
    // Server key "contactInfo", else "contact_info": a conversation map.
    QJsonObject contactInfo;
    // Server key "groupInfo", else "group_info".
    QJsonObject groupInfo;

    // Reads the data map of the user-information reply leniently.
    [[nodiscard]] static UserDetail fromServerJson(const QJsonObject& map);

    [[nodiscard]] bool isFriend() const { return !friendInfo.isEmpty(); }
    // The name the user gave this friend; empty when none.
    [[nodiscard]] QString nickname() const;
    // The friendship's id, else the user id.
    [[nodiscard]] QString friendId() const;
    // The name when not empty, else the id.
    [[nodiscard]] QString title() const;
    // The nickname when not empty, else the title.
    [[nodiscard]] QString displayName() const;
    // The address-book entry for this user, its name and avatar preferring
    // the conversation map's.
    [[nodiscard]] Contact toContact() const;

    // For log lines: "UserDetail(" id, name, friend or not, nickname.
    [[nodiscard]] QString toString() const;

    bool operator==(const UserDetail&) const = default;
};

} // namespace tessaro
