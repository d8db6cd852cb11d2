/*
 * Merges the room's participants with the group's member list into the rows of a call, and finds
 * who left by comparing joined snapshots. groupCallRows() works from its arguments alone, while
 * GroupCallDepartures remembers the last joined snapshot, so note() needs the snapshots in the
 * order they happen.
 */
#include "domain/group_call/group_call_rows.h"

#include <QSet>

#include <algorithm>

namespace tessaro {

void GroupCallRoster::replace(const QList<GroupMember>& members)
{
    byId_.clear();
    order_.clear();
    for (const GroupMember& member : members) {
        if (!byId_.contains(member.id))
            order_.append(member.id);
        byId_.insert(member.id, member);
    }
}

QString GroupCallRoster::nameOf(const QString& userId) const
{
    return byId_.value(userId).displayName;
}

QString GroupCallRoster::avatarOf(const QString& userId) const
{
    return byId_.value(userId).avatar;
}

QList<GroupCallMember> groupCallRows(const SfuRoomView& room, const GroupCallRoster& roster,
                                     bool micOn, const QString& selfUserId)
{
    QList<SfuParticipant> participants;
    for (const SfuParticipant& p : room.participants) {
        // Entries u1, u2, u1 become u1, u2 with the state of the last u1, so a user listed twice
        // gets one row.
        const auto same = std::find_if(participants.begin(), participants.end(),
                                       [&](const SfuParticipant& q) { return q.userId == p.userId; });
        if (same != participants.end())
            *same = p;
        else
            participants.append(p);
    }

    QList<GroupCallMember> rows;
    QSet<QString> inCall;
    for (const SfuParticipant& p : std::as_const(participants)) {
        GroupCallMember row;
        row.id = p.userId;
        // A participant the roster does not know still gets a row, with an empty name and avatar.
        row.name = roster.nameOf(p.userId);
        row.avatar = roster.avatarOf(p.userId);
        row.isMe = p.isMe;
        row.inCall = true;
        // The switch answers at once; the room's report follows later.
        row.micOn = p.isMe && !micOn ? false : p.micOn;
        row.sharing = p.sharing;
        row.speaking = room.activeSpeaker && *room.activeSpeaker == p.userId;
        rows.append(row);
        inCall.insert(p.userId);
    }
    for (const QString& id : roster.ids()) {
        if (inCall.contains(id))
            continue;
        GroupCallMember row;
        row.id = id;
        row.name = roster.nameOf(id);
        row.avatar = roster.avatarOf(id);
        // Outside the call no participant entry marks the user, so the id is compared instead.
        row.isMe = id == selfUserId;
        rows.append(row);
    }
    // Stability keeps the room's order and then the roster's among equals: u2 and u3 in the call,
    // then u4 and the user outside it, become user, u2, u3, u4.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const GroupCallMember& a, const GroupCallMember& b) {
                         if (a.isMe != b.isMe)
                             return a.isMe;
                         return a.inCall && !b.inCall;
                     });
    return rows;
}

QStringList GroupCallDepartures::note(const SfuRoomView& room, const GroupCallRoster& roster,
                                      const QString& selfUserId)
{
    if (room.phase != SfuRoomPhase::joined)
        return {};
    QHash<QString, bool> presentNow;
    // Roster first, participants second: the other way round, members in the call would be
    // overwritten as absent.
    for (const QString& id : roster.ids())
        presentNow.insert(id, false);
    for (const SfuParticipant& p : room.participants)
        presentNow.insert(p.userId, true);
    QStringList left;
    for (auto it = presentBefore_.cbegin(); it != presentBefore_.cend(); ++it) {
        // An id now in neither list reads as false, so somebody who left both the call and the
        // group is reported too.
        if (it.value() && !presentNow.value(it.key()) && it.key() != selfUserId)
            left.append(it.key());
    }
    // Replaced as a whole, so a departure is reported once and again only after a return.
    presentBefore_ = presentNow;
    return left;
}

} // namespace tessaro
