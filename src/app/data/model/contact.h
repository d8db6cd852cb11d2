#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

namespace tessaro {

// One friend, group or system account of the address book. A value; every
// member starts at the value used when the server leaves its key out.
struct Contact {
    // A user id, a group id or a system account id: server key "id", else
    // "user_id", else "group_id".
    QString id;
    // The name shown (a friend's nickname once the user gave one): server key
    // "displayName", else "realname", else "name".
    QString displayName;
    // Server key "realname".
    QString realName;
    QString avatar;
    // 0 friend, 1 group, 2 system account.
    qint64 isGroup = 0;
    // Server key "index": the letter the contact is listed under.
    QString indexLetter;
    // Server key "name_py": the pinyin of the name, for sorting and search.
    QString namePy;
    // Login account.
    QString account;
    qint64 isOnline = 0;
    // For a group, the user's role in it.
    qint64 role = 0;
    // A group owner's user id.
    QString ownerId;
    // Every server key not named above, kept so that it is stored with the
    // row.
    QJsonObject extra;

    // Reads a contact map leniently; no input makes it fail.
    [[nodiscard]] static Contact fromServerJson(const QJsonObject& map);

    // The first of display name, full name and id that is not empty.
    [[nodiscard]] QString title() const;
    [[nodiscard]] bool isOwner(const QString& userId) const
    {
        return !ownerId.isEmpty() && ownerId == userId;
    }

    // For log lines: "Contact(" id, "display name", "isGroup=" kind.
    [[nodiscard]] QString toString() const;

    // The account and the extra keys take no part: they do not change how a
    // contact is listed.
    [[nodiscard]] bool operator==(const Contact& other) const
    {
        return id == other.id && displayName == other.displayName && realName == other.realName &&
               avatar == other.avatar && isGroup == other.isGroup &&
               indexLetter == other.indexLetter && namePy == other.namePy &&
               isOnline == other.isOnline && role == other.role && ownerId == other.ownerId;
    }
};

[[nodiscard]] inline size_t qHash(const Contact& c, size_t seed = 0) noexcept
{
    return qHashMulti(seed, c.id, c.displayName, c.realName, c.avatar, c.isGroup, c.indexLetter,
                      c.namePy, c.isOnline, c.role, c.ownerId);
}

} // namespace tessaro
