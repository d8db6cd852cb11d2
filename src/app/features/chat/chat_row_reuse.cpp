/*
 * Carries text rows over from one build of the chat's rows to the next. build() has begin() index
 * the previous rows by key, copies the row find() returns for an equal message, and passes
 * everything else to make. The index points into previous, so that list must stay as it is until
 * end() empties the index.
 */
#include "features/chat/chat_row_reuse.h"

namespace tessaro {

void ChatRowReuse::begin(const Basis& basis, const QList<ChatRow>& previous)
{
    index_.clear();
    // On the first build hasBuilt_ is false, so nothing is offered even when basis equals a
    // default Basis.
    const bool same = hasBuilt_ && basis == built_;
    built_ = basis;
    hasBuilt_ = true;
    if (!same)
        return;
    index_.reserve(previous.size());
    for (const ChatRow& row : previous) {
        // A divider carries the key of the message below it, so indexing both would let one
        // replace the other.
        if (!row.divider && row.kind == BubbleKind::Text)
            index_.insert(row.key, &row);
    }
}

const ChatRow* ChatRowReuse::find(const QString& key, const Message& message) const
{
    const auto found = index_.constFind(key);
    // The key alone is not enough: a message edited under the same key compares unequal and is
    // made again.
    if (found == index_.constEnd() || !((*found)->message == message))
        return nullptr;
    return *found;
}

QList<ChatRow> ChatRowReuse::build(const QList<ChatItem>& items, const Basis& basis,
                                   const QList<ChatRow>& previous,
                                   const std::function<ChatRow(const ChatItem&, const QString&)>& make,
                                   const std::function<bool(const Message&)>& hasMenu)
{
    begin(basis, previous);
    QList<ChatRow> rows;
    rows.reserve(items.size());
    QString lastMessageKey;
    for (const ChatItem& item : items) {
        if (const auto* message = std::get_if<ChatMessageItem>(&item)) {
            lastMessageKey = ChatItemsModel::keyOf(message->message);
            if (const ChatRow* earlier = find(lastMessageKey, message->message)) {
                rows.append(*earlier);
                rows.last().hasMenu = hasMenu(message->message);
                continue;
            }
        }
        // A divider follows its message in items, so lastMessageKey is already the key it belongs
        // to.
        rows.append(make(item, lastMessageKey));
    }
    end();
    return rows;
}

} // namespace tessaro
