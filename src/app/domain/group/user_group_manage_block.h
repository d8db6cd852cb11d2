#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace tessaro {

class Clock;

// The group part of a user-detail page opened from a group, shown to the
// group's owner and managers.
struct UserGroupManageBlock {
    // The group's name.
    QString name;
    // The viewed user's role in the group.
    qint64 role = 0;
    // The end of the viewed user's mute, or empty.
    QString muted;
    // The viewed user is a manager.
    bool manager = false;
    // The signed-in user owns the group.
    bool owner = false;

    bool operator==(const UserGroupManageBlock&) const = default;

    // "group.owner", "group.manage" or "group.user" for roles 1 to 3; empty
    // (no label) for any other role.
    [[nodiscard]] QString roleLabelKeyOrEmpty() const;
};

// None when the detail has no group information, when the signed-in user is
// an ordinary member there (or says nothing about it), or when the viewed
// user owns the group.
[[nodiscard]] std::optional<UserGroupManageBlock>
userGroupManageBlockOf(const QJsonObject& groupInfo, const QString& myUserId,
                       const QString& viewedUserId, const Clock& clock);

} // namespace tessaro
