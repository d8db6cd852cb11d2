#pragma once

#include "data/model/group_member.h"
#include "data/repo/row_diff_list_model.h"
#include "domain/group/group_permissions.h"

#include <QString>
#include <QtQmlIntegration>

namespace tessaro {

class Clock;

// One row of the group members page as it is drawn.
struct GroupMemberRow {
    GroupMember member;
    // The role tag's key ("group.owner", "group.manage", "group.user") and
    // colour ("red", "orange"); empty for an ordinary member (role 3 and up).
    QString tagKey;
    QString tagColor;
    // The signed-in user's own row.
    bool mine = false;
    // The end of a running mute as "m-d H:i"; empty when not muted.
    QString muteUntil;
    // The more icon that opens the member's action sheet.
    bool more = false;

    bool operator==(const GroupMemberRow&) const = default;
};

[[nodiscard]] GroupMemberRow groupMemberRowOf(const GroupMember& member, const QString& myUserId,
                                              const GroupPermissions& permissions,
                                              const Clock& clock);

// The members page's rows in the server's order, changed row by row.
class GroupMemberRowsModel : public RowDiffListModel<GroupMemberRow> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the group members page")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        AvatarRole,
        TagKeyRole,
        TagColorRole,
        MineRole,
        MuteUntilRole,
        MoreRole
    };

    using RowDiffListModel::RowDiffListModel;

    void setRows(const QList<GroupMemberRow>& rows);
    [[nodiscard]] const QList<GroupMemberRow>& rows() const { return rows_; }
    [[nodiscard]] int count() const { return int(rows_.size()); }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<GroupMemberRow> rows_;
};

} // namespace tessaro
