/*
 * Shows the conversations of a store watch as rows that change in place. A delivery only sets a
 * flag; applyDelivered then takes the watch's latest list, at the next tick or at once without
 * ticks, and setConversations applies the rows before it ends the loading state. During
 * conversationsChanged listeners can read which rows were touched.
 */
#include "data/repo/conversation_list_model.h"

#include "core/util/frame_ticks.h"


namespace tessaro {

ConversationListModel::ConversationListModel(QObject* parent)
    : RowDiffListModel<Conversation>(parent)
{}

void ConversationListModel::setConversations(const QList<Conversation>& conversations)
{
    // Rows go first, so whoever hears loadStateChanged finds the new list in place. The second
    // call also clears the text of an earlier failure.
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
    // The same list again (the watch's rows unchanged) touches nothing and
    // tells no one.
    QList<Touched> touched;
    const bool reset = !applyRows(
        conversations_, conversations, [](const Conversation& c) { return c.id; },
        [&touched](const std::optional<Conversation>& before,
                   const std::optional<Conversation>& after) { touched.append({before, after}); });
    if (!reset && touched.isEmpty())
        return;
    // Both are set before the reset and the signal, because listeners ask for them while they are
    // being told.
    touched_ = std::move(touched);
    wasReset_ = reset;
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

void ConversationListModel::follow(SqlWatch<QList<Conversation>> watch, FrameTicks* ticks)
{
    watch_ = std::move(watch);
    ticks_ = ticks;
    // Forgets a delivery of the watch followed before, which says nothing about the new one.
    delivered_ = false;
    watch_.onChange([this](const QList<Conversation>&) {
        delivered_ = true;
        if (!ticks_) {
            applyDelivered();
            return;
        }
        // If three lists come before the tick, the first asks for it, the other two stop here, and
        // the tick shows the third through latest().
        if (tickAsked_)
            return;
        tickAsked_ = true;
        ticks_->atNextTick(this, [this] {
            // Cleared before applying, so that a delivery arriving during the update can ask for a
            // tick of its own.
            tickAsked_ = false;
            applyDelivered();
        });
    });
    if (SqlWatchReceiver* receiver = watch_.notifier()) {
        // The rows of the last good read stay; the screens say the read
        // failed. A list that came before the failure is shown first, as
        // it would have been without the wait for the tick.
        connect(receiver, &SqlWatchReceiver::failed, this, [this](const QString& message) {
            applyDelivered();
            // loaded_ is passed on unchanged: when the very first read fails, the list stays in
            // loading with an error text rather than looking loaded and empty.
            setLoadState(loaded_, message);
        });
    }
    // Applied directly even when there are ticks, so rows the watch already has are there from the
    // start.
    if (const QList<Conversation>* latest = watch_.latest())
        setConversations(*latest);
}

void ConversationListModel::applyDelivered()
{
    // A failure may have applied the waiting list before its tick fires; the tick then finds the
    // flag down and does nothing.
    if (!delivered_)
        return;
    delivered_ = false;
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
