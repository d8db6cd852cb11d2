/*
 * Stores, finds and deletes chat messages by handing closures to the database, which runs them on
 * its worker, and awaiting or returning the resulting task. Closures own their parameters, since
 * they run after the calling code has moved on. Reads go from SQL rows through DbMessage to
 * Message, and pages selected newest first are turned round before they are returned. Writes of
 * new messages go through MessageUpsert or, for a message just being sent, through
 * insertOptimistic. Deleting a whole conversation also drops its recorded holes, which newestEdge
 * reads.
 */
#include "data/db/message_dao.h"

#include "core/util/log.h"
#include "data/db/conversation_dao.h"
#include "data/db/message_holes.h"
#include "data/db/message_rows.h"
#include "data/db/message_statements.h"
#include "data/db/sql_helpers.h"
#include "data/model/conversation.h"
#include "data/model/model_json.h"

#include <QSet>
#include <algorithm>

namespace tessaro {
namespace {

// Only the first row is decoded, so where several match, the statement's own order picks the
// message.
std::optional<Message> firstMessage(const SqlRows& rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    return messageFromRow(DbMessage::fromRow(rows.first()));
}

// A user id as one element of a stored mention list: the quoted JSON string
// our writer stores it as, quotes and backslashes escaped the same way.
QString quotedElement(const QString& id)
{
    // For the id u1 the list text is ["u1"], and cutting its first and last characters leaves "u1"
    // with the quotes. The quotes keep a search for u1 from matching inside u12.
    const QString list = jsonText(QStringList{id});
    return list.mid(1, list.size() - 2);
}

} // namespace

// The statements select newest first so that LIMIT keeps the newest rows; walking them backwards
// then gives reading order.
QList<Message> MessageDao::ascending(const SqlRows& rows)
{
    QList<Message> messages;
    messages.reserve(rows.size());
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        messages.append(messageFromRow(DbMessage::fromRow(*it)));
    return messages;
}

QCoro::Task<MessageUpsertResult> MessageDao::upsertMessages(AppDatabase& db,
                                                            QList<Message> messages,
                                                            std::function<void(SqlConnection&)> whenAdded,
                                                            std::function<void(SqlConnection&)> then)
{
    // An empty list still needs the transaction when then is given, because then has to run
    // whatever was added.
    if (messages.isEmpty() && !then)
        co_return MessageUpsertResult{};
    // The list and both callbacks are moved into the closure, so they live as long as the job
    // does.
    auto task = db.transaction([messages = std::move(messages), whenAdded = std::move(whenAdded),
                                then = std::move(then)](SqlConnection& c) {
        MessageUpsertResult written =
            messages.isEmpty() ? MessageUpsertResult{} : MessageUpsert(c).run(messages);
        // A message that comes already recalled (a page of history, a late
        // frame) takes its words out of the list's preview, as its recall
        // did when it came.
        QStringList recalledIn;
        // Each conversation is collected once: three recalled messages in one chat give one id,
        // and the single statement below covers all the chats.
        for (const Message& m : messages) {
            if (m.isUndo == 1 && !recalledIn.contains(m.conversationId))
                recalledIn.append(m.conversationId);
        }
        // Runs before the callbacks, so they see the previews already corrected, and inside the
        // transaction, so a rollback undoes the previews together with the rows.
        if (!recalledIn.isEmpty())
            c.execute(ConversationDao::recalledPreviewSql(),
                      {Conversation::recalledLastType, jsonIdList(recalledIn)});
        // Messages that only merged into rows already stored do not count as added, so a page of
        // known history leaves whenAdded uncalled.
        if (whenAdded && !written.added.isEmpty())
            whenAdded(c);
        if (then)
            then(c);
        return written;
    });
    // A failed transaction throws here, so the log lines below are written only for a call that
    // went through.
    MessageUpsertResult result = co_await std::move(task);
    for (const Message& skipped : std::as_const(result.skipped))
        logEvent(kDatabaseLogTag,
                 QStringLiteral("跳过消息：msg_id %1 已被另一条已存消息占用（会话 %2）")
                     .arg(skipped.msgId.value_or(QString()), skipped.conversationId));
    co_return result;
}

QCoro::Task<std::optional<Message>> MessageDao::findMessage(AppDatabase& db, QString conversationId,
                                                            MessageIds ids)
{
    // The first usable id decides alone, with no fallback: given server id 7 and msg id "a", only
    // server id 7 is looked up, and a miss gives nullopt even if a row holds "a".
    QString sql;
    SqlValue key;
    if (ids.serverId) {
        sql = message_sql::byServerId;
        key = *ids.serverId;
    } else if (!ids.msgId.isEmpty()) {
        sql = message_sql::byMsgId;
        key = ids.msgId;
    } else if (!ids.clientId.isEmpty()) {
        sql = message_sql::byClientId;
        key = ids.clientId;
    } else {
        co_return std::nullopt;
    }
    auto task = db.run([sql, params = SqlParams{conversationId, key}](SqlConnection& c) {
        return firstMessage(c.select(sql, params));
    });
    co_return co_await std::move(task);
}

QCoro::Task<std::optional<Message>> MessageDao::claimOutgoing(AppDatabase& db, Message message)
{
    if (message.fromUserId.isEmpty())
        co_return std::nullopt;
    // The parameters are bound by position, so their order below has to match the placeholders of
    // the claim statement.
    const auto [earliest, latest] = claimWindowAround(message.sendTime);
    auto task =
        db.run([params = SqlParams{message.conversationId, earliest, latest, message.fromUserId,
                                   message.type, message.content}](SqlConnection& c) {
            return firstMessage(c.select(message_sql::claim, params));
        });
    co_return co_await std::move(task);
}

QCoro::Task<qint64> MessageDao::insertOptimistic(AppDatabase& db, Message message)
{
    // This is no coroutine: it returns the database's task directly, which works because the
    // closure owns the message and needs nothing from this call's frame.
    return db.run([message = std::move(message)](SqlConnection& c) {
        return insertOptimistic(c, message);
    });
}

qint64 MessageDao::insertOptimistic(SqlConnection& connection, const Message& message)
{
    // The local id is made absent so that SQLite assigns a new one; a carried id could belong to a
    // row already stored.
    DbMessagesCompanion row = messageToCompanion(message);
    row.localId = Value<qint64>::absent();
    return connection.insert(row);
}

QCoro::Task<> MessageDao::setStatus(AppDatabase& db, qint64 localId, QString status)
{
    // Only the status is set and the other columns stay absent, so the update leaves them as they
    // are.
    DbMessagesCompanion row;
    row.status = std::move(status);
    return patchMessage(db, localId, std::move(row));
}

QCoro::Task<> MessageDao::patchMessage(AppDatabase& db, qint64 localId,
                                       DbMessagesCompanion companion)
{
    // An update that matches no local id changes no row and raises no error, so a message deleted
    // in the meantime is not brought back.
    return db.run([localId, companion = std::move(companion)](SqlConnection& c) {
        c.update(companion, QStringLiteral("local_id"), localId);
    });
}

QCoro::Task<> MessageDao::deleteMessage(AppDatabase& db, qint64 localId)
{
    return db.run([localId](SqlConnection& c) { c.execute(message_sql::deleteOne, {localId}); });
}

QCoro::Task<> MessageDao::deleteMessages(AppDatabase& db, QString conversationId)
{
    // Rows and holes go in the same job. A hole left behind would still mark where the chat's list
    // ends, though the messages around it are gone.
    return db.run([conversationId = std::move(conversationId)](SqlConnection& c) {
        c.execute(message_sql::deleteConversation, {conversationId});
        c.execute(MessageHoles::forgetConversationSql(), {conversationId});
    });
}

QCoro::Task<qint64> MessageDao::deleteMessagesByLocalIds(AppDatabase& db, QList<qint64> localIds)
{
    if (localIds.isEmpty())
        co_return 0;
    // The ids become one JSON text, such as [3,7], so the statement and its single parameter stay
    // the same for any number of rows.
    auto task = db.run([ids = jsonIdList(localIds)](SqlConnection& c) {
        return c.execute(message_sql::deleteByLocalIds, {ids});
    });
    co_return co_await std::move(task);
}

QCoro::Task<> MessageDao::clearMessages(AppDatabase& db)
{
    return db.run([](SqlConnection& c) {
        c.execute(message_sql::deleteAll);
        c.execute(MessageHoles::forgetAllSql());
    });
}

QCoro::Task<QList<Message>> MessageDao::messagesFor(AppDatabase& db, QString conversationId,
                                                    int limit)
{
    // SQLite reads a negative LIMIT as none at all.
    if (limit <= 0)
        co_return QList<Message>{};
    auto task = db.run([params = SqlParams{conversationId, limit}](SqlConnection& c) {
        return ascending(c.select(message_sql::newest, params));
    });
    co_return co_await std::move(task);
}

QCoro::Task<MessageDao::NewestEdge> MessageDao::newestEdge(AppDatabase& db,
                                                          QString conversationId, int limit)
{
    // Also keeps the offset limit - 1 used below from going negative.
    if (limit <= 0)
        co_return NewestEdge{};
    // With a limit of 50, offset 49 asks for the fiftieth newest message. If it exists, 50 are
    // held and one row was enough; if only 30 are listed, it finds nothing and the second query
    // reads those 30.
    auto task = db.run([conversationId = std::move(conversationId), limit](SqlConnection& c) {
        NewestEdge edge;
        edge.hole = MessageHoles::nearest(c, conversationId);
        // The limit-th newest: the list holds at least limit, and that one
        // is the oldest of them (OFFSET skips the rows before it unread).
        edge.oldest =
            firstMessage(c.select(message_sql::newestListedAt, {conversationId, limit - 1}));
        if (edge.oldest) {
            edge.held = limit;
            return edge;
        }
        // Fewer than limit: all of them, and the oldest listed.
        const QList<Message> all =
            ascending(c.select(message_sql::newestListed, {conversationId, limit}));
        edge.held = int(all.size());
        // With nothing listed, held stays 0 and oldest stays unset.
        if (!all.isEmpty())
            edge.oldest = all.first();
        return edge;
    });
    co_return co_await std::move(task);
}

QCoro::Task<QList<Message>> MessageDao::messagesBefore(AppDatabase& db, QString conversationId,
                                                       MessageCursor cursor, int limit)
{
    if (limit <= 0)
        co_return QList<Message>{};
    // All three parts of the cursor are bound, because messages may share a send time; the
    // server's order and then the local id tell them apart where a page breaks between them.
    auto task =
        db.run([params = SqlParams{conversationId, cursor.sendTime, cursor.serverOrder,
                                  cursor.localId, limit}](
                   SqlConnection& c) { return ascending(c.select(message_sql::before, params)); });
    co_return co_await std::move(task);
}

SqlWatch<QList<Message>>
MessageDao::watchConversation(AppDatabase& db, const QString& conversationId, int limit,
                              std::function<void(const QList<Message>&)> onChange)
{
    // LIMIT 0 rather than SQLite's "no limit" for a negative one.
    SqlQuery query{message_sql::newest,
                   {conversationId, std::max(limit, 0)},
                   {AppDatabase::dbMessages().name()}};
    // Uses the same statement and the same conversion as messagesFor, so a watched list and one
    // read once agree. The query names db_messages as the table whose writes matter.
    return db.watch<QList<Message>>(std::move(query), &MessageDao::ascending, std::move(onChange));
}

QCoro::Task<> MessageDao::markConversationRead(AppDatabase& db, QString conversationId)
{
    return db.run([conversationId = std::move(conversationId)](SqlConnection& c) {
        c.execute(message_sql::markRead, {conversationId});
    });
}

QCoro::Task<bool> MessageDao::hasMessage(AppDatabase& db, QString conversationId, QString msgId,
                                         std::optional<qint64> serverId)
{
    if (!serverId && msgId.isEmpty())
        co_return false;
    // The statement and its second parameter are picked by the same test and have to stay paired.
    // A server id wins even when a msg id is given too.
    const QString& sql = serverId ? message_sql::hasServerId : message_sql::hasMsgId;
    SqlParams params{conversationId, serverId ? SqlValue(*serverId) : SqlValue(msgId)};
    auto task = db.run([sql, params = std::move(params)](SqlConnection& c) {
        return c.selectOne(sql, params).has_value();
    });
    co_return co_await std::move(task);
}

QCoro::Task<QStringList> MessageDao::unreadSenders(AppDatabase& db, QString conversationId,
                                                   QString selfId)
{
    auto task = db.run([params = SqlParams{std::move(conversationId), std::move(selfId),
                                           unreadSendersLimit}](SqlConnection& c) {
        QStringList senders;
        // The view does not own its text, so each sender is copied into a string before the list
        // keeps it.
        c.forEachText(message_sql::unreadSenders, params, [&senders](QStringView sender) {
            senders.append(sender.toString());
            return true;
        });
        return senders;
    });
    co_return co_await std::move(task);
}

QCoro::Task<QList<Message>> MessageDao::messagesMentioning(AppDatabase& db, QString conversationId,
                                                           QString userId)
{
    if (userId.isEmpty())
        co_return QList<Message>{};
    const QString quoted = quotedElement(userId);
    // The quoted id is bound both as a LIKE pattern and as plain text. SQLite's LIKE ignores ASCII
    // case by default, so the pattern alone would not tell u1 from U1.
    auto task = db.run([params = SqlParams{conversationId, likeContains(quoted), quoted,
                                           mentionsLimit}](SqlConnection& c) {
        // Built in row order rather than through ascending, because callers get this list newest
        // first.
        QList<Message> messages;
        for (const SqlRow& row : c.select(message_sql::mentioning, params))
            messages.append(messageFromRow(DbMessage::fromRow(row)));
        return messages;
    });
    co_return co_await std::move(task);
}

} // namespace tessaro
