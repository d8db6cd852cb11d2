#include "data/repo/conversation_list_model.h"

#include <QSet>

namespace tessaro {

ConversationListModel::ConversationListModel(QObject* parent) : QAbstractListModel(parent) {}

void ConversationListModel::setConversations(const QList<Conversation>& conversations)
{
    if (conversations == conversations_)
        return;
    touched_.clear();
    wasReset_ = !applyRows(conversations);
    if (wasReset_) {
        beginResetModel();
        conversations_ = conversations;
        endResetModel();
    }
    emit conversationsChanged();
}

void ConversationListModel::setRow(qsizetype i, const Conversation& next)
{
    Conversation& row = conversations_[i];
    if (row == next)
        return;
    touched_.append({row, next});
    row = next;
    emit dataChanged(index(int(i)), index(int(i)));
}

bool ConversationListModel::applyRows(const QList<Conversation>& next)
{
    QHash<QString, qsizetype> wanted;
    wanted.reserve(next.size());
    for (qsizetype i = 0; i < next.size(); ++i)
        wanted.insert(next.at(i).id, i);
    if (wanted.size() != next.size())
        return false;
    QList<Conversation>& rows = conversations_;

    // Rows that leave, from the end, a run of neighbours at a time.
    for (qsizetype end = rows.size() - 1; end >= 0;) {
        if (wanted.contains(rows.at(end).id)) {
            --end;
            continue;
        }
        qsizetype first = end;
        while (first > 0 && !wanted.contains(rows.at(first - 1).id))
            --first;
        beginRemoveRows({}, int(first), int(end));
        for (qsizetype i = first; i <= end; ++i)
            touched_.append({rows.at(i), std::nullopt});
        rows.remove(first, end - first + 1);
        endRemoveRows();
        end = first - 1;
    }

    // Then each place from the top: the row that belongs there stays, comes
    // up from further down, or is new. A row that went down is moved once,
    // to where it belongs, when its successor is the one wanted here.
    const auto findFrom = [&rows](const QString& id, qsizetype from) -> qsizetype {
        for (qsizetype j = from; j < rows.size(); ++j)
            if (rows.at(j).id == id)
                return j;
        return -1;
    };
    QSet<QString> present;
    present.reserve(rows.size());
    for (const Conversation& row : std::as_const(rows))
        present.insert(row.id);
    for (qsizetype i = 0; i < next.size();) {
        const Conversation& want = next.at(i);
        if (i < rows.size() && rows.at(i).id == want.id) {
            setRow(i, want);
            ++i;
            continue;
        }
        if (!present.contains(want.id)) {
            // New rows: the whole run of them at once.
            qsizetype end = i + 1;
            while (end < next.size() && !present.contains(next.at(end).id))
                ++end;
            beginInsertRows({}, int(i), int(end - 1));
            for (qsizetype j = i; j < end; ++j) {
                rows.insert(j, next.at(j));
                touched_.append({std::nullopt, next.at(j)});
            }
            endInsertRows();
            i = end;
            continue;
        }
        const qsizetype found = findFrom(want.id, i + 1);
        const qsizetype target = wanted.value(rows.at(i).id);
        if (found == i + 1 && target > i) {
            // Row i went down: after the move its successor is in place.
            const qsizetype to = std::min(target, rows.size() - 1);
            touched_.append({rows.at(i), rows.at(i)}); // its place among the others changed
            beginMoveRows({}, int(i), int(i), {}, int(to + 1));
            rows.move(i, to);
            endMoveRows();
            continue;
        }
        if (rows.at(found) == want)
            touched_.append({want, want});
        beginMoveRows({}, int(found), int(found), {}, int(i));
        rows.move(found, i);
        endMoveRows();
        setRow(i, want);
        ++i;
    }
    return true;
}

void ConversationListModel::follow(SqlWatch<QList<Conversation>> watch)
{
    watch_ = std::move(watch);
    watch_.onChange([this](const QList<Conversation>& list) { setConversations(list); });
    if (const QList<Conversation>* latest = watch_.latest())
        setConversations(*latest);
}

int ConversationListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(conversations_.size());
}

QVariant ConversationListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Conversation& c = conversations_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return c.displayName;
    case IdRole:
        return c.id;
    case AvatarRole:
        return c.avatar;
    case LastContentRole:
        return c.lastContent;
    case LastSendTimeRole:
        return c.lastSendTime;
    case LastTypeRole:
        return c.lastType;
    case IsGroupRole:
        return c.isGroup;
    case UnreadRole:
        return c.unread;
    case IsAtRole:
        return c.isAt;
    case IsTopRole:
        return c.isTop;
    case IsNoticeRole:
        return c.isNotice;
    case RoleRole:
        return c.role;
    case IsOnlineRole:
        return c.isOnline;
    case DraftRole:
        return c.draft;
    default:
        return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const
{
    return {
        {IdRole, "conversationId"},
        {DisplayNameRole, "displayName"},
        {AvatarRole, "avatar"},
        {LastContentRole, "lastContent"},
        {LastSendTimeRole, "lastSendTime"},
        {LastTypeRole, "lastType"},
        {IsGroupRole, "isGroup"},
        {UnreadRole, "unread"},
        {IsAtRole, "isAt"},
        {IsTopRole, "isTop"},
        {IsNoticeRole, "isNotice"},
        {RoleRole, "role"},
        {IsOnlineRole, "isOnline"},
        {DraftRole, "draft"},
    };
}

} // namespace tessaro
