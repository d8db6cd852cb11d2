/*
 * Turns messages held oldest first into chat rows by walking them from the back. A message's
 * separator follows its row, which puts it above the message in a list that grows upwards. The
 * list and the single-row lookup share one decision, so both give the same separators.
 */
#include "domain/chat/chat_items.h"

#include "core/util/time_format.h"

namespace tessaro {

namespace {

constexpr quint64 pauseMs = 180'000;

// Whether newer came more than the pause after older. Worked out without a
// signed subtraction, which would overflow for times far apart.
bool pauseBetween(qint64 newer, qint64 older)
{
    // The order test comes first, so equal or backward times are no pause and the unsigned
    // difference cannot wrap. A gap of exactly 180000 gives false, 180001 gives true.
    return newer > older && quint64(newer) - quint64(older) > pauseMs;
}

} // namespace

bool chatDividerShown(const QList<Message>& messagesOldestFirst, qsizetype index,
                      bool olderHistoryFollows)
{
    // Index 0 has no older neighbour, so there only the end of history decides.
    return index > 0 ? pauseBetween(messagesOldestFirst.at(index).sendTime,
                                    messagesOldestFirst.at(index - 1).sendTime)
                     : !olderHistoryFollows;
}

std::optional<ChatTimeItem> chatDividerOf(const QList<Message>& messagesOldestFirst,
                                          qsizetype index, bool olderHistoryFollows,
                                          const Translate& translate, const Clock& clock)
{
    if (!chatDividerShown(messagesOldestFirst, index, olderHistoryFollows))
        return std::nullopt;
    return ChatTimeItem{hoursTimeFormat(messagesOldestFirst.at(index).sendTime, translate, clock)};
}

QList<ChatItem> buildChatItems(const QList<Message>& messagesOldestFirst, bool olderHistoryFollows,
                               const Translate& translate, const Clock& clock)
{
    QList<ChatItem> items;
    if (messagesOldestFirst.isEmpty())
        return items;
    // Room for the worst case, a separator after every message.
    items.reserve(messagesOldestFirst.size() * 2);
    for (qsizetype i = messagesOldestFirst.size() - 1; i >= 0; --i) {
        items.append(ChatMessageItem{messagesOldestFirst.at(i)});
        if (std::optional<ChatTimeItem> divider =
                chatDividerOf(messagesOldestFirst, i, olderHistoryFollows, translate, clock))
            items.append(std::move(*divider));
    }
    return items;
}

} // namespace tessaro
