#pragma once

#include "data/model/message.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace tessaro {

// The chat-history search of one conversation and the context of one found
// message: rules without state over what the server answers.

// Hits per page of the history search.
inline constexpr int recordPageSize = 10;

// One page of the history search.
struct MessageRecordPage {
    // Oldest first.
    QList<Message> messages;
    // The server's count of every hit, on all pages.
    qint64 total = 0;

    bool operator==(const MessageRecordPage&) const = default;
};

// Which neighbours of a message the context asks for; the value is the
// server's "direction".
enum class ContextDirection : int {
    around = 0,
    older = 1,
    newer = 2,
};

// The server's rows as messages, in row order. A row is dropped only when it
// has no msg_id, no usable id (below 1) and no type. Every message belongs to
// conversationId when that is given, else to the row's "toContactId", or its
// "toUser" when "toContactId" is empty.
[[nodiscard]] QList<Message> parseRecordMessages(const QList<QJsonObject>& rows,
                                                 const QString& conversationId);

// Oldest first; equal times by server id, a message without one first.
// Messages equal in both keep their order.
[[nodiscard]] QList<Message> sortByTime(QList<Message> messages);

// The page brought into range: at least 1 and at most the last page of
// `total` hits (1 when there are none).
[[nodiscard]] int clampRecordPage(int page, qint64 total);

// The list the context sheet shows after a fetch: the fetched messages alone
// (around), before the shown ones (older) or after them (newer). A message
// whose msg_id came earlier in that joined order is dropped, so the fetched
// copy wins over a shown one when older messages are prepended; messages
// without a msg_id are all kept.
[[nodiscard]] QList<Message> mergeContextMessages(const QList<Message>& shown,
                                                  const QList<Message>& fetched,
                                                  ContextDirection direction);

} // namespace tessaro
