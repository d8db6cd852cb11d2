#pragma once

#include "data/model/group_member.h"
#include "data/repo/row_diff_list_model.h"
#include "features/chat_info/chat_info_offer.h"

#include <QString>
#include <QtQmlIntegration>

namespace tessaro {

// One tile of the chat information grid.
struct ChatInfoTile {
    // "member", "add", "remove", "peer" or "create".
    QString kind;
    // The member's or peer's user id; empty for the other kinds.
    QString userId;
    QString name;
    QString avatar;

    bool operator==(const ChatInfoTile&) const = default;
    // The tile's key: "chatInfo-member-" + id, "chatInfo-addMember", ...
    [[nodiscard]] QString key() const;
};

// A group's grid: the first members the offer allows in the server's order,
// then the add and remove tiles it offers.
[[nodiscard]] QList<ChatInfoTile> groupGridTiles(const QList<GroupMember>& members,
                                                 const ChatInfoOffer& offer);
// A one-to-one chat: the peer (named by its id when the name is empty) and
// the tile that starts a group with them.
[[nodiscard]] QList<ChatInfoTile> peerGridTiles(const QString& peerId, const QString& name,
                                                const QString& avatar);

// The tiles in grid order, changed row by row.
class ChatInfoTilesModel : public RowDiffListModel<ChatInfoTile> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the chat information page")

public:
    enum Role { KindRole = Qt::UserRole + 1, UserIdRole, NameRole, AvatarRole, KeyRole };

    using RowDiffListModel::RowDiffListModel;

    void setTiles(const QList<ChatInfoTile>& tiles);
    [[nodiscard]] const QList<ChatInfoTile>& tiles() const { return tiles_; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QList<ChatInfoTile> tiles_;
};

} // namespace tessaro
