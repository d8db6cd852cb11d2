/*
 * Merges a list of messages into the stored rows, deciding for each one whether it updates a row,
 * becomes a new one or is skipped. run() first has load() read the rows the list can meet into
 * rows_ and its indexes, then resolves each message through findExisting() and, failing that,
 * claim(). Every write is mirrored in memory by remember(), preceded by forget() when a row is
 * replaced, so rows_ and the indexes must change together. The free functions at the top hold the
 * rules for claiming an optimistic row.
 */
#include "data/db/message_upsert.h"

#include "data/db/message_dao.h"
#include "data/db/message_rows.h"
#include "data/db/message_statements.h"
#include "data/db/sql_connection.h"
#include "data/db/sql_helpers.h"

#include <limits>

namespace tessaro {
namespace {

bool isUnconfirmed(const Message& row)
{
    // A row still in the going status counts even if it has an id; any other status counts only
    // while both ids are missing.
    return row.status == Message::statusGoing || (!row.serverId && !row.msgId);
}

template <typename Key>
std::optional<qint64> lowest(const QMultiHash<Key, qint64>& index, const Key& key)
{
    // Several rows may share a server or client id; the lookup takes one, and
    // always the same one.
    std::optional<qint64> found;
    // Equal keys are adjacent in a QMultiHash, but the order of their values depends on insertion,
    // so the whole run is compared to get a stable answer.
    for (auto it = index.constFind(key); it != index.cend() && it.key() == key; ++it)
        if (!found || it.value() < *found)
            found = it.value();
    return found;
}

} // namespace

bool withinClaimWindow(qint64 a, qint64 b)
{
    // The difference of two 64-bit values fits an unsigned one exactly.
    const quint64 distance = a >= b ? quint64(a) - quint64(b) : quint64(b) - quint64(a);
    return distance <= quint64(kClaimWindowMs);
}

QPair<qint64, qint64> claimWindowAround(qint64 t)
{
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    constexpr qint64 maximum = std::numeric_limits<qint64>::max();
    // The bounds are compared before adding or subtracting, since signed overflow is undefined. A
    // t of 1000000 gives 880000 to 1120000, while a t of minimum + 5 keeps minimum as its lower
    // end.
    return {t < minimum + kClaimWindowMs ? minimum : t - kClaimWindowMs,
            t > maximum - kClaimWindowMs ? maximum : t + kClaimWindowMs};
}

bool isClaimableBy(const Message& row, const Message& echo)
{
    // Two empty sender ids would compare equal, so an echo without a sender is turned away first.
    return !echo.fromUserId.isEmpty() && row.conversationId == echo.conversationId &&
           row.fromUserId == echo.fromUserId && row.type == echo.type &&
           row.content == echo.content && isUnconfirmed(row) &&
           withinClaimWindow(row.sendTime, echo.sendTime);
}

void MessageUpsert::remember(const Message& stored)
{
    // The local id must be set here: it is dereferenced unchecked and is the value every index
    // points to.
    const qint64 id = *stored.localId;
    rows_.insert(id, stored);
    // The multi-hashes add an entry on each insert, even for a pair they already hold, so a row
    // must be forgotten before it is remembered again.
    if (stored.serverId)
        byServerId_.insert({stored.conversationId, *stored.serverId}, id);
    if (stored.clientId)
        byClientId_.insert({stored.conversationId, *stored.clientId}, id);
    if (stored.msgId)
        byMsgId_.insert(*stored.msgId, id);
    if (isUnconfirmed(stored))
        unconfirmed_.insert(stored.conversationId, id);
}

void MessageUpsert::forget(qint64 localId)
{
    const auto it = rows_.constFind(localId);
    if (it == rows_.cend())
        return;
    // The index keys come from the old copy, not from the new values. It is a reference into
    // rows_, which is why the row itself is erased last.
    const Message& stored = *it;
    if (stored.serverId)
        byServerId_.remove({stored.conversationId, *stored.serverId}, localId);
    if (stored.clientId)
        byClientId_.remove({stored.conversationId, *stored.clientId}, localId);
    if (stored.msgId)
        byMsgId_.remove(*stored.msgId);
    // Removing a pair that is not there does nothing, so the row's status need not be checked.
    unconfirmed_.remove(stored.conversationId, localId);
    rows_.erase(it);
}

void MessageUpsert::load(const QList<Message>& messages)
{
    // Most messages of a list end up in these: grow them once.
    rows_.reserve(messages.size());
    byServerId_.reserve(messages.size());
    byMsgId_.reserve(messages.size());
    struct Wanted {
        QList<qint64> serverIds;
        QStringList clientIds;
        // The send times and senders of the messages that may claim a row.
        std::optional<QPair<qint64, qint64>> claimTimes;
        QStringList senders;
    };
    QHash<QString, Wanted> byConversation;
    // An id given twice finds its row twice, which take() keeps once.
    QStringList msgIds;
    msgIds.reserve(messages.size());
    for (const Message& m : messages) {
        Wanted& wanted = byConversation[m.conversationId];
        if (m.serverId)
            wanted.serverIds.append(*m.serverId);
        if (m.clientId && !m.clientId->isEmpty())
            wanted.clientIds.append(*m.clientId);
        if (m.msgId && !m.msgId->isEmpty())
            msgIds.append(*m.msgId);
        // claim() refuses a message without a sender, so such a message does not widen the range
        // of times to read.
        if (!m.fromUserId.isEmpty()) {
            if (!wanted.senders.contains(m.fromUserId))
                wanted.senders.append(m.fromUserId);
            auto& times = wanted.claimTimes;
            // One range spans all the claiming messages: send times 500000 and 900000 read from
            // 380000 to 1020000. That can bring in rows too far from any single message, which
            // isClaimableBy() rules out later.
            times = times ? QPair<qint64, qint64>{std::min(times->first, m.sendTime),
                                                  std::max(times->second, m.sendTime)}
                          : QPair<qint64, qint64>{m.sendTime, m.sendTime};
        }
    }
    const auto take = [this](const SqlRows& rows) {
        for (const SqlRow& row : rows) {
            const Message stored = messageFromRow(DbMessage::fromRow(row));
            // One row can come back from several of the selects; remembering it twice would leave
            // duplicate index entries.
            if (!rows_.contains(*stored.localId))
                remember(stored);
        }
    };
    // Separate statements: SQLite reads each of them in one quick pass, while
    // an OR of them costs far more per row.
    for (auto it = byConversation.cbegin(); it != byConversation.cend(); ++it) {
        if (!it->serverIds.isEmpty())
            take(connection_.select(message_sql::byServerIds,
                                    {it.key(), jsonIdList(it->serverIds)}));
        if (!it->clientIds.isEmpty())
            take(connection_.select(message_sql::byClientIds,
                                    {it.key(), jsonIdList(it->clientIds)}));
        if (it->claimTimes)
            take(connection_.select(message_sql::unconfirmedBetween,
                                    {it.key(), claimWindowAround(it->claimTimes->first).first,
                                     claimWindowAround(it->claimTimes->second).second,
                                     jsonIdList(it->senders)}));
    }
    // Not limited to a conversation: a msg id is unique over the table, so a holder elsewhere must
    // be known for heldByOther() to see it.
    if (!msgIds.isEmpty())
        take(connection_.select(message_sql::byMsgIds, {jsonIdList(msgIds)}));
}

std::optional<qint64> MessageUpsert::findExisting(const Message& message) const
{
    const QString& conversation = message.conversationId;
    if (message.serverId)
        if (auto hit = lowest(byServerId_, ServerKey{conversation, *message.serverId}))
            return hit;
    if (message.msgId && !message.msgId->isEmpty()) {
        const auto holder = byMsgId_.constFind(*message.msgId);
        // A holder in another conversation is no match. The search goes on with the client id, and
        // run() checks the conflict afterwards.
        if (holder != byMsgId_.cend() && rows_.value(*holder).conversationId == conversation)
            return *holder;
    }
    if (message.clientId && !message.clientId->isEmpty())
        if (auto hit = lowest(byClientId_, ClientKey{conversation, *message.clientId}))
            return hit;
    return std::nullopt;
}

std::optional<qint64> MessageUpsert::claim(const Message& message) const
{
    if (message.fromUserId.isEmpty())
        return std::nullopt;
    // The oldest, in the conversation's order: when the same text went out
    // twice, the first echo belongs to the first row.
    const Message* best = nullptr;
    for (auto it = unconfirmed_.constFind(message.conversationId);
         it != unconfirmed_.cend() && it.key() == message.conversationId; ++it) {
        // The id is surely in rows_, as remember() and forget() keep both in step. The reference
        // points into the hash, so best stays valid through the loop; a copy from value() would
        // not.
        const Message& row = rows_.find(it.value()).value();
        if (!isClaimableBy(row, message))
            continue;
        if (!best || MessageCursor::of(row) < MessageCursor::of(*best))
            best = &row;
    }
    return best ? best->localId : std::nullopt;
}

bool MessageUpsert::heldByOther(const std::optional<QString>& msgId,
                                std::optional<qint64> self) const
{
    if (!msgId || msgId->isEmpty())
        return false;
    // Without a self, as for a message about to be inserted, any holder counts as another row.
    const auto holder = byMsgId_.constFind(*msgId);
    return holder != byMsgId_.cend() && (!self || *holder != *self);
}

MessageUpsertResult MessageUpsert::run(const QList<Message>& messages)
{
    load(messages);
    MessageUpsertResult result;
    for (const Message& message : messages) {
        std::optional<qint64> target = findExisting(message);
        if (!target)
            target = claim(message);

        if (!target) {
            // A holder in the same conversation would have been found by findExisting(), so one
            // met here belongs to another conversation.
            if (heldByOther(message.msgId, std::nullopt)) {
                result.skipped.append(message);
                continue;
            }
            DbMessagesCompanion row = messageToCompanion(message);
            // A message that matches no row has no row: a local id it still
            // carries is stale and could name another message's row.
            row.localId = Value<qint64>::absent();
            const qint64 localId = connection_.insert(row);
            Message stored = messageAsStored(message, localId);
            // Remembered before the next message is handled, so a repeat later in the list updates
            // this row instead of inserting a second one.
            remember(stored);
            result.added.append(std::move(stored));
            continue;
        }

        const Message current = rows_.value(*target);
        const Message merged = current.overlayWith(message);
        // For example, the server id leads to row 7 while the merged msg id is held by row 9:
        // writing it would give two rows one msg id, so both are left as they are.
        if (heldByOther(merged.msgId, target)) {
            result.skipped.append(message);
            continue;
        }
        DbMessagesCompanion row = messageToCompanion(merged);
        row.localId = Value<qint64>::absent(); // the row keeps its id
        // The local id is cleared on both sides, so the comparison below sees only differences in
        // the other columns.
        DbMessagesCompanion before = messageToCompanion(current);
        before.localId = Value<qint64>::absent();
        if (row == before)
            continue; // the same copy again: nothing to write
        connection_.update(row, QStringLiteral("local_id"), *target);
        // The old keys go before the new ones are added. A claimed row that is now confirmed thus
        // leaves unconfirmed_, and a second echo of the same text goes to the next row.
        forget(*target);
        remember(messageAsStored(merged, *target));
    }
    return result;
}

} // namespace tessaro
