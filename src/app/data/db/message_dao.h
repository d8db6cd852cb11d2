#pragma once

#include "data/db/app_database.h"
#include "data/db/db_messages_companion.h"
#include "data/db/message_holes.h"
#include "data/db/message_upsert.h"
#include "data/db/sql_watch.h"
#include "data/model/message.h"
#include "data/model/message_list_change.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <compare>
#include <functional>
#include <limits>
#include <optional>

namespace tessaro {

// The ids findMessage may look a message up by; the first usable one is used.
struct MessageIds {
    std::optional<qint64> serverId;
    QString msgId;
    QString clientId;
};

// A position in a conversation's order: the send time, then the server's
// order (its id, as it numbers messages in the order it takes them; one it
// has not numbered comes after every numbered one), then the local id. Older
// compares less. An older page starts after the position of its cursor.
struct MessageCursor {
    static constexpr qint64 unnumbered = std::numeric_limits<qint64>::max();

    qint64 sendTime = 0;
    qint64 serverOrder = unnumbered;
    qint64 localId = 0;

    // The position of a message (a stored one: its local id known).
    [[nodiscard]] static MessageCursor of(const Message& message)
    {
        return {message.sendTime, message.serverId.value_or(unnumbered),
                message.localId.value_or(0)};
    }

    friend auto operator<=>(const MessageCursor&, const MessageCursor&) = default;
};

// The reads and writes of stored messages (db_messages). Each operation takes
// the database first, runs on its worker and comes back on the calling
// thread; errors of the database reach the caller unchanged. Newest first
// means send_time descending, then the server's order descending (see
// MessageCursor), then local_id descending; oldest first is the exact
// reverse.
class MessageDao {
public:
    static constexpr qint64 claimWindowMs = kClaimWindowMs;
    static constexpr int unreadSendersLimit = 20;
    static constexpr int mentionsLimit = 50;

    // Merges every message into the table, in list order, in one transaction
    // (see MessageUpsert), and tells which of them made new rows. An empty
    // list returns at once. A message whose msg_id another stored row holds
    // (in practice one of another conversation) is skipped with a log line
    // and the rest stored; any other error rolls the whole call back.
    // whenAdded, when given, runs on the worker inside the same transaction
    // once some message made a new row; it must not throw. then, when given,
    // runs there after the write whatever it added, also for an empty list.
    [[nodiscard]] static QCoro::Task<MessageUpsertResult>
    upsertMessages(AppDatabase& db, QList<Message> messages,
                   std::function<void(SqlConnection&)> whenAdded = {},
                   std::function<void(SqlConnection&)> then = {});

    // The message of the conversation stored under one id: the server id when
    // given, else a non-empty msg id, else a non-empty client id; none without
    // a usable id (no query runs).
    [[nodiscard]] static QCoro::Task<std::optional<Message>>
    findMessage(AppDatabase& db, QString conversationId, MessageIds ids);

    // The optimistic row an echo of the user's own message belongs to: the
    // oldest unconfirmed row ("going", or without server id and msg id) of the
    // same conversation, sender, type and content whose send time lies within
    // claimWindowMs of the echo's. None when the echo names no sender.
    [[nodiscard]] static QCoro::Task<std::optional<Message>> claimOutgoing(AppDatabase& db,
                                                                           Message message);

    // Inserts the message as a new row, whatever local id it carries, and
    // returns the new local id.
    [[nodiscard]] static QCoro::Task<qint64> insertOptimistic(AppDatabase& db, Message message);
    // The same, on the worker, inside a job of the caller's.
    [[nodiscard]] static qint64 insertOptimistic(SqlConnection& connection, const Message& message);

    [[nodiscard]] static QCoro::Task<> setStatus(AppDatabase& db, qint64 localId, QString status);
    // Writes the present columns of the companion into the row; a companion
    // without any changes nothing and runs no SQL.
    [[nodiscard]] static QCoro::Task<> patchMessage(AppDatabase& db, qint64 localId,
                                                    DbMessagesCompanion companion);

    // None of the deletes touches the conversations. Deleting a
    // conversation's rows, or all rows, forgets their holes too.
    [[nodiscard]] static QCoro::Task<> deleteMessage(AppDatabase& db, qint64 localId);
    [[nodiscard]] static QCoro::Task<> deleteMessages(AppDatabase& db, QString conversationId);
    // Deletes the rows of any number of local ids in one statement (the ids
    // travel as one JSON parameter); returns how many went.
    [[nodiscard]] static QCoro::Task<qint64> deleteMessagesByLocalIds(AppDatabase& db,
                                                                      QList<qint64> localIds);
    [[nodiscard]] static QCoro::Task<> clearMessages(AppDatabase& db);

    // The newest messages of the conversation, at most limit, oldest first.
    [[nodiscard]] static QCoro::Task<QList<Message>> messagesFor(AppDatabase& db,
                                                                 QString conversationId, int limit);
    // The page just older than the cursor, at most limit, oldest first: the
    // next page back from the oldest message held.
    [[nodiscard]] static QCoro::Task<QList<Message>>
    messagesBefore(AppDatabase& db, QString conversationId, MessageCursor cursor, int limit);
    // What the chat's list of that limit (MessageWindow) would
    // hold, without reading it: how many (at most limit) and the oldest of
    // them, and the conversation's newest hole, where the list ends. The
    // list itself is not needed to learn whether the store holds a page
    // beyond it, and reading and freeing thousands of messages for that cost
    // more than the page.
    struct NewestEdge {
        int held = 0;
        std::optional<Message> oldest;
        std::optional<MessageHole> hole;
    };
    [[nodiscard]] static QCoro::Task<NewestEdge> newestEdge(AppDatabase& db,
                                                            QString conversationId, int limit);
    // messagesFor, delivered first once and again after every committed write
    // to db_messages that changes it.
    [[nodiscard]] static SqlWatch<QList<Message>>
    watchConversation(AppDatabase& db, const QString& conversationId, int limit,
                      std::function<void(const QList<Message>&)> onChange = {});
    // Every row of the conversation becomes read; its unread count is not
    // touched here.
    [[nodiscard]] static QCoro::Task<> markConversationRead(AppDatabase& db,
                                                            QString conversationId);

    // Whether the conversation holds the message: by server id when given,
    // else by msg id; no without either (no query runs).
    [[nodiscard]] static QCoro::Task<bool> hasMessage(AppDatabase& db, QString conversationId,
                                                      QString msgId,
                                                      std::optional<qint64> serverId = {});

    // Distinct senders of the unread messages other than the user, in order
    // of each one's newest unread message, at most unreadSendersLimit.
    [[nodiscard]] static QCoro::Task<QStringList>
    unreadSenders(AppDatabase& db, QString conversationId, QString selfId);

    // Messages whose mention list holds the user id (matched literally),
    // newest first, at most mentionsLimit; none for an empty id.
    [[nodiscard]] static QCoro::Task<QList<Message>>
    messagesMentioning(AppDatabase& db, QString conversationId, QString userId);

private:
    // Rows read newest first, as messages oldest first.
    [[nodiscard]] static QList<Message> ascending(const SqlRows& rows);
};

} // namespace tessaro
