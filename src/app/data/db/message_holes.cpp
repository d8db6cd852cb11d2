/*
 * Keeps one row for each known gap in a conversation's stored history, keyed by the conversation
 * and the server id of the message below the gap. A pass first calls expect to leave a pending
 * row; afterPage then moves the row's newer edge back page by page, or deletes the row through
 * close, while afterNewer gives a pending row its edge from a message stored alone. The readers
 * turn rows into MessageHole through holeOfRow. The methods share no state but the table, so they
 * rely on the caller to run them in the right order and transaction.
 */
#include "data/db/message_holes.h"

#include "data/db/message_rows.h"
#include "data/db/sql_connection.h"

#include <utility>

namespace tessaro {

namespace {

// The pending test needs its own branch: pendingSendTime is the lowest qint64, so the comparison
// alone would never replace it. With (500, 40) stored, an edge at (500, 38) is written and one at
// (600, 45) changes nothing.
const QString& holeUpsertSql()
{
    // An edge only moves back: a page that reaches less far than one stored
    // before it (a catch-up's page next to the chat's own fill) keeps the
    // farther one. A pending hole takes the first edge it is given.
    static const QString sql = QStringLiteral(
        "INSERT INTO db_message_holes (conversation_id, older_server_id, newer_send_time, "
        "newer_server_id, newer_last_id) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT (conversation_id, older_server_id) DO UPDATE SET "
        "newer_send_time = excluded.newer_send_time, newer_server_id = excluded.newer_server_id, "
        "newer_last_id = excluded.newer_last_id "
        "WHERE newer_send_time = ?6 OR (newer_send_time, newer_server_id) > "
        "(excluded.newer_send_time, excluded.newer_server_id)");
    return sql;
}

// Columns are read by name, so SELECT * works whatever their order. A pending row carries
// pendingSendTime over, and pending() is then true.
MessageHole holeOfRow(const SqlRow& row)
{
    MessageHole hole;
    hole.conversationId = row.text(QStringLiteral("conversation_id"));
    hole.olderServerId = row.int64(QStringLiteral("older_server_id"));
    hole.newerSendTime = row.int64(QStringLiteral("newer_send_time"));
    hole.newerServerId = row.int64(QStringLiteral("newer_server_id"));
    hole.newerLastId = row.text(QStringLiteral("newer_last_id"));
    return hole;
}

} // namespace

// The primary key is what both the upsert and the INSERT OR IGNORE in expect conflict on; without
// it they would add duplicate holes.
const QString& MessageHoles::createSql()
{
    static const QString sql = QStringLiteral(
        "CREATE TABLE IF NOT EXISTS db_message_holes (conversation_id TEXT NOT NULL, "
        "older_server_id INTEGER NOT NULL, newer_send_time INTEGER NOT NULL, "
        "newer_server_id INTEGER NOT NULL, newer_last_id TEXT NOT NULL DEFAULT '', "
        "PRIMARY KEY (conversation_id, older_server_id)); "
        // The newest hole of a conversation, read with every list of its chat.
        "CREATE INDEX IF NOT EXISTS idx_message_holes_newer ON db_message_holes "
        "(conversation_id, newer_send_time, newer_server_id)");
    return sql;
}

// Takes pending holes along with those that have an edge.
const QString& MessageHoles::forgetConversationSql()
{
    static const QString sql =
        QStringLiteral("DELETE FROM db_message_holes WHERE conversation_id = ?");
    return sql;
}

const QString& MessageHoles::forgetAllSql()
{
    static const QString sql = QStringLiteral("DELETE FROM db_message_holes");
    return sql;
}

std::optional<MessageHole> MessageHoles::afterPage(SqlConnection& connection,
                                                   const QString& conversationId,
                                                   qint64 olderServerId,
                                                   const QList<Message>& page, bool full)
{
    // The page's oldest message in the server's order (what the next page is
    // asked below, and what tells whether the stored ones were reached) and
    // in the store's order (where the list may end, every message of the
    // page above it).
    const Message* serverOldest = nullptr;
    // The two can differ: with id 11 sent at 950 and id 12 at 900, the server's oldest is 11 and
    // the store's oldest is 12. Both skip messages without a server id and are set on the first
    // one that has it, so they are null together.
    const Message* storeOldest = nullptr;
    for (const Message& m : page) {
        if (!m.serverId)
            continue;
        if (!serverOldest || *m.serverId < *serverOldest->serverId)
            serverOldest = &m;
        if (!storeOldest || std::pair(m.sendTime, *m.serverId) <
                                std::pair(storeOldest->sendTime, *storeOldest->serverId))
            storeOldest = &m;
    }
    // With olderServerId 10, a full page whose lowest id is 11 keeps the hole open, and one that
    // goes down to 10 closes it. An empty page, or one with no server ids, closes it too.
    if (!full || !serverOldest || *serverOldest->serverId <= olderServerId) {
        close(connection, conversationId, olderServerId);
        return std::nullopt;
    }
    const QString lastId = lastIdOf(*serverOldest);
    // The edge comes from the store's oldest message but the id to ask by from the server's
    // oldest; taking both from one message could hide fetched rows or ask for the wrong page.
    connection.execute(holeUpsertSql(), {conversationId, olderServerId, storeOldest->sendTime,
                                         *storeOldest->serverId, lastId,
                                         MessageHole::pendingSendTime});
    // Read back because the upsert may have kept a farther edge than this page's, and the caller
    // must go on from the stored one.
    const std::optional<SqlRow> row = connection.selectOne(
        QStringLiteral("SELECT * FROM db_message_holes WHERE conversation_id = ? AND "
                       "older_server_id = ?"),
        {conversationId, olderServerId});
    return row ? std::optional<MessageHole>(holeOfRow(*row)) : std::nullopt;
}

// OR IGNORE leaves a hole that already has an edge untouched; overwriting it with a pending one
// would make nearest pass over it.
void MessageHoles::expect(SqlConnection& connection, const QString& conversationId,
                          qint64 olderServerId)
{
    connection.execute(
        QStringLiteral("INSERT OR IGNORE INTO db_message_holes (conversation_id, older_server_id, "
                       "newer_send_time, newer_server_id, newer_last_id) VALUES (?, ?, ?, 0, '')"),
        {conversationId, olderServerId, MessageHole::pendingSendTime});
}

// Matching on pendingSendTime makes the first message win, since the row no longer matches
// afterwards. With pending holes above 10 and 20, a message with id 15 fills only the one above
// 10.
void MessageHoles::afterNewer(SqlConnection& connection, const Message& stored)
{
    if (!stored.serverId)
        return;
    connection.execute(
        QStringLiteral("UPDATE db_message_holes SET newer_send_time = ?, newer_server_id = ?, "
                       "newer_last_id = ? WHERE conversation_id = ? AND newer_send_time = ? AND "
                       "older_server_id < ?"),
        {stored.sendTime, *stored.serverId, lastIdOf(stored), stored.conversationId,
         MessageHole::pendingSendTime, *stored.serverId});
}

// Deletes a pending hole as well as one with an edge, and does nothing when none is recorded.
void MessageHoles::close(SqlConnection& connection, const QString& conversationId,
                         qint64 olderServerId)
{
    connection.execute(QStringLiteral("DELETE FROM db_message_holes WHERE conversation_id = ? "
                                      "AND older_server_id = ?"),
                       {conversationId, olderServerId});
}

// The pending value is written into the text, so the conversation id is the only parameter to
// bind. The strict comparison drops pending holes.
const QString& MessageHoles::nearestSql()
{
    static const QString sql =
        QStringLiteral("SELECT * FROM db_message_holes WHERE conversation_id = ? AND "
                       "newer_send_time > ") +
        QString::number(MessageHole::pendingSendTime) +
        QStringLiteral(" ORDER BY newer_send_time DESC, newer_server_id DESC LIMIT 1");
    return sql;
}

// Relies on the order and limit of nearestSql; no rows means no hole with an edge.
std::optional<MessageHole> MessageHoles::firstOf(const SqlRows& rows)
{
    return rows.isEmpty() ? std::nullopt : std::optional<MessageHole>(holeOfRow(rows.first()));
}

std::optional<MessageHole> MessageHoles::nearest(SqlConnection& connection,
                                                 const QString& conversationId)
{
    return firstOf(connection.select(nearestSql(), {conversationId}));
}

// The comparison is strict, so the row at the given place is not returned: from (500, 40), a row
// at (500, 41) comes before one at (600, 39).
std::optional<Message> MessageHoles::storedAbove(SqlConnection& connection,
                                                 const QString& conversationId, qint64 sendTime,
                                                 qint64 serverId)
{
    // In the order of idx_messages_order (its expression spelt as there).
    static const QString sql = QStringLiteral(
        "SELECT * FROM db_messages WHERE conversation_id = ? AND server_id IS NOT NULL AND "
        "(send_time, ifnull(server_id, 9223372036854775807)) > (?, ?) ORDER BY send_time, "
        "ifnull(server_id, 9223372036854775807), local_id LIMIT 1");
    const std::optional<SqlRow> row =
        connection.selectOne(sql, {conversationId, sendTime, serverId});
    return row ? std::optional<Message>(messageFromRow(DbMessage::fromRow(*row))) : std::nullopt;
}

// Without a msg_id or a server id this yields "0"; afterPage and afterNewer pass only messages
// that have a server id.
QString MessageHoles::lastIdOf(const Message& message)
{
    return message.msgId && !message.msgId->isEmpty() ? *message.msgId
                                                      : QString::number(message.serverId.value_or(0));
}

// Includes pending holes, unlike nearest; their lowest send time puts them last.
QList<MessageHole> MessageHoles::of(SqlConnection& connection, const QString& conversationId)
{
    QList<MessageHole> holes;
    for (const SqlRow& row : connection.select(
             QStringLiteral("SELECT * FROM db_message_holes WHERE conversation_id = ? "
                            "ORDER BY newer_send_time DESC, newer_server_id DESC"),
             {conversationId}))
        holes.append(holeOfRow(row));
    return holes;
}

} // namespace tessaro
