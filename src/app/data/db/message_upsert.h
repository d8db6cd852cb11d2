#pragma once

#include "data/model/message.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace tessaro {

class SqlConnection;

// How far apart, in ms, the send time of an echo of the user's own message
// and that of its optimistic row may lie (this far still counts).
inline constexpr qint64 kClaimWindowMs = 120000;
[[nodiscard]] bool withinClaimWindow(qint64 a, qint64 b);
// The send times of the window around t, clamped to the 64-bit range.
[[nodiscard]] QPair<qint64, qint64> claimWindowAround(qint64 t);

// Whether a stored row may be claimed as the optimistic row of an echo: the
// same conversation, sender, type and content, still unconfirmed, inside the
// window. The sender must be known.
[[nodiscard]] bool isClaimableBy(const Message& row, const Message& echo);

struct MessageUpsertResult {
    // The stored form (local id included) of each message that made a new
    // row, in list order: the messages that are new to this client.
    QList<Message> added;
    // Messages not written because their msg_id is held by another stored
    // row (in practice one of another conversation) that they do not merge
    // into; the rest of the list is stored.
    QList<Message> skipped;

    [[nodiscard]] qint64 inserted() const { return added.size(); }
};

// The merging write of a list of messages, run on the worker inside the
// caller's transaction. Each message, in list order, is looked up among the
// stored rows of its conversation by server id, then msg_id, then client id;
// failing that, it claims the oldest unconfirmed row of the same text sent
// within the window; the row found takes the message overlaid on it, and a
// message that finds none is inserted.
//
// The lookups run in memory over every row a message of the list can meet,
// read before the first write (the rows of its conversation under the list's
// server ids and client ids, the unconfirmed ones around its send times, the
// rows holding its msg ids anywhere) and kept up to date with every write of
// the call, so a message finds what an earlier one wrote and a page costs a
// few statements instead of a few per message.
class MessageUpsert {
public:
    explicit MessageUpsert(SqlConnection& connection) : connection_(connection) {}

    MessageUpsertResult run(const QList<Message>& messages);

private:
    void load(const QList<Message>& messages);
    void remember(const Message& stored);
    void forget(qint64 localId);
    [[nodiscard]] std::optional<qint64> findExisting(const Message& message) const;
    [[nodiscard]] std::optional<qint64> claim(const Message& message) const;
    // Whether another row than self holds the message id.
    [[nodiscard]] bool heldByOther(const std::optional<QString>& msgId,
                                   std::optional<qint64> self) const;

    using ServerKey = QPair<QString, qint64>;  // conversation, server id
    using ClientKey = QPair<QString, QString>; // conversation, client id

    SqlConnection& connection_;
    QHash<qint64, Message> rows_; // by local id, as stored
    QMultiHash<ServerKey, qint64> byServerId_;
    QMultiHash<ClientKey, qint64> byClientId_;
    QHash<QString, qint64> byMsgId_;          // unique over the table
    QMultiHash<QString, qint64> unconfirmed_; // by conversation
};

} // namespace tessaro
