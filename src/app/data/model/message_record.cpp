/*
 * Turns history rows into messages, orders them, bounds a page number and joins a context fetch
 * with the list on show. The functions share no state, and each list function returns a new list.
 * Parsing keeps the row order, so ordering by time is a step the caller takes separately.
 */
#include "data/model/message_record.h"

#include "core/util/json_value.h"

#include <QSet>
#include <algorithm>

namespace tessaro {

QList<Message> parseRecordMessages(const QList<QJsonObject>& rows, const QString& conversationId)
{
    QList<Message> messages;
    messages.reserve(rows.size());
    for (const QJsonObject& row : rows) {
        if (asText(row.value(u"msg_id")).isEmpty() && asInt(row.value(u"id")) < 1 &&
            asText(row.value(u"type")).isEmpty())
            continue;
        QString owner = conversationId;
        if (owner.isEmpty()) {
            owner = asText(row.value(u"toContactId"));
            const QString toUser = asText(row.value(u"toUser"));
            if (owner.isEmpty() && !toUser.isEmpty())
                owner = toUser;
        }
        messages.append(Message::fromServerJson(row, owner));
    }
    return messages;
}

QList<Message> sortByTime(QList<Message> messages)
{
    std::stable_sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) {
        if (a.sendTime != b.sendTime)
            return a.sendTime < b.sendTime;
        return a.serverId.value_or(0) < b.serverId.value_or(0);
    });
    return messages;
}

int clampRecordPage(int page, qint64 total)
{
    // With no hits the last page below would come out as 0, and std::clamp is undefined when its
    // lower bound exceeds the upper one.
    if (total <= 0)
        return 1;
    // Rounds up so that a partly filled page counts: 21 hits at 10 a page give (21 + 9) / 10 = 3,
    // so page 7 becomes 3 and page 0 becomes 1.
    const qint64 last = (total + recordPageSize - 1) / recordPageSize;
    return int(std::clamp<qint64>(page, 1, last));
}

QList<Message> mergeContextMessages(const QList<Message>& shown, const QList<Message>& fetched,
                                    ContextDirection direction)
{
    QList<Message> joined;
    switch (direction) {
    case ContextDirection::around:
        joined = fetched;
        break;
    case ContextDirection::older:
        joined = fetched + shown;
        break;
    case ContextDirection::newer:
        joined = shown + fetched;
        break;
    }
    QList<Message> merged;
    merged.reserve(joined.size());
    QSet<QString> seen;
    // Fetching older z, a while a, b are shown joins to z, a, a, b; the second a is dropped,
    // leaving z, a, b.
    for (const Message& message : std::as_const(joined)) {
        const QString msgId = message.msgId.value_or(QString());
        if (!msgId.isEmpty()) {
            if (seen.contains(msgId))
                continue;
            seen.insert(msgId);
        }
        merged.append(message);
    }
    return merged;
}

} // namespace tessaro
