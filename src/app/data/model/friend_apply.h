#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace tessaro {

// The two tabs of the new-friends page. The server tells them apart by
// "is_mine": 0 lists the applications sent to the user, 1 the user's own.
enum class ApplyTab { received, sent };

[[nodiscard]] constexpr int applyTabCode(ApplyTab tab)
{
    return tab == ApplyTab::sent ? 1 : 0;
}

// One friend application as the server lists it. A value; every member
// starts at the value used when the server leaves its key out.
struct FriendApply {
    static constexpr qint64 refusedStatus = 0;
    static constexpr qint64 acceptedStatus = 1;
    static constexpr qint64 pendingStatus = 2;

    // Server key "friend_id" as text, else "id" as text.
    QString id;
    // The same value as id: the key an answer to the application carries.
    QString friendId;
    // 2 pending, 1 accepted, 0 refused; -1 when the server sent none.
    qint64 status = -1;
    QString remark;
    // The other user: "user_id", the name and "avatar" of the row's
    // "create_user_info" block, or of "user_id_info" when that is missing.
    QString userId;
    // "realname", else "displayName", else "name": the first that is not null.
    QString name;
    QString avatar;

    // Reads an application row leniently; no input makes it fail.
    [[nodiscard]] static FriendApply fromServerJson(const QJsonObject& row);

    // The other user's name, or their user id when the name is empty.
    [[nodiscard]] QString title() const;

    bool operator==(const FriendApply&) const = default;
};

// The rows in order, without those that carry neither "friend_id" nor "id".
[[nodiscard]] QList<FriendApply> parseApplyRows(const QList<QJsonObject>& rows);

// How many of the applications still wait for an answer.
[[nodiscard]] int countPendingApplies(const QList<FriendApply>& applies);

} // namespace tessaro
