/*
 * Turns group members into the rows the members page draws and serves them to QML.
 * groupMemberRowOf() settles the tag, mute end and menu icon in advance, so data() only reads
 * stored fields. setRows() updates the list with as few changes as it can, so the view keeps its
 * untouched rows.
 */
#include "features/group_admin/group_member_rows_model.h"

#include "data/model/no_speak.h"

namespace tessaro {

GroupMemberRow groupMemberRowOf(const GroupMember& member, const QString& myUserId,
                                const GroupPermissions& permissions, const Clock& clock)
{
    GroupMemberRow row;
    row.member = member;
    // Role 1 gets the owner tag and role 2 the manager tag; any other value below 3, such as 0,
    // gets the user tag. Role 3 matches no branch, so its key and colour stay empty.
    if (member.role == 1) {
        row.tagKey = QStringLiteral("group.owner");
        row.tagColor = QStringLiteral("red");
    } else if (member.role == 2) {
        row.tagKey = QStringLiteral("group.manage");
        row.tagColor = QStringLiteral("orange");
    } else if (member.role < 3) {
        row.tagKey = QStringLiteral("group.user");
        row.tagColor = QStringLiteral("orange");
    }
    // Without the first test, an unknown own id would match a member whose id is empty too.
    row.mine = !myUserId.isEmpty() && member.id == myUserId;
    row.muteUntil = noSpeakExpiryLabel(member.noSpeakTime, clock);
    row.more = canOpenMemberOptions(member, myUserId, permissions);
    return row;
}

void GroupMemberRowsModel::setRows(const QList<GroupMemberRow>& rows)
{
    if (rows == rows_)
        return;
    // Taken first because applyRows() changes rows_ in place; countChanged() is then sent only
    // when the number of rows really differs.
    const int before = count();
    // Rows are matched by member id, so a changed name or tag updates its row; ids that repeat
    // cannot be matched and lead to the reset below.
    const bool applied = applyRows(
        rows_, rows, [](const GroupMemberRow& r) { return r.member.id; },
        [](const std::optional<GroupMemberRow>&, const std::optional<GroupMemberRow>&) {});
    if (!applied) {
        // A server list that repeats a member: shown as it came.
        beginResetModel();
        rows_ = rows;
        endResetModel();
    }
    if (count() != before)
        emit countChanged();
}

int GroupMemberRowsModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant GroupMemberRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const GroupMemberRow& row = rows_.at(index.row());
    switch (role) {
    case IdRole:
        return row.member.id;
    case NameRole:
        return row.member.displayName;
    case AvatarRole:
        return row.member.avatar;
    case TagKeyRole:
        return row.tagKey;
    case TagColorRole:
        return row.tagColor;
    case MineRole:
        return row.mine;
    case MuteUntilRole:
        return row.muteUntil;
    case MoreRole:
        return row.more;
    default:
        return {};
    }
}

QHash<int, QByteArray> GroupMemberRowsModel::roleNames() const
{
    return {{IdRole, "memberId"},         {NameRole, "displayName"}, {AvatarRole, "avatar"},
            {TagKeyRole, "tagKey"},       {TagColorRole, "tagColor"}, {MineRole, "mine"},
            {MuteUntilRole, "muteUntil"}, {MoreRole, "more"}};
}

} // namespace tessaro
