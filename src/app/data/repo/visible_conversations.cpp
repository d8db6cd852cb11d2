#include "data/repo/visible_conversations.h"

#include "core/store/hidden_conversations_notifier.h"

namespace tessaro {

VisibleConversations::VisibleConversations(ConversationListModel& all,
                                           HiddenConversationsNotifier& hidden, QObject* parent)
    : ConversationListModel(parent), all_(all), hidden_(hidden)
{
    connect(&all_, &ConversationListModel::conversationsChanged, this,
            &VisibleConversations::recompute);
    connect(&hidden_, &HiddenConversationsNotifier::itemsChanged, this,
            &VisibleConversations::recompute);
    connect(&all_, &ConversationListModel::loadStateChanged, this,
            [this] { setLoadState(all_.loaded(), all_.failure()); });
    recompute();
    setLoadState(all_.loaded(), all_.failure());
}

void VisibleConversations::recompute()
{
    QList<Conversation> visible;
    visible.reserve(all_.conversations().size());
    for (const Conversation& conversation : all_.conversations()) {
        if (!hidden_.contains(conversation.id))
            visible.append(conversation);
    }
    applyConversations(visible);
}

} // namespace tessaro
