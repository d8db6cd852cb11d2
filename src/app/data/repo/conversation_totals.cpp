#include "data/repo/conversation_totals.h"

#include "data/repo/conversation_list_model.h"

namespace tessaro {

ConversationTotals::ConversationTotals(ConversationListModel& list, QObject* parent)
    : QObject(parent), list_(list), totals_(ConversationRules::totals(list.conversations()))
{
    connect(&list_, &ConversationListModel::conversationsChanged, this,
            &ConversationTotals::recompute);
}

void ConversationTotals::recompute()
{
    Totals next = ConversationRules::totals(list_.conversations());
    if (next == totals_)
        return;
    totals_ = std::move(next);
    emit totalsChanged();
}

} // namespace tessaro
