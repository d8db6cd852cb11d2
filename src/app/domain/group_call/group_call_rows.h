#pragma once

#include "data/model/group_member.h"
#include "domain/group_call/group_call_view.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tessaro {

// The group's members as the call shows them: names and avatars by user id,
// in the order the list came (a later duplicate id wins, in the earlier
// one's place).
class GroupCallRoster {
public:
    void replace(const QList<GroupMember>& members);
    [[nodiscard]] bool contains(const QString& userId) const { return byId_.contains(userId); }
    // Empty for a user the list does not know.
    [[nodiscard]] QString nameOf(const QString& userId) const;
    [[nodiscard]] QString avatarOf(const QString& userId) const;
    [[nodiscard]] const QStringList& ids() const { return order_; }

private:
    QHash<QString, GroupMember> byId_;
    QStringList order_;
};

// The rows of a call: the room's participants (one per user, a later entry
// in the earlier one's place), then the group's members who are not in the
// call; the user's own row first, then those in the call. While the user's
// own microphone switch is off, the user's row shows it off whatever the
// room still reports.
[[nodiscard]] QList<GroupCallMember> groupCallRows(const SfuRoomView& room,
                                                   const GroupCallRoster& roster, bool micOn,
                                                   const QString& selfUserId);

// Who left the call between two joined snapshots. Only joined snapshots
// count: the first one only records, and a member lost while the room was
// rebuilding is reported once it is joined again. The user is never reported.
class GroupCallDepartures {
public:
    // The user ids that were in the call at the last joined snapshot and are
    // not now, in no particular order.
    QStringList note(const SfuRoomView& room, const GroupCallRoster& roster,
                     const QString& selfUserId);

private:
    QHash<QString, bool> presentBefore_;
};

} // namespace tessaro
