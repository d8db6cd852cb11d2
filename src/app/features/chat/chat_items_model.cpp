/*
 * Serves chat rows to a QML view and turns new content into narrow model signals. apply takes a
 * whole new list: it drops the rows whose keys are gone, then walks the new list from row 0,
 * inserting, moving or rewriting until each position matches. splice does the same job for one
 * known range, without looking at the rows outside it. Both match rows by key, and apply relies on
 * the keys in a list being unique.
 */
#include "features/chat/chat_items_model.h"

#include <QSet>
#include <QVariantMap>
#include <algorithm>

namespace tessaro {

ChatItemsModel::ChatItemsModel(QObject* parent) : QAbstractListModel(parent) {}

int ChatItemsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ChatItemsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChatRow& row = rows_.at(index.row());
    switch (role) {
    case KeyRole:
        return row.key;
    case DividerRole:
        return row.divider;
    case LabelRole:
        return row.label;
    case MineRole:
        return row.mine;
    case KindRole:
        return int(row.kind);
    case TypeRole:
        return row.message.type;
    case SystemTextRole:
        return row.systemText;
    case CanReeditRole:
        return row.canReedit;
    case RoleTagRole:
        return row.roleTag;
    case SenderNameRole:
        return row.message.fromUserName;
    case AvatarRole:
        return row.message.fromUserAvatar;
    case TimeTextRole:
        return row.timeText;
    case TextRole:
        return row.text.text;
    case LinksRole: {
        QVariantList links;
        for (const MessageTextLink& link : row.text.links)
            links.append(QVariantMap{{QStringLiteral("start"), link.start},
                                     {QStringLiteral("length"), link.length},
                                     {QStringLiteral("url"), link.url}});
        return links;
    }
    case QuoteRole:
        return row.quote;
    case PlaceholderRole:
        return row.placeholder;
    case StatusRole:
        return int(row.status);
    case TailRole:
        return hasTail(row.message.type);
    case HasMenuRole:
        return row.hasMenu;
    case MediaRole:
        return row.media;
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatItemsModel::roleNames() const
{
    return {
        {KeyRole, "rowKey"},         {DividerRole, "divider"},
        {LabelRole, "label"},        {MineRole, "mine"},
        {KindRole, "kind"},          {TypeRole, "messageType"},
        {SystemTextRole, "systemText"}, {CanReeditRole, "canReedit"},
        {RoleTagRole, "roleTag"},    {SenderNameRole, "senderName"},
        {AvatarRole, "avatar"},      {TimeTextRole, "timeText"},
        {TextRole, "messageText"},   {LinksRole, "links"},
        {QuoteRole, "quote"},        {PlaceholderRole, "placeholder"},
        {StatusRole, "status"},      {TailRole, "tail"},
        {HasMenuRole, "hasMenu"},    {MediaRole, "media"},
    };
}

int ChatItemsModel::indexOfKey(const QString& key) const
{
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        if (rows_.at(i).key == key)
            return int(i);
    }
    return -1;
}

// Takes the first id there is: local, server, client, then msgId. The letter keeps the kinds
// apart, so local id 7 gives "m7" and server id 7 gives "s7".
QString ChatItemsModel::keyOf(const Message& message)
{
    if (message.localId)
        return QStringLiteral("m") + QString::number(*message.localId);
    if (message.serverId)
        return QStringLiteral("s") + QString::number(*message.serverId);
    return QStringLiteral("c") + message.clientId.value_or(message.msgId.value_or(QString()));
}

// Walks from the end, so a removal doesn't shift the rows still to be visited, and takes
// neighbouring rows out with one signal. With a b c d and just a kept, i starts at 3, first falls
// to 1, and rows 1 to 3 go together.
void ChatItemsModel::removeAbsent(const QSet<QString>& keep)
{
    for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
        if (keep.contains(rows_.at(i).key))
            continue;
        qsizetype first = i;
        while (first > 0 && !keep.contains(rows_.at(first - 1).key))
            --first;
        beginRemoveRows({}, int(first), int(i));
        rows_.remove(first, i - first + 1);
        endRemoveRows();
        i = first;
    }
}

