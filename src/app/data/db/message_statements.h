#pragma once

#include <QString>

// The statements of the message queries. Every value reaches them as a bound
// parameter; nothing here is ever assembled from outside text. Reads of one
// conversation filter on conversation_id and order on send_time, then the
// server's order, then local_id, which idx_messages_order serves (its entries
// end with the row id), so no read sorts on its own and none pages with OFFSET.
namespace tessaro::message_sql {

// Within one send time the server's order holds: its ids rise in the order it
// took the messages, while a page may list them newest first and a page that
// fills a gap is stored after rows it precedes (a server that sends whole
// seconds gives a burst one send time). A row without a server id (the user's
// own message on its way) is the newest of its send time. Used verbatim by
// the index and every ORDER BY, so that SQLite matches them.
#define TESSARO_SERVER_ORDER "ifnull(server_id, 9223372036854775807)"

// Newest first: send_time, the server's order, then local_id, each descending.
#define TESSARO_NEWEST_FIRST                                                                      \
    " ORDER BY send_time DESC, " TESSARO_SERVER_ORDER " DESC, local_id DESC"

// The index that serves that order (created when the store opens if absent).
inline const QString orderIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS idx_messages_order ON db_messages "
                   "(conversation_id, send_time, " TESSARO_SERVER_ORDER ")");

// (conversation id, limit)
inline const QString newest = QStringLiteral(
    "SELECT * FROM db_messages WHERE conversation_id = ?" TESSARO_NEWEST_FIRST " LIMIT ?");
// The rows a chat lists: none older than the newer edge of the
// conversation's newest hole (MessageHoles), so no stored row below a stretch
// the server still has to send stands right under newer ones. Without a
// hole, every row. The edge is read once per run.
#define TESSARO_NEAREST_HOLE_EDGE                                                                 \
    "SELECT newer_send_time, newer_server_id FROM db_message_holes WHERE conversation_id = ?1 "   \
    "UNION ALL SELECT -9e18, 0 ORDER BY 1 DESC, 2 DESC LIMIT 1"
#define TESSARO_ABOVE_NEAREST_HOLE                                                                \
    " AND (send_time, " TESSARO_SERVER_ORDER ") >= (" TESSARO_NEAREST_HOLE_EDGE ")"

// (conversation id, limit): the newest rows the chat lists.
inline const QString newestListed = QStringLiteral(
    "SELECT * FROM db_messages WHERE conversation_id = ?1" TESSARO_ABOVE_NEAREST_HOLE
        TESSARO_NEWEST_FIRST " LIMIT ?2");
// (conversation id, offset): the one listed row that many places from the newest.
inline const QString newestListedAt = QStringLiteral(
    "SELECT * FROM db_messages WHERE conversation_id = ?1" TESSARO_ABOVE_NEAREST_HOLE
        TESSARO_NEWEST_FIRST " LIMIT 1 OFFSET ?2");

// (conversation id): where the chat's list ends, as (send time, server
// order); the lowest possible place when the conversation has no hole.
inline const QString listedEdge = QStringLiteral(TESSARO_NEAREST_HOLE_EDGE);
// (conversation id, send time, server order, local id, limit): the listed
// rows just older than a held one, newest first.
inline const QString listedBefore = QStringLiteral(
    "SELECT * FROM db_messages WHERE conversation_id = ?1 AND "
    "(send_time, " TESSARO_SERVER_ORDER ", local_id) < (?2, ?3, ?4)" TESSARO_ABOVE_NEAREST_HOLE
        TESSARO_NEWEST_FIRST " LIMIT ?5");
// (conversation id, JSON list of local ids): those of the rows that the
// chat lists, seeking each id once.
inline const QString listedByIds = QStringLiteral(
    "SELECT db_messages.* FROM json_each(?2) CROSS JOIN db_messages "
    "ON db_messages.local_id = json_each.value WHERE db_messages.conversation_id = ?1"
    TESSARO_ABOVE_NEAREST_HOLE);
// (conversation id, JSON list of local ids, send time, server order, local
// id): the same, none older than a held row.
inline const QString listedByIdsFrom = QStringLiteral(
    "SELECT db_messages.* FROM json_each(?2) CROSS JOIN db_messages "
    "ON db_messages.local_id = json_each.value WHERE db_messages.conversation_id = ?1 AND "
    "(send_time, " TESSARO_SERVER_ORDER ", local_id) >= (?3, ?4, ?5)" TESSARO_ABOVE_NEAREST_HOLE);

// (conversation id, send time, server order, local id, limit): the page just
// older than a held message, by its position in the newest-first order.
inline const QString before = QStringLiteral(
    "SELECT * FROM db_messages WHERE conversation_id = ? AND "
    "(send_time, " TESSARO_SERVER_ORDER ", local_id) < (?, ?, ?)" TESSARO_NEWEST_FIRST " LIMIT ?");

// (conversation id, key)
inline const QString byServerId =
    QStringLiteral("SELECT * FROM db_messages WHERE conversation_id = ? AND server_id = ? LIMIT 1");
inline const QString byMsgId =
    QStringLiteral("SELECT * FROM db_messages WHERE conversation_id = ? AND msg_id = ? LIMIT 1");
inline const QString byClientId =
    QStringLiteral("SELECT * FROM db_messages WHERE conversation_id = ? AND client_id = ? LIMIT 1");
inline const QString hasServerId =
    QStringLiteral("SELECT 1 FROM db_messages WHERE conversation_id = ? AND server_id = ? LIMIT 1");
inline const QString hasMsgId =
    QStringLiteral("SELECT 1 FROM db_messages WHERE conversation_id = ? AND msg_id = ? LIMIT 1");

