#include "data/repo/conversation_totals.h"

#include "data/repo/conversation_list_model.h"

#include <algorithm>

namespace tessaro {

ConversationTotals::ConversationTotals(ConversationListModel& list, QObject* parent)
    : QObject(parent), list_(list), totals_(ConversationRules::totals(list.conversations()))
{
    connect(&list_, &ConversationListModel::conversationsChanged, this,
            &ConversationTotals::recompute);
}

namespace {

// Whether a row counts in any figure: a change that touches only rows that
// count in none before and after leaves the figures as they are.
bool counts(const std::optional<Conversation>& c)
{
    return c && (c->unread != 0 || c->isAt != 0);
}

} // namespace

void ConversationTotals::recompute()
{
    if (!list_.lastChangeWasReset()) {
        const auto& touched = list_.lastTouched();
        if (std::none_of(touched.cbegin(), touched.cend(),
                         [](const ConversationListModel::Touched& t) {
                             return counts(t.before) || counts(t.after);
                         }))
            return;
    }
    Totals next = ConversationRules::totals(list_.conversations());
    if (next == totals_)
        return;
    totals_ = std::move(next);
    emit totalsChanged();
}

} // namespace tessaro
