#include "features/chat/chat_row.h"

#include "core/util/boxed_text.h"
#include "core/util/emoji_text.h"
#include "core/util/json_value.h"
#include "core/util/link_parser.h"
#include "core/util/rich_text.h"
#include "data/model/conversation_rules.h"
#include "data/model/recall_notice.h"
#include "domain/chat/message_actions.h"

#include <QSet>

namespace tessaro {

namespace {

const QSet<QString>& mediaTypes()
{
    static const QSet<QString> types = {
        QStringLiteral("image"),   QStringLiteral("emoji"),    QStringLiteral("voice"),
        QStringLiteral("video"),   QStringLiteral("file"),     QStringLiteral("location"),
        QStringLiteral("contact"), QStringLiteral("webrtc"),   QStringLiteral("melodeck"),
        QStringLiteral("news"),
    };
    return types;
}

void appendLinks(MessageText& out, const QString& piece)
{
    for (const LinkSegment& segment : parseLinkSegments(piece)) {
        if (const auto* link = std::get_if<UrlLinkSegment>(&segment)) {
            out.links.append({int(out.text.size()), int(link->text.size()), link->url});
            out.text += link->text;
        } else {
            out.text += std::get<PlainLinkSegment>(segment).text;
        }
    }
}

} // namespace

MessageText messageTextOf(const QString& content)
{
    // What a person typed is text: a "<" in it is a "<", never the start of
    // markup that would swallow the words after it.
    MessageText logical;
    for (const EmojiSegment& segment : parseEmojiSegments(withVisibleControls(content))) {
        // A token names any code point, a control or an override too.
        if (const auto* emoji = std::get_if<EmojiCharSegment>(&segment))
            logical.text += withVisibleControls(emoji->chars);
        else
            appendLinks(logical, std::get<TextEmojiSegment>(segment).text);
    }
    MessageText out;
    QList<qsizetype> at;
    out.text = isolateLines(logical.text, &at);
    for (const MessageTextLink& link : std::as_const(logical.links)) {
        const qsizetype start = at.at(link.start);
        out.links.append({int(start), int(at.at(link.start + link.length) - start), link.url});
    }
    return out;
}

BubbleStatus bubbleStatusOf(const Message& message, bool mine)
{
    if (!mine || message.status == Message::statusSent)
        return BubbleStatus::None;
    return message.isFailed() ? BubbleStatus::Failed : BubbleStatus::Going;
}

qint64 senderRoleOf(const Message& message)
{
    constexpr qint64 none = 3;
    const QJsonValue given = message.extra.contains(QStringLiteral("role"))
                                 ? message.extra.value(QStringLiteral("role"))
                                 : message.ext.value(QStringLiteral("role"));
    if (given.isUndefined() || given.isNull())
        return none;
    bool ok = false;
    const qint64 role = asText(given).trimmed().toLongLong(&ok);
    return ok ? role : none;
}

BubbleKind bubbleKindOf(const Message& message)
{
    if (message.isUndo == 1 || message.type == u"event")
        return BubbleKind::System;
    if (message.type == Message::defaultType)
        return BubbleKind::Text;
    return mediaTypes().contains(message.type) ? BubbleKind::Media : BubbleKind::Unsupported;
}

QString systemTextOf(const Message& message, bool mine, const Translate& t)
{
    const auto shown = [](const QString& serverText) {
        return isolateLines(withVisibleControls(richToPlainText(serverText)));
    };
    if (message.isUndo != 1)
        return shown(message.content);
    // Someone else's recall shows the server's notice only when one came
    // with it: a recalled message may still hold its words (its sender can
    // edit them again; a page of history brings them back), and they are
    // gone from every screen.
    const QString notice = mine ? QString() : recallNoticeOf(message);
    return notice.isEmpty() ? t(QStringLiteral("message.undoMsged"), {}) : shown(notice);
}

QString quoteTextOf(const Message& message)
{
    if (message.type != Message::defaultType)
        return {};
    // The quote its sender's client wrote: a name and a line of what was
    // typed, text as it stands.
    return toSafeLine(asText(message.ext.value(QStringLiteral("content")))).trimmed();
}

QString placeholderTextOf(const Message& message, const Translate& t)
{
    if (bubbleKindOf(message) == BubbleKind::Media)
        return ConversationRules::preview(t, message.type);
    return t(unsupportedKeyOf(message.type), {});
}

bool hasTail(const QString& type)
{
    return type == u"text" || type == u"voice" || type == u"webrtc";
}

} // namespace tessaro
