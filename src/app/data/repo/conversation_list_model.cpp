#include "data/repo/conversation_list_model.h"


namespace tessaro {

ConversationListModel::ConversationListModel(QObject* parent)
    : RowDiffListModel<Conversation>(parent)
{}

void ConversationListModel::setConversations(const QList<Conversation>& conversations)
{
    applyConversations(conversations);
    setLoadState(true, QString());
}

void ConversationListModel::setLoadState(bool loaded, const QString& failure)
{
    if (loaded == loaded_ && failure == failure_)
        return;
    loaded_ = loaded;
    failure_ = failure;
    emit loadStateChanged();
}

void ConversationListModel::applyConversations(const QList<Conversation>& conversations)
{
    if (conversations == conversations_)
        return;
    touched_.clear();
    wasReset_ = !applyRows(
        conversations_, conversations, [](const Conversation& c) { return c.id; },
        [this](const std::optional<Conversation>& before, const std::optional<Conversation>& after) {
            touched_.append({before, after});
        });
    if (wasReset_) {
        beginResetModel();
        conversations_ = conversations;
        endResetModel();
    }
    emit conversationsChanged();
    // Let go once told: the first list of thousands touches every row, two
    // copies of each, and nothing reads them after the change.
    touched_ = {};
}

void ConversationListModel::follow(SqlWatch<QList<Conversation>> watch)
{
    watch_ = std::move(watch);
    watch_.onChange([this](const QList<Conversation>& list) { setConversations(list); });
    if (SqlWatchReceiver* receiver = watch_.notifier()) {
        // The rows of the last good read stay; the screens say the read failed.
        connect(receiver, &SqlWatchReceiver::failed, this,
                [this](const QString& message) { setLoadState(loaded_, message); });
    }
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
    return roleData(conversations_.at(index.row()), role);
}

QVariant ConversationListModel::roleData(const Conversation& c, int role)
{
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
    return roleNamesOf();
}

QHash<int, QByteArray> ConversationListModel::roleNamesOf()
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
