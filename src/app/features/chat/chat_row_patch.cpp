#include "features/chat/chat_row_patch.h"

#include <algorithm>

namespace tessaro {

namespace {

// Whether two messages are the same stored message (what a row's key is
// made of).
bool sameMessage(const Message& a, const Message& b)
{
    return a.localId == b.localId && a.serverId == b.serverId && a.clientId == b.clientId &&
           a.msgId == b.msgId;
}

// Positions ascending, each in [0, size).
bool ascendingIn(const QList<int>& positions, qsizetype size)
{
    for (qsizetype i = 0; i < positions.size(); ++i)
        if (positions.at(i) < 0 || positions.at(i) >= size ||
            (i > 0 && positions.at(i) <= positions.at(i - 1)))
            return false;
    return true;
}

bool holds(const QList<int>& ascending, qsizetype value)
{
    return std::binary_search(ascending.cbegin(), ascending.cend(), int(value));
}

qsizetype countBelow(const QList<int>& ascending, qsizetype value)
{
    return std::lower_bound(ascending.cbegin(), ascending.cend(), int(value)) - ascending.cbegin();
}

} // namespace

std::optional<QList<ChatRowSplice>>
patchChatRows(const QList<ChatRow>& rows, const QList<Message>& before, bool olderBefore,
              const QList<Message>& after, bool olderAfter, const MessageListChange& change,
              const Translate& translate, const Clock& clock, const ChatRowMaker& make)
{
    if (change.reload)
        return std::nullopt;
    const qsizetype oldCount = before.size();
    const qsizetype newCount = after.size();
    if (oldCount - change.removed.size() != newCount - change.inserted.size())
        return std::nullopt;

    // Every row is before's: the message's row, then the divider above it
    // when it has one, newest first.
    int at = 0;
    for (qsizetype i = oldCount - 1; i >= 0; --i) {
        if (at >= rows.size())
            return std::nullopt;
        const ChatRow& row = rows.at(at++);
        if (row.divider || !sameMessage(row.message, before.at(i)))
            return std::nullopt;
        const bool divider = at < rows.size() && rows.at(at).divider;
        if (divider != chatDividerShown(before, i, olderBefore))
            return std::nullopt;
        if (divider)
            ++at;
    }
    if (at != rows.size())
        return std::nullopt;

    // The change leads from before to after: what stayed is the same
    // messages in the same order.
    qsizetype inserted = 0;
    qsizetype removed = 0;
    int k = 0;
    for (qsizetype j = 0; j < newCount; ++j) {
        if (inserted < change.inserted.size() && change.inserted.at(inserted) == j) {
            ++inserted;
            continue;
        }
        while (removed < change.removed.size() && change.removed.at(removed) == k) {
            ++removed;
            ++k;
        }
        if (k >= oldCount || !sameMessage(before.at(k), after.at(j)))
            return std::nullopt;
        ++k;
    }
    if (inserted != change.inserted.size())
        return std::nullopt;

    return patchChatRowsByChange(rows, olderBefore, after, olderAfter, change, translate, clock,
                                 make);
}

std::optional<QList<ChatRowSplice>>
patchChatRowsByChange(const QList<ChatRow>& rows, bool olderBefore, const QList<Message>& after,
                      bool olderAfter, const MessageListChange& change, const Translate& translate,
                      const Clock& clock, const ChatRowMaker& make)
{
    if (change.reload)
        return std::nullopt;
    const QList<int>& removed = change.removed;
    const QList<int>& inserted = change.inserted;
    const qsizetype newCount = after.size();
    const qsizetype oldCount = newCount - inserted.size() + removed.size();
    if (oldCount < 0 || !ascendingIn(removed, oldCount) || !ascendingIn(inserted, newCount) ||
        !ascendingIn(change.updated, newCount) || (oldCount == 0 && !rows.isEmpty()))
        return std::nullopt;
    const auto isInserted = [&inserted](qsizetype j) { return holds(inserted, j); };
    const auto isUpdated = [&change](qsizetype j) { return holds(change.updated, j); };
    for (int j : change.updated)
        if (isInserted(j))
            return std::nullopt;
    // The new place of a message that stayed, and the old place of one
    // that was there: its rank among those that stayed, past the others.
    const auto newOf = [&](qsizetype i) {
        qsizetype j = i - countBelow(removed, i);
        for (int in : inserted) {
            if (in > j)
                break;
            ++j;
        }
        return j;
    };
    const auto oldOf = [&](qsizetype j) {
        qsizetype i = j - countBelow(inserted, j);
        for (int out : removed) {
            if (out > i)
                break;
            ++i;
        }
        return i;
    };
    // A message's rows stay when it and the message before it are the ones
    // they were built from, unchanged.
    const auto kept = [&](qsizetype j) {
        if (isInserted(j) || isUpdated(j))
            return false;
        const qsizetype i = oldOf(j);
        if (j == 0)
            return i == 0 && olderAfter == olderBefore;
        return i > 0 && !isInserted(j - 1) && !isUpdated(j - 1) && oldOf(j - 1) == i - 1;
    };

    // The messages whose rows are made again: the changed ones, those right
    // after them and after a removal, and the oldest when the end moved.
    QList<qsizetype> dirty{0};
    for (const QList<int>* list : {&inserted, &change.updated})
        for (int j : *list)
            dirty << j << j + 1;
    for (int out : removed) {
        qsizetype next = out + 1;
        while (holds(removed, next))
            ++next;
        if (next < oldCount)
            dirty << newOf(next);
    }
    std::sort(dirty.begin(), dirty.end());
    dirty.erase(std::unique(dirty.begin(), dirty.end()), dirty.end());
    // Their old places, with the removed messages': what the splices take out.
    QList<qsizetype> taken(removed.cbegin(), removed.cend());
    for (qsizetype j : std::as_const(dirty))
        if (j < newCount && !kept(j) && !isInserted(j))
            taken.append(oldOf(j));
    std::sort(taken.begin(), taken.end());
    taken.erase(std::unique(taken.begin(), taken.end()), taken.end());

    // Where an old message's row is, counted from the nearer end of the
    // rows (a message's row, then the divider above it when it has one).
    const auto rowOf = [&rows, oldCount](qsizetype i) -> qsizetype {
        qsizetype at = 0;
        if (i < oldCount / 2) {
            at = rows.size();
            for (qsizetype m = 0; m <= i; ++m) {
                if (--at >= 0 && rows.at(at).divider)
                    --at;
                if (at < 0)
                    return -1;
            }
        } else {
            for (qsizetype m = oldCount - 1; m > i; --m) {
                if (at >= rows.size() || rows.at(at).divider)
                    return -1;
                at += (at + 1 < rows.size() && rows.at(at + 1).divider) ? 2 : 1;
            }
        }
        return at < rows.size() && !rows.at(at).divider ? at : -1;
    };
    const auto rowsEnd = [&rows](qsizetype row) {
        return row + ((row + 1 < rows.size() && rows.at(row + 1).divider) ? 2 : 1);
    };

    // Regions between messages whose rows stay, newest first: the old
    // messages [a, b] (none: b < a) give way to the new ones between lo
    // and hi.
    struct Region {
        qsizetype a, b, lo, hi;
    };
    QList<Region> regions;
    for (qsizetype k = taken.size() - 1; k >= 0;) {
        const qsizetype b = taken.at(k);
        while (k > 0 && taken.at(k - 1) == taken.at(k) - 1)
            --k;
        const qsizetype a = taken.at(k--);
        regions.append({a, b, a > 0 ? newOf(a - 1) : -1, b + 1 < oldCount ? newOf(b + 1) : newCount});
    }
    if (oldCount == 0 || taken.isEmpty() || taken.last() != oldCount - 1) {
        const qsizetype lo = oldCount > 0 ? newOf(oldCount - 1) : -1;
        if (newCount - lo > 1)
            regions.prepend({oldCount, oldCount - 1, lo, newCount});
    }

    QList<ChatRowSplice> splices;
    int shift = 0;
    for (const Region& region : std::as_const(regions)) {
        ChatRowSplice splice;
        if (region.b >= region.a) {
            const qsizetype first = rowOf(region.b);
            const qsizetype last = region.a == region.b ? first : rowOf(region.a);
            if (first < 0 || last < 0)
                return std::nullopt;
            splice.first = int(first) + shift;
            splice.removed = int(rowsEnd(last) - first);
        } else if (region.b >= 0) {
            // Only new messages, above the newest that stayed.
            const qsizetype below = rowOf(region.b);
            if (below < 0 || rows.at(below).key != ChatItemsModel::keyOf(after.at(region.lo)))
                return std::nullopt;
            splice.first = shift;
        }
        for (qsizetype j = region.hi - 1; j > region.lo; --j) {
            const Message& message = after.at(j);
            const QString key = ChatItemsModel::keyOf(message);
            splice.inserted.append(make(ChatMessageItem{message}, key));
            if (std::optional<ChatTimeItem> divider =
                    chatDividerOf(after, j, olderAfter, translate, clock))
                splice.inserted.append(make(*divider, key));
        }
        if (splice.removed == 0 && splice.inserted.isEmpty())
            continue;
        shift += int(splice.inserted.size()) - splice.removed;
        splices.append(std::move(splice));
    }
    return splices;
}

} // namespace tessaro
