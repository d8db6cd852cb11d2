#include "features/chat/chat_row_reuse.h"

namespace tessaro {

void ChatRowReuse::begin(const Basis& basis, const QList<ChatRow>& previous)
{
    index_.clear();
    const bool same = hasBuilt_ && basis == built_;
    built_ = basis;
    hasBuilt_ = true;
    if (!same)
        return;
    index_.reserve(previous.size());
    for (const ChatRow& row : previous) {
        if (!row.divider && row.kind == BubbleKind::Text)
            index_.insert(row.key, &row);
    }
}

const ChatRow* ChatRowReuse::find(const QString& key, const Message& message) const
{
    const auto found = index_.constFind(key);
    if (found == index_.constEnd() || !((*found)->message == message))
        return nullptr;
    return *found;
}

} // namespace tessaro
