/*
 * Turns call members into display rows and keeps the list that views show in step with them.
 * groupCallMemberRowOf() works out one member's texts and badges, and setRows() matches a new list
 * against the held rows by id and announces just the differences. Each insert, move or removal
 * sits between its begin and end call, as Qt requires, so attached views stay consistent between
 * steps.
 */
#include "features/group_call/group_call_members_model.h"

#include "features/group_call/group_call_page_texts.h"

#include <algorithm>

namespace tessaro {

GroupCallMemberRow groupCallMemberRowOf(const GroupCallScreenMember& m, const Translate& t)
{
    const GroupCallMemberStatus status = groupCallMemberStatus(m.inCall, m.speaking, m.micOn, t);
    GroupCallMemberRow row;
    row.id = m.id;
    row.name = groupCallMemberName(m.name, m.isMe, t);
    row.avatar = m.avatar;
    row.isMe = m.isMe;
    row.inCall = m.inCall;
    row.speaking = m.speaking;
    row.sharing = m.sharing;
    // Someone outside the call gets no muted badge, whatever micOn says.
    row.muted = m.inCall && !m.micOn;
    row.status = status.text;
    row.notJoined = status.notJoined;
    return row;
}

GroupCallMembersModel::GroupCallMembersModel(QObject* parent) : QAbstractListModel(parent) {}

int GroupCallMembersModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row and has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant GroupCallMembersModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const GroupCallMemberRow& row = rows_.at(index.row());
    switch (role) {
    case IdRole:
        return row.id;
    case NameRole:
        return row.name;
    case AvatarRole:
        return row.avatar;
    case IsMeRole:
        return row.isMe;
    case InCallRole:
        return row.inCall;
    case SpeakingRole:
        return row.speaking;
    case SharingRole:
        return row.sharing;
    case MutedRole:
        return row.muted;
    case StatusRole:
        return row.status;
    case NotJoinedRole:
        return row.notJoined;
    default:
        return {};
    }
}

QHash<int, QByteArray> GroupCallMembersModel::roleNames() const
{
    // The id is exposed as memberId because id is reserved in QML.
    return {{IdRole, "memberId"},   {NameRole, "name"},         {AvatarRole, "avatar"},
            {IsMeRole, "isMe"},     {InCallRole, "inCall"},     {SpeakingRole, "speaking"},
            {SharingRole, "sharing"}, {MutedRole, "muted"},     {StatusRole, "status"},
            {NotJoinedRole, "notJoined"}};
}

// Ids must be unique within a list, since they alone tell rows apart. Example: A B C becoming C A
// D first drops B, then moves C to 0, leaves A at 1 and inserts D at 2.
void GroupCallMembersModel::setRows(const QList<GroupCallMemberRow>& target)
{
    const int before = count();
    // Rows whose member left go first, from the end so indexes hold.
    for (int i = int(rows_.size()) - 1; i >= 0; --i) {
        const QString& id = rows_.at(i).id;
        const bool kept = std::any_of(target.begin(), target.end(),
                                      [&id](const GroupCallMemberRow& r) { return r.id == id; });
        if (!kept) {
            beginRemoveRows({}, i, i);
            rows_.removeAt(i);
            endRemoveRows();
        }
    }
    for (int i = 0; i < target.size(); ++i) {
        const GroupCallMemberRow& want = target.at(i);
        int at = -1;
        // Rows before i are already in their final place, so the search starts at i and a move can
        // only go towards the front.
        for (int j = i; j < rows_.size(); ++j) {
            if (rows_.at(j).id == want.id) {
                at = j;
                break;
            }
        }
        if (at < 0) {
            beginInsertRows({}, i, i);
            rows_.insert(i, want);
            endInsertRows();
            continue;
        }
        if (at != i) {
            beginMoveRows({}, at, at, {}, i);
            rows_.move(at, i);
            endMoveRows();
        }
        // No roles are named in the signal, so a view rereads the whole row.
        if (!(rows_.at(i) == want)) {
            rows_[i] = want;
            emit dataChanged(index(i), index(i));
        }
    }
    if (count() != before)
        emit countChanged();
}

} // namespace tessaro
