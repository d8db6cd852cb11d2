/*
 * Builds the grid of tiles at the top of the chat information page and serves it to QML as a flat
 * list model. Free functions turn a group's members or a single peer into tiles, and the model
 * takes the finished list, comparing it with the old one by tile key.
 */
#include "features/chat_info/chat_info_tiles_model.h"

namespace tessaro {

// Only member keys carry an id, as the other kinds appear at most once in a grid. A kind not
// tested here, "create" among them, gets the last key.
QString ChatInfoTile::key() const
{
    if (kind == u"member")
        return QStringLiteral("chatInfo-member-") + userId;
    if (kind == u"add")
        return QStringLiteral("chatInfo-addMember");
    if (kind == u"remove")
        return QStringLiteral("chatInfo-removeMember");
    if (kind == u"peer")
        return QStringLiteral("chatInfo-peer");
    return QStringLiteral("chatInfo-createGroup");
}

QList<ChatInfoTile> groupGridTiles(const QList<GroupMember>& members, const ChatInfoOffer& offer)
{
    QList<ChatInfoTile> tiles;
    // A limit above the list's size takes all members: 3 members with a limit of 5 and only the
    // add tile offered give 4 tiles.
    for (const GroupMember& m : members.mid(0, offer.memberTiles))
        tiles.append({QStringLiteral("member"), m.id, m.displayName, m.avatar});
    if (offer.addTile)
        tiles.append({QStringLiteral("add"), {}, {}, {}});
    if (offer.removeTile)
        tiles.append({QStringLiteral("remove"), {}, {}, {}});
    return tiles;
}

// A peer without a name is shown by id.
QList<ChatInfoTile> peerGridTiles(const QString& peerId, const QString& name, const QString& avatar)
{
    return {{QStringLiteral("peer"), peerId, name.isEmpty() ? peerId : name, avatar},
            {QStringLiteral("create"), {}, {}, {}}};
}

void ChatInfoTilesModel::setTiles(const QList<ChatInfoTile>& tiles)
{
    if (tiles == tiles_)
        return;
    // Rows are matched by key, which works only while keys are unique; a member "7" listed twice
    // yields "chatInfo-member-7" twice.
    const bool applied = applyRows(
        tiles_, tiles, [](const ChatInfoTile& t) { return t.key(); },
        [](const std::optional<ChatInfoTile>&, const std::optional<ChatInfoTile>&) {});
    if (!applied) {
        // A server list that repeats a member: shown as it came.
        beginResetModel();
        tiles_ = tiles;
        endResetModel();
    }
}

int ChatInfoTilesModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: rows have no children, so a valid parent counts zero.
    return parent.isValid() ? 0 : int(tiles_.size());
}

QVariant ChatInfoTilesModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= tiles_.size())
        return {};
    const ChatInfoTile& tile = tiles_.at(index.row());
    switch (role) {
    case KindRole:
        return tile.kind;
    case UserIdRole:
        return tile.userId;
    case NameRole:
        return tile.name;
    case AvatarRole:
        return tile.avatar;
    case KeyRole:
        return tile.key();
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatInfoTilesModel::roleNames() const
{
    return {{KindRole, "kind"},
            {UserIdRole, "userId"},
            {NameRole, "name"},
            {AvatarRole, "avatar"},
            {KeyRole, "tileKey"}};
}

} // namespace tessaro
