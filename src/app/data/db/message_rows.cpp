/*
 * Translates between Message and the db_messages row, cleaning values on the way so that both
 * directions agree. messageFromRow decodes a row, messageToCompanion encodes one for writing, and
 * messageAsStored predicts what the first would return after the second. A change to how one of
 * them treats a field has to be carried to the others, or a message handed on after a write will
 * differ from the same one read later.
 */
#include "data/db/message_rows.h"

#include "data/model/model_json.h"

namespace tessaro {
namespace {

std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

// An empty or unknown status counts as sent, so such a row never shows as still going or failed.
QString knownStatus(const QString& status)
{
    return status == Message::statusGoing || status == Message::statusFailed ? status
                                                                             : Message::statusSent;
}

} // namespace

Message messageFromRow(const DbMessage& row)
{
    Message m;
    m.localId = row.localId;
    m.serverId = row.serverId;
    m.msgId = nonEmpty(row.msgId);
    m.clientId = nonEmpty(row.clientId);
    m.conversationId = row.conversationId;
    m.fromUserId = row.fromUserId;
    m.fromUserName = row.fromUserName;
    m.fromUserAvatar = row.fromUserAvatar;
    m.toContactId = row.toContactId;
    m.toUser = row.toUser;
    m.type = row.type;
    m.content = row.content;
    m.sendTime = row.sendTime;
    m.atUsers = textListFromJsonText(row.atUsers);
    m.ext = mapFromJsonText(row.ext);
    m.isGroup = row.isGroup;
    m.isRead = row.isRead;
    m.isUndo = row.isUndo;
    m.isMobile = row.isMobile;
    m.status = knownStatus(row.status);
    m.extra = mapFromJsonText(row.extra);
    return m;
}

// Works on a copy and leaves the caller's message as it was.
Message messageAsStored(const Message& message, qint64 localId)
{
    Message m = message;
    m.localId = localId;
    m.msgId = nonEmpty(m.msgId);
    m.clientId = nonEmpty(m.clientId);
    m.status = knownStatus(m.status);
    // No column holds the server keys, so a row read back could not have them.
    m.serverKeys.reset();
    return m;
}

DbMessagesCompanion messageToCompanion(const Message& message)
{
    DbMessagesCompanion c;
    if (message.localId)
        c.localId = *message.localId;
    c.serverId = message.serverId;
    c.msgId = nonEmpty(message.msgId);
    c.clientId = nonEmpty(message.clientId);
    // Written unchanged; knownStatus is applied when the row is read.
    c.status = message.status;
    if (!message.conversationId.isEmpty())
        c.conversationId = message.conversationId;
    c.fromUserId = message.fromUserId;
    c.fromUserName = message.fromUserName;
    c.fromUserAvatar = message.fromUserAvatar;
    c.toContactId = message.toContactId;
    c.toUser = message.toUser;
    c.type = message.type;
    c.content = message.content;
    c.sendTime = message.sendTime;
    // Most messages mention no one and carry no extension: skip the encoder.
    c.atUsers = message.atUsers.isEmpty() ? QStringLiteral("[]") : jsonText(message.atUsers);
    // The literal reads back as an empty map, the same as an encoded empty one.
    c.ext = message.ext.isEmpty() ? QStringLiteral("{}") : jsonText(message.ext);
    c.isGroup = message.isGroup;
    c.isRead = message.isRead;
    c.isUndo = message.isUndo;
    c.isMobile = message.isMobile;
    c.extra = message.extra.isEmpty() ? QStringLiteral("{}") : jsonText(message.extra);
    return c;
}

} // namespace tessaro
