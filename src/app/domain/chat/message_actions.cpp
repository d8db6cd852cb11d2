#include "domain/chat/message_actions.h"

#include "core/util/emoji_text.h"

#include <QtNumeric>

namespace tessaro {

namespace {

constexpr qint64 kOwnerRole = 1;
constexpr qint64 kManagerRole = 2;

// Whether a message sent at sendTimeMs is younger than the window at nowMs.
// Times and windows come from the server and may be anything, so the sums are
// checked: an age or window beyond the range is as long as can be.
bool withinWindow(qint64 nowMs, qint64 sendTimeMs, qint64 windowSeconds)
{
    qint64 ageMs = 0;
    if (qSubOverflow(nowMs, sendTimeMs, &ageMs))
        return nowMs < sendTimeMs; // sent impossibly far in the future: age below any window
    qint64 windowMs = 0;
    if (qMulOverflow(windowSeconds, qint64(1000), &windowMs))
        return windowSeconds > 0;
    return ageMs < windowMs;
}

} // namespace

bool canUndo(bool groupConversation, const Message& message, const QString& userId, qint64 nowMs,
             qint64 recallWindowSeconds, qint64 role)
{
    if (message.type == u"webrtc" || message.isUndo == 1)
        return false;
    if (message.isMine(userId) && withinWindow(nowMs, message.sendTime, recallWindowSeconds))
        return true;
    return groupConversation && (role == kOwnerRole || role == kManagerRole);
}

bool canReedit(const Message& message, const QString& userId, qint64 nowMs,
               qint64 recallWindowSeconds)
{
    return message.isUndo == 1 && message.isMine(userId) && message.type == u"text" &&
           !message.content.isEmpty() && withinWindow(nowMs, message.sendTime, recallWindowSeconds);
}

QList<MessageAction> availableActions(bool deleteAllowed, bool groupConversation,
                                      const Message& message, const QString& userId, qint64 nowMs,
                                      qint64 recallWindowSeconds, qint64 role)
{
    const QString& type = message.type;
    QList<MessageAction> actions;
    if (canUndo(groupConversation, message, userId, nowMs, recallWindowSeconds, role))
        actions.append(MessageAction::Undo);
    if (type == u"text" || type == u"image" || type == u"video" || type == u"file")
        actions.append(MessageAction::Copy);
    if (type == u"emoji")
        actions.append(MessageAction::SaveEmoji);
    if (type != u"voice" && type != u"webrtc" && type != u"money")
        actions.append(MessageAction::Forward);
    if (type != u"webrtc" && type != u"money")
        actions.append(MessageAction::Quote);
    if (deleteAllowed && message.isMine(userId))
        actions.append(MessageAction::Delete);
    return actions;
}

QList<MessageAction> availableActions(const ChatInfo& chatInfo, const Conversation& conversation,
                                      const Message& message, const QString& userId, qint64 nowMs)
{
    return availableActions(chatInfo.dbDelMsg == 1, conversation.isGroup == 1, message, userId,
                            nowMs, chatInfo.redoTime, conversation.role);
}

QString copyText(const Message& message)
{
    // What was typed, lines and all, with the emoji it picked.
    return message.type == u"text" ? withEmojiChars(message.content) : message.content;
}

QString unsupportedKeyOf(const QString& messageType)
{
    return messageType == u"diy" ? QStringLiteral("common.diy")
                                 : QStringLiteral("common.nonsupportMsg");
}

} // namespace tessaro
