#pragma once

#include "data/model/group_member.h"

#include <QList>
#include <QString>

namespace tessaro {

// What the signed-in user is in one group.
struct GroupPermissions {
    bool owner = false;
    bool manager = false;

    bool operator==(const GroupPermissions&) const = default;

    // "GroupPermissions(owner=" owner " manager=" manager ")"
    [[nodiscard]] QString toString() const;
};

// What the members page offers for one member. When the sheet opens it
// always offers removal.
struct MemberActions {
    bool transferOwner = false;
    bool setManager = false;
    bool mute = false;
    bool open = false;

    bool operator==(const MemberActions&) const = default;
};

// The first row of the user decides; an empty id or no row gives neither.
[[nodiscard]] GroupPermissions groupPermissionsOf(const QList<GroupMember>& members,
                                                  const QString& userId);

// Owners and managers manage the other managers and ordinary members; nobody
// manages the owner or themself.
[[nodiscard]] bool canOpenMemberOptions(const GroupMember& member, const QString& userId,
                                        const GroupPermissions& permissions);

// Only the owner transfers ownership, names managers and mutes; a manager
// only removes.
[[nodiscard]] MemberActions memberActionsOf(const GroupMember& member, const QString& userId,
                                            const GroupPermissions& permissions);

} // namespace tessaro
