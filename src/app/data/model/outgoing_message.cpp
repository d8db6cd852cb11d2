/*
 * Builds the JSON body of a message about to be sent, the quote map for a reply and the text of a
 * group-call record. A quote reaches the body through the payload's quote field and takes the
 * place of the ext map there. Nothing is stored between calls.
 */
#include "data/model/outgoing_message.h"

#include "core/util/emoji_text.h"
#include "core/util/rich_text.h"
#include "core/util/call_format.h"
#include "data/model/conversation_rules.h"

#include <QJsonArray>

namespace tessaro {

QJsonObject buildOutgoingPayload(const OutgoingPayload& payload)
{
    QJsonObject fromUser = payload.user.toJson();
    // Set after toJson so that the user's id is in the map in any case; insert replaces a value
    // already under that key.
    fromUser.insert(QStringLiteral("id"), payload.user.id);

    // A quote wins over ext: with both set, ext is not sent. With neither, the key is still
    // present and holds null.
    QJsonValue extends = QJsonValue::Null;
    if (payload.quote)
        extends = *payload.quote;
    else if (!payload.ext.isEmpty())
        extends = payload.ext;

    QJsonObject body{
        {QStringLiteral("id"), payload.clientId},
        {QStringLiteral("sendTime"), payload.sendTime},
        {QStringLiteral("status"), Message::statusGoing},
        {QStringLiteral("type"), payload.type},
        {QStringLiteral("content"), payload.content},
        {QStringLiteral("is_read"), 0},
        {QStringLiteral("is_group"), payload.isGroup},
        {QStringLiteral("file_id"), payload.fileId},
        {QStringLiteral("file_cate"), 0},
        {QStringLiteral("fileName"), payload.fileName},
        {QStringLiteral("fileSize"), payload.fileSize},
        {QStringLiteral("extends"), extends},
        {QStringLiteral("fromUser"), fromUser},
        {QStringLiteral("from_user"), payload.user.id},
        {QStringLiteral("toContactId"), payload.toContactId},
    };
    // Tested apart from the quote: pid decides only this key, and the quote decides only
    // "extends".
    if (payload.pid)
        body.insert(QStringLiteral("pid"), *payload.pid);
    if (!payload.at.isEmpty())
        body.insert(QStringLiteral("at"), QJsonArray::fromStringList(payload.at));
    return body;
}

QJsonObject buildQuote(const Message& message, const Translate& translate)
{
    const QString& type = message.type;
    // Kinds whose content can be shown as a line of text. For the others the content is not used
    // at all, only a label chosen by the type.
    const bool readable =
        type == u"text" || type == u"event" || type == u"location" || type == u"contact";
    // A text message is what a person typed: its "<" is text, not markup.
    const QString preview =
        type == Message::defaultType ? toSafeLine(message.content).trimmed()
        : readable                   ? toSafeLine(richToSingleLine(message.content))
                                     : ConversationRules::preview(translate, type);
    // The default QJsonValue is null, so the "msg_id" key stays in the map even without an id.
    return {
        {QStringLiteral("msg_id"), message.msgId ? QJsonValue(*message.msgId) : QJsonValue()},
        {QStringLiteral("content"), message.fromUserName + QStringLiteral("：") + preview},
        {QStringLiteral("user_id"), message.fromUserId},
        {QStringLiteral("realname"), message.fromUserName},
    };
}

QString groupCallRecordText(const Translate& translate, qint64 seconds)
{
    static const QString placeholder = QStringLiteral("{time}");
    const QString length = formatCallRecordDuration(seconds);
    QString text = translate(QStringLiteral("group.callRecord"), {});
    // Checked first because replace returns the text either way and would not tell whether the
    // placeholder was there, which would lose the length.
    if (text.contains(placeholder))
        return text.replace(placeholder, length);
    return text + QLatin1Char(' ') + length;
}

} // namespace tessaro
