#pragma once

#include "data/db/sql_row.h"
#include "data/model/message.h"

#include <QList>
#include <QString>
#include <limits>
#include <optional>

namespace tessaro {

class SqlConnection;

// A stretch of a conversation's history that the server holds and the store
// does not: what a pass that pages back from the newest messages left when it
// stopped before it reached the stored ones. Its older edge is the newest
// message stored below it, by the server's order; its newer edge the oldest
// message fetched above it. The chat's list ends at the newer edge of the
// conversation's newest hole (older stored rows right under newer ones would
// hide it) and asks the server for the page before it until the hole is gone.
//
// A hole is recorded before the first page of a pass is asked for, with its
// newer edge not known yet (pending): a pass that fails at once leaves it, so
// whatever is stored above the older edge later (a frame, the chat's newest
// page) finds it and becomes its newer edge instead of standing right on top
// of the older rows.
struct MessageHole {
    QString conversationId;
    qint64 olderServerId = 0;
    // The newer edge's place in the conversation's order.
    qint64 newerSendTime = 0;
    qint64 newerServerId = 0;
    // What the page just older than the newer edge is asked by: the
    // server's id of the oldest message it sent above the hole, in the
    // server's order (its msg_id, else its number).
    QString newerLastId;

    // The newer edge of a hole nothing is stored above yet.
    static constexpr qint64 pendingSendTime = std::numeric_limits<qint64>::min();
    [[nodiscard]] bool pending() const { return newerSendTime == pendingSendTime; }

    bool operator==(const MessageHole&) const = default;
};

// The store's record of holes (db_message_holes). Every call runs on the
// worker, inside the caller's job.
class MessageHoles {
public:
    // The table and its index (a script); a conversation holds at most one
    // hole above each stored message.
    [[nodiscard]] static const QString& createSql();

    // The step of a page of history that was fetched going back towards the
    // stored message olderServerId, in the transaction that stored it: when
    // the page reached that message, or the server has nothing older (the
    // page is not full), the hole above it goes; otherwise the hole is
    // recorded with the page's oldest message as its newer edge (an edge
    // only ever moves back, so a page that overlaps what another already
    // fetched loses nothing). page: the messages as the server sent them.
    // Returns the hole left open, none when it went.
    static std::optional<MessageHole> afterPage(SqlConnection& connection,
                                                const QString& conversationId,
                                                qint64 olderServerId, const QList<Message>& page,
                                                bool full);

    // A pending hole above the stored message olderServerId, unless one is
    // recorded there already.
    static void expect(SqlConnection& connection, const QString& conversationId,
                       qint64 olderServerId);
    // The step of a message stored on its own (a frame): the first one above
    // a pending hole's older edge becomes its newer edge.
    static void afterNewer(SqlConnection& connection, const Message& stored);
    // Forgets the hole above that stored message.
    static void close(SqlConnection& connection, const QString& conversationId,
                      qint64 olderServerId);

    // The conversation's newest hole with a known newer edge: where its list
    // ends. (A pending one lies above every stored row: it ends nothing.)
    [[nodiscard]] static std::optional<MessageHole> nearest(SqlConnection& connection,
                                                            const QString& conversationId);
    // The same as a watched statement (conversation id) and its rows' reader.
    [[nodiscard]] static const QString& nearestSql();
    [[nodiscard]] static std::optional<MessageHole> firstOf(const SqlRows& rows);
    // The oldest stored message with a server id above (sendTime, serverId)
    // in the conversation's order: the next row a page can be asked below.
    [[nodiscard]] static std::optional<Message> storedAbove(SqlConnection& connection,
                                                            const QString& conversationId,
                                                            qint64 sendTime, qint64 serverId);
    // What a page is asked below that message by: its msg_id, else its number.
    [[nodiscard]] static QString lastIdOf(const Message& message);

    // Every hole of the conversation, newest first.
    [[nodiscard]] static QList<MessageHole> of(SqlConnection& connection,
                                               const QString& conversationId);

    // Run beside the deletes of a conversation's stored messages, and of
    // all of them: a hole means nothing without the rows around it.
    [[nodiscard]] static const QString& forgetConversationSql();
    [[nodiscard]] static const QString& forgetAllSql();
};

} // namespace tessaro