void ChatItemsModel::splice(int first, int removed, QList<ChatRow> inserted)
{
    // A range that doesn't fit the held rows is ignored as a whole.
    if (first < 0 || removed < 0 || first + removed > rows_.size())
        return;
    const int count = int(inserted.size());
    const int common = std::min(removed, count);
    int head = 0;
    while (head < common && rows_.at(first + head).key == inserted.at(head).key)
        ++head;
    // The bound leaves out the head, so no row is counted at both ends, even when one list is
    // shorter.
    int tail = 0;
    while (tail < common - head &&
           rows_.at(first + removed - 1 - tail).key == inserted.at(count - 1 - tail).key)
        ++tail;
    const auto change = [this](int at, ChatRow& row) {
        if (rows_.at(at) == row)
            return;
        rows_[at] = std::move(row);
        const QModelIndex changed = index(at);
        emit dataChanged(changed, changed);
    };
    // Both ends are updated before anything is removed or inserted, while the old positions still
    // hold.
    for (int i = 0; i < head; ++i)
        change(first + i, inserted[i]);
    for (int i = 0; i < tail; ++i)
        change(first + removed - 1 - i, inserted[count - 1 - i]);

    // Old keys a b c against new keys a x y c give head 1 and tail 1: one row leaves at first + 1,
    // then two come in at the same place.
    const int middle = first + head;
    const int gone = removed - head - tail;
    if (gone > 0) {
        beginRemoveRows({}, middle, middle + gone - 1);
        rows_.remove(middle, gone);
        endRemoveRows();
    }
    const int added = count - head - tail;
    if (added > 0) {
        beginInsertRows({}, middle, middle + added - 1);
        // Blank rows open the gap and the new ones are moved into it, all before endInsertRows
        // tells views to read them.
        rows_.insert(middle, added, ChatRow{});
        std::move(inserted.begin() + head, inserted.begin() + head + added, rows_.begin() + middle);
        endInsertRows();
    }
}

// Held a b c and next n c a: b is removed, n goes in at row 0, which gives n a c, then c moves
// from row 2 to row 1.
void ChatItemsModel::apply(QList<ChatRow> next)
{
    QSet<QString> nextKeys;
    nextKeys.reserve(next.size());
    for (const ChatRow& row : next)
        nextKeys.insert(row.key);
    // From here on each held row also occurs in next, so the walk below has no removals to do.
    removeAbsent(nextKeys);

    QSet<QString> present;
    present.reserve(rows_.size());
    for (const ChatRow& row : rows_)
        present.insert(row.key);

    // When step j begins, rows 0 to j - 1 already match next.
    for (qsizetype j = 0; j < next.size(); ++j) {
        const QString& key = next.at(j).key;
        if (!present.contains(key)) {
            // A run of new rows goes in with one insert.
            qsizetype last = j;
            while (last + 1 < next.size() && !present.contains(next.at(last + 1).key))
                ++last;
            beginInsertRows({}, int(j), int(last));
            for (qsizetype k = j; k <= last; ++k) {
                rows_.insert(k, next.at(k));
                present.insert(next.at(k).key);
            }
            endInsertRows();
            // The run is settled with its contents, so the loop goes on after its last row.
            j = last;
            continue;
        }
        if (rows_.at(j).key != key) {
            // The key is held and the rows before j are settled, so it must lie further down; the
            // search needs no end check for that reason.
            qsizetype from = j + 1;
            while (rows_.at(from).key != key)
                ++from;
            // Qt wants the row to insert before, counted before the move. As from is greater than
            // j, that is j itself, the same index QList::move takes.
            beginMoveRows({}, int(from), int(from), {}, int(j));
            rows_.move(from, j);
            endMoveRows();
        }
        if (!(rows_.at(j) == next.at(j))) {
            rows_[j] = next.at(j);
            const QModelIndex at = index(int(j));
            emit dataChanged(at, at);
        }
    }
}

} // namespace tessaro
