/*
 * Works out the user's standing in a group from its member rows, then what that standing allows on
 * another member. memberActionsOf builds on canOpenMemberOptions, so no action is offered where
 * the sheet stays closed.
 */
#include "domain/group/group_permissions.h"

namespace tessaro {

namespace {

constexpr qint64 kOwner = 1;
constexpr qint64 kManager = 2;

QString flag(bool on)
{
    return on ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString GroupPermissions::toString() const
{
    return QStringLiteral("GroupPermissions(owner=") + flag(owner) + QStringLiteral(" manager=") +
           flag(manager) + u')';
}

GroupPermissions groupPermissionsOf(const QList<GroupMember>& members, const QString& userId)
{
    if (userId.isEmpty())
        return {};
    for (const GroupMember& member : members) {
        // The search ends at the first matching row, even if its role is neither owner nor
        // manager.
        if (member.id == userId)
            return {.owner = member.role == kOwner, .manager = member.role == kManager};
    }
    return {};
}

bool canOpenMemberOptions(const GroupMember& member, const QString& userId,
                          const GroupPermissions& permissions)
{
    // The role must be above 1, which rules out the owner and also a role of 0.
    return (permissions.owner || permissions.manager) && member.role > kOwner &&
           member.id != userId;
}

MemberActions memberActionsOf(const GroupMember& member, const QString& userId,
                              const GroupPermissions& permissions)
{
    const bool open = canOpenMemberOptions(member, userId, permissions);
    const bool owner = open && permissions.owner;
    return {.transferOwner = owner, .setManager = owner, .mute = owner, .open = open};
}

} // namespace tessaro
