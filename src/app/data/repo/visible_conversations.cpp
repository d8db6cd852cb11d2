/*
 * Filters one conversation list by a set of hidden ids. A change of either source rebuilds the
 * whole result, while the load state is passed on from the full list unchanged.
 */
#include "data/repo/visible_conversations.h"

#include "core/store/hidden_conversations_notifier.h"

#include <QSet>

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
    // The signals only tell of later changes, so the rows and load state both sources hold now are
    // taken over here.
    recompute();
    setLoadState(all_.loaded(), all_.failure());
}

void VisibleConversations::recompute()
{
    const QStringList& hiddenIds = hidden_.items();
    if (hiddenIds.isEmpty()) {
        // Nothing hidden: the same rows, shared rather than copied.
        applyConversations(all_.conversations());
        return;
    }
    // A set keeps the lookup per row cheap. The order of the full list stays: rows a, b, c with b
    // hidden give a, c.
    const QSet<QString> hidden(hiddenIds.cbegin(), hiddenIds.cend());
    QList<Conversation> visible;
    visible.reserve(all_.conversations().size());
    for (const Conversation& conversation : all_.conversations()) {
        if (!hidden.contains(conversation.id))
            visible.append(conversation);
    }
    applyConversations(visible);
}

} // namespace tessaro
