/*
 * Compares two deliveries of a message list by local id. The old list becomes a map from id to
 * position; the new list is then walked once, which sorts out what is inserted, updated or
 * unchanged, and the old positions not met on that walk are the removed ones.
 */
#include "data/model/message_list_change.h"

#include <QHash>
#include <QSet>

namespace tessaro {

MessageListChange diffMessageLists(const QList<Message>& before, const QList<Message>& after)
{
    MessageListChange change;
    const auto reload = [] {
        MessageListChange whole;
        whole.reload = true;
        return whole;
    };

    QHash<qint64, int> at;
    at.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const std::optional<qint64>& id = before.at(i).localId;
        if (!id || at.contains(*id))
            return reload();
        at.insert(*id, int(i));
    }

    QList<bool> kept(before.size(), false);
    QSet<qint64> seen;
    seen.reserve(after.size());
    // Old positions of the kept messages must rise along the new list. With old ids 1, 2, 3, a new
    // list 2, 3, 4 gives removed 0 and inserted 2, while 2, 1 meets position 0 after position 1
    // and reloads.
    int lastKept = -1;
    for (qsizetype j = 0; j < after.size(); ++j) {
        const Message& message = after.at(j);
        if (!message.localId || seen.contains(*message.localId))
            return reload();
        seen.insert(*message.localId);
        const auto found = at.constFind(*message.localId);
        if (found == at.cend()) {
            change.inserted.append(int(j));
            continue;
        }
        // A kept message before one kept earlier: the order changed.
        if (*found < lastKept)
            return reload();
        lastKept = *found;
        kept[*found] = true;
        if (!(before.at(*found) == message))
            change.updated.append(int(j));
    }
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (!kept.at(i))
            change.removed.append(int(i));
    }
    return change;
}

} // namespace tessaro
