#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace tessaro {

// One user found by the server's user search: someone to add or to chat with.
struct UserSearchResult {
    // Server key "user_id".
    QString userId;
    // Server key "realname".
    QString realname;
    QString account;
    QString avatar;
    // Server key "friend": the user is already the signed-in user's friend.
    bool isFriend = false;

    // Reads a row leniently; no input makes it fail.
    [[nodiscard]] static UserSearchResult fromServerJson(const QJsonObject& row);

    // "UserSearchResult(<user id>, <realname>, friend=<true|false>)".
    [[nodiscard]] QString toString() const;

    bool operator==(const UserSearchResult&) const = default;
};

[[nodiscard]] inline size_t qHash(const UserSearchResult& r, size_t seed = 0) noexcept
{
    return qHashMulti(seed, r.userId, r.realname, r.account, r.avatar, r.isFriend);
}

// The rows of a user search in their order, without the rows that name no
// user (a missing or empty "user_id").
[[nodiscard]] QList<UserSearchResult> parseUserSearch(const QList<QJsonObject>& rows);

} // namespace tessaro
