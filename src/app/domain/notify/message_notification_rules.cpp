/*
 * Turns a stored message or a push into a notification with a conversation id, a title and a
 * one-line body. Both paths drop the user's own messages and try several title sources in turn; if
 * none yields text, there is no notification. notificationBodyOf serves both, so a message parsed
 * from a push reads like a stored one.
 */
#include "domain/notify/message_notification_rules.h"

#include "core/util/emoji_text.h"
#include "core/util/json_value.h"
#include "data/model/conversation_rules.h"

namespace tessaro {

namespace {

const QString kSystemChatId = QStringLiteral("system");

// A title or body line a peer wrote: one safe line, trimmed.
QString oneLine(const QString& text)
{
    return toSafeLine(text).trimmed();
}

bool isReadableKind(const QString& type)
{
    return type == u"text" || type == u"event" || type == u"location" || type == u"contact";
}

// Only a call record says whether it was a video call, and only when its
// "extends" carries a "type".
std::optional<bool> callVideoOf(const Message& message)
{
    // No value means the kind of call is unknown, which the preview label is told as such instead
    // of being given false. A type of 1 gives true, any other number false.
    if (message.type != u"webrtc" || !message.ext.contains(QStringLiteral("type")))
        return std::nullopt;
    return asInt(message.ext.value(QStringLiteral("type"))) == 1;
}

} // namespace

std::optional<MessageNotification>
messageNotificationOf(const std::optional<Conversation>& conversation, const Message& message,
                      const QString& myUserId, const Translate& translate)
{
    // With an empty myUserId the test is skipped; otherwise a message without a sender id would
    // match it and be dropped as the user's own.
    if (!myUserId.isEmpty() && message.fromUserId == myUserId)
        return std::nullopt;
    // A message that comes without its conversation counts as not muted.
    if (conversation && conversation->isNotice == 0)
        return std::nullopt;
    QString title;
    if (conversation)
        title = oneLine(ConversationRules::displayNameOf(*conversation, translate));
    // Tested after trimming, so a name made only of spaces falls through to the next source.
    if (title.isEmpty())
        title = oneLine(message.fromUserName);
    if (title.isEmpty() && message.conversationId == kSystemChatId)
        title = translate(QStringLiteral("user.systemNotice"), {});
    if (title.isEmpty())
        return std::nullopt;
    return MessageNotification{message.conversationId, title,
                               notificationBodyOf(message, translate)};
}

QString notificationBodyOf(const Message& message, const Translate& translate)
{
    const std::optional<bool> video = callVideoOf(message);
    const QString text =
        message.type == Message::defaultType ? typedPreviewText(message.content)
        : isReadableKind(message.type)       ? previewText(message.content)
                                             : ConversationRules::preview(translate, message.type, video);
    if (text.isEmpty())
        return oneLine(ConversationRules::preview(translate, message.type, video));
    const QString sender = oneLine(message.fromUserName);
    // Without a usable sender name a group message shows its bare text, with no leading colon.
    if (message.isGroup == 1 && !sender.isEmpty())
        return sender + QStringLiteral(": ") + oneLine(text);
    return oneLine(text);
}

std::optional<MessageNotification> messageNotificationFromPush(const PushData& data,
                                                               const QString& myUserId,
                                                               const Translate& translate)
{
    // When this yields no object, message stays empty, and the id, title and body all come from
    // the push's own fields.
    const std::optional<QJsonObject> payload = jsonObjectOf(data.value(QStringLiteral("payload")));
    std::optional<Message> message;
    if (payload)
        message = Message::fromServerJson(*payload, Message::conversationIdFor(*payload, myUserId));
    if (message && !myUserId.isEmpty() && message->fromUserId == myUserId)
        return std::nullopt;

    QString conversationId = message ? message->conversationId : QString();
    if (conversationId.isEmpty())
        conversationId = data.value(QStringLiteral("contact_id")).trimmed();
    if (conversationId.isEmpty())
        return std::nullopt;

    // The payload's displayName wins over the sender's name, and the push's own title comes last,
    // even when a message was parsed.
    QString title;
    if (payload)
        title = oneLine(asText(
            asMap(payload->value(QStringLiteral("contactInfo"))).value(QStringLiteral("displayName"))));
    if (title.isEmpty() && message)
        title = oneLine(message->fromUserName);
    if (title.isEmpty())
        title = oneLine(data.value(QStringLiteral("title")));
    if (title.isEmpty())
        return std::nullopt;

    // Once a message was parsed, the push's content is not used, even if the body is only the
    // kind's label.
    const QString body = message ? notificationBodyOf(*message, translate)
                                 : oneLine(data.value(QStringLiteral("content")));
    return MessageNotification{conversationId, title, body};
}

} // namespace tessaro
