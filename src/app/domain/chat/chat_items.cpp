#include "domain/chat/chat_items.h"

#include "core/util/time_format.h"

namespace tessaro {

namespace {

constexpr quint64 pauseMs = 180'000;

// Whether newer came more than the pause after older. Worked out without a
// signed subtraction, which would overflow for times far apart.
bool pauseBetween(qint64 newer, qint64 older)
{
    return newer > older && quint64(newer) - quint64(older) > pauseMs;
}

} // namespace

QList<ChatItem> buildChatItems(const QList<Message>& messagesOldestFirst, bool olderHistoryFollows,
                               const Translate& translate, const Clock& clock)
{
    QList<ChatItem> items;
    if (messagesOldestFirst.isEmpty())
        return items;
    items.reserve(messagesOldestFirst.size() * 2);
    const auto timeItem = [&](qint64 timeMs) {
        return ChatTimeItem{hoursTimeFormat(timeMs, translate, clock)};
    };

    for (qsizetype i = messagesOldestFirst.size() - 1; i >= 0; --i) {
        const Message& message = messagesOldestFirst.at(i);
        items.append(ChatMessageItem{message});
        if (i > 0 && pauseBetween(message.sendTime, messagesOldestFirst.at(i - 1).sendTime))
            items.append(timeItem(message.sendTime));
    }
    if (!olderHistoryFollows)
        items.append(timeItem(messagesOldestFirst.first().sendTime));
    return items;
}

} // namespace tessaro