// Still unconfirmed: being sent, or never given an id by the server.
#define TESSARO_UNCONFIRMED "(status = 'going' OR (server_id IS NULL AND msg_id IS NULL))"

// Only the rows a claim may take, which are few: a merging write that looks
// for them reads no confirmed row however many lie in its time window.
inline const QString unconfirmedIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS idx_messages_unconfirmed ON db_messages "
                   "(conversation_id, send_time) WHERE " TESSARO_UNCONFIRMED);

// (conversation id, earliest send time, latest send time, sender, type,
// content): the oldest unconfirmed row of the same text inside the window.
inline const QString claim = QStringLiteral(
    "SELECT * FROM db_messages WHERE conversation_id = ? AND send_time BETWEEN ? AND ? AND "
    "from_user_id = ? AND type = ? AND content = ? AND " TESSARO_UNCONFIRMED
    " ORDER BY send_time, " TESSARO_SERVER_ORDER ", local_id LIMIT 1");

// What a merging write of one conversation may meet, each read in one pass.
// The id list leads the join and each of its ids seeks the index once: an
// IN over the same list first copies it into a temporary index, which cost
// SQLite more than the seeks themselves (a page of 20 ids, 74 k instructions
// against 29 k). An id given twice yields its row twice.
// (conversation id, JSON list of server ids)
inline const QString byServerIds =
    QStringLiteral("SELECT db_messages.* FROM json_each(?2) CROSS JOIN db_messages "
                   "ON db_messages.conversation_id = ?1 AND db_messages.server_id = json_each.value");
// (conversation id, JSON list of client ids)
inline const QString byClientIds =
    QStringLiteral("SELECT db_messages.* FROM json_each(?2) CROSS JOIN db_messages "
                   "ON db_messages.conversation_id = ?1 AND db_messages.client_id = json_each.value");
// (conversation id, earliest send time, latest send time, JSON list of
// senders): only rows an echo of the list could claim.
inline const QString unconfirmedBetween =
    QStringLiteral("SELECT * FROM db_messages WHERE conversation_id = ? AND "
                   "send_time BETWEEN ? AND ? AND " TESSARO_UNCONFIRMED
                   " AND from_user_id IN (SELECT value FROM json_each(?))");
// (JSON list of msg ids): their rows in any conversation, joined as above.
inline const QString byMsgIds =
    QStringLiteral("SELECT db_messages.* FROM json_each(?) CROSS JOIN db_messages "
                   "ON db_messages.msg_id = json_each.value");

// (conversation id, the user's id, limit)
// Each sender of unread rows once, found by seeking the next sender in
// idx_messages_unread_senders, then that sender's newest unread row (send time, then
// local id) by one more seek: the cost follows the number of senders, not of
// unread rows, so a chat of 200,000 unread messages from a few senders reads
// a few index entries. Only the senders, never the rows, are sorted. Empty
// ids sort first and are stepped over by the first seek.
inline const QString unreadSenders = QStringLiteral(
    "WITH RECURSIVE senders(id) AS ("
    "SELECT (SELECT from_user_id FROM db_messages WHERE conversation_id = ?1 AND is_read = 0 AND "
    "from_user_id > '' ORDER BY from_user_id LIMIT 1) "
    "UNION ALL "
    "SELECT (SELECT from_user_id FROM db_messages WHERE conversation_id = ?1 AND is_read = 0 AND "
    "from_user_id > senders.id ORDER BY from_user_id LIMIT 1) FROM senders "
    "WHERE senders.id IS NOT NULL), "
    "newest(id, local_id) AS (SELECT id, (SELECT local_id FROM db_messages WHERE "
    "conversation_id = ?1 AND is_read = 0 AND from_user_id = senders.id "
    "ORDER BY send_time DESC, local_id DESC LIMIT 1) FROM senders "
    "WHERE id IS NOT NULL AND id <> ?2) "
    "SELECT newest.id FROM newest JOIN db_messages ON db_messages.local_id = newest.local_id "
    "ORDER BY db_messages.send_time DESC, db_messages.local_id DESC LIMIT ?3");
// (conversation id, LIKE pattern, quoted id, limit). LIKE folds ASCII case,
// so instr() keeps the match exact.
inline const QString mentioning = QStringLiteral(
    "SELECT * FROM db_messages WHERE conversation_id = ? AND at_users LIKE ? ESCAPE '\\' AND "
    "instr(at_users, ?) > 0" TESSARO_NEWEST_FIRST " LIMIT ?");

// (conversation id). Rows already read are left alone, so a second call
// changes nothing and wakes no watcher. Flags are 0 or 1, and `is_read = 0`
// lets the unread rows' partial index lead: an open chat marks itself read on
// every incoming message, and stepping all of a long conversation's rows
// for it cost 20 ms a message at 100,000.
inline const QString markRead =
    QStringLiteral("UPDATE db_messages SET is_read = 1 WHERE conversation_id = ? AND is_read = 0");
// (local id)
inline const QString deleteOne = QStringLiteral("DELETE FROM db_messages WHERE local_id = ?");
// (JSON list of local ids): any number of rows, one parameter.
inline const QString deleteByLocalIds =
    QStringLiteral("DELETE FROM db_messages WHERE local_id IN (SELECT value FROM json_each(?))");
// (conversation id)
inline const QString deleteConversation =
    QStringLiteral("DELETE FROM db_messages WHERE conversation_id = ?");
inline const QString deleteAll = QStringLiteral("DELETE FROM db_messages");

#undef TESSARO_UNCONFIRMED
#undef TESSARO_ABOVE_NEAREST_HOLE
#undef TESSARO_NEAREST_HOLE_EDGE
#undef TESSARO_NEWEST_FIRST
#undef TESSARO_SERVER_ORDER

} // namespace tessaro::message_sql
