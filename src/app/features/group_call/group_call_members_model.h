#pragma once

#include "core/i18n/translate.h"
#include "features/group_call/group_call_screen_state.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

namespace tessaro {

// One drawn member: the display name and the sheet's status already worked
// out, the badges as flags.
struct GroupCallMemberRow {
    QString id;
    QString name;
    QString avatar;
    bool isMe = false;
    bool inCall = false;
    bool speaking = false;
    bool sharing = false;
    // The red badge: in the call with the microphone off.
    bool muted = false;
    QString status;
    bool notJoined = false;

    bool operator==(const GroupCallMemberRow&) const = default;
};

[[nodiscard]] GroupCallMemberRow groupCallMemberRowOf(const GroupCallScreenMember& member,
                                                      const Translate& t);

// Member rows keyed by id. A new list is applied as removals, moves,
// inserts and changes, so a tile whose member only starts speaking is
// redrawn alone and the sheet keeps its scroll position.
class GroupCallMembersModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the group-call page")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        AvatarRole,
        IsMeRole,
        InCallRole,
        SpeakingRole,
        SharingRole,
        MutedRole,
        StatusRole,
        NotJoinedRole,
    };

    explicit GroupCallMembersModel(QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int count() const { return int(rows_.size()); }
    [[nodiscard]] const QList<GroupCallMemberRow>& rows() const { return rows_; }
    void setRows(const QList<GroupCallMemberRow>& rows);

signals:
    void countChanged();

private:
    QList<GroupCallMemberRow> rows_;
};

} // namespace tessaro
