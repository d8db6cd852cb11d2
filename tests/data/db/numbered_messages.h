#pragma once

#include "data/model/message.h"

#include <QList>
#include <QString>

namespace tessaro::test {

inline constexpr qint64 kNumberedT0 = 1'700'000'000'000;

// A read message of the server numbered id: its send time rises with its
// number.
inline Message numbered(const QString& conversation, qint64 id)
{
    Message m;
    m.conversationId = conversation;
    m.toContactId = conversation;
    m.fromUserId = QStringLiteral("u9");
    m.serverId = id;
    m.msgId = QStringLiteral("m-%1").arg(id);
    m.content = QStringLiteral("message %1").arg(id);
    m.sendTime = kNumberedT0 + id * 1000;
    m.isRead = 1;
    return m;
}

// The server's page from `newest` down, `count` messages, newest first.
inline QList<Message> pageDown(const QString& conversation, qint64 newest, int count)
{
    QList<Message> page;
    for (qint64 id = newest; id > newest - count; --id)
        page.append(numbered(conversation, id));
    return page;
}

// The server's messages first to last, oldest first.
inline QList<Message> numberedRange(const QString& conversation, qint64 first, qint64 last)
{
    QList<Message> messages;
    for (qint64 id = first; id <= last; ++id)
        messages.append(numbered(conversation, id));
    return messages;
}

inline QList<qint64> serverIdsOf(const QList<Message>& messages)
{
    QList<qint64> ids;
    for (const Message& m : messages)
        ids.append(m.serverId.value_or(0));
    return ids;
}

inline QList<qint64> range(qint64 first, qint64 last)
{
    QList<qint64> ids;
    for (qint64 id = first; id <= last; ++id)
        ids.append(id);
    return ids;
}

} // namespace tessaro::test
