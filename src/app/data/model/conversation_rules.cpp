#include "data/model/conversation_rules.h"

#include "core/util/emoji_text.h"
#include "data/model/recall_notice.h"

#include <QHash>
#include <QtNumeric>
#include <algorithm>
#include <limits>

namespace tessaro::ConversationRules {

namespace {

// Counts come from the server leniently and may be anything; a count at the
// top of the range stays there rather than overflow.
qint64 plusOne(qint64 count)
{
    return count < std::numeric_limits<qint64>::max() ? count + 1 : count;
}

qint64 plus(qint64 total, qint64 count)
{
    qint64 sum = 0;
    if (qAddOverflow(total, count, &sum))
        return count > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// The kinds whose list preview is their stored text rather than their label
// (as previewOf shows them).
bool previewIsText(const QString& type)
{
    return type == u"text" || type == u"event" || type == u"location" || type == u"contact";
}

// Whether the list shows something under the title (see previewOf).
bool hasPreview(const Conversation& c)
{
    return !c.lastContent.isEmpty() || !previewIsText(c.lastType);
}

QString bracketed(const Translate& translate, const QString& key)
{
    return u'[' + translate(key, {}) + u']';
}

} // namespace

QList<Conversation> sorted(const QList<Conversation>& conversations)
{
    QList<Conversation> result = conversations;
    // A conversation without a known time ranks as time 0, below every known
    // one; the stable sort keeps input order among equals.
    const auto rank = [](const Conversation& c) { return std::max<qint64>(c.lastSendTime, 0); };
    std::stable_sort(
        result.begin(), result.end(),
        [&rank](const Conversation& a, const Conversation& b) { return rank(a) > rank(b); });
    return result;
}

QList<Conversation> topFirst(const QList<Conversation>& conversations)
{
    QList<Conversation> result = sorted(conversations);
    std::stable_partition(result.begin(), result.end(),
                          [](const Conversation& c) { return c.isTop == 1; });
    return result;
}

Totals totals(const QList<Conversation>& conversations)
{
    Totals totals;
    for (const Conversation& c : conversations) {
        const bool alerts = c.isNotice == 1;
        if (alerts && hasPreview(c))
            totals.unread = plus(totals.unread, c.unread);
        if (c.isAt >= 1)
            totals.at = plus(totals.at, c.isAt);
        if (alerts && (c.unread > 0 || c.isAt > 0))
            totals.ids.append(c.id);
    }
    return totals;
}

QString displayNameOf(const Conversation& conversation, const Translate& translate)
{
    if (conversation.id == u"system" || conversation.isGroup == 2)
        return translate(QStringLiteral("user.systemNotice"), {});
    if (conversation.id == u"-1")
        return translate(QStringLiteral("user.myFavorites"), {});
    if (!conversation.displayName.isEmpty())
        return conversation.displayName;
    return conversation.id;
}

QString preview(const Translate& translate, const QString& messageType,
                std::optional<bool> callVideo)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("image"), QStringLiteral("common.image")},
        {QStringLiteral("emoji"), QStringLiteral("common.diyEmoji")},
        {QStringLiteral("voice"), QStringLiteral("common.voice")},
        {QStringLiteral("video"), QStringLiteral("common.video")},
        {QStringLiteral("file"), QStringLiteral("common.file")},
        {QStringLiteral("location"), QStringLiteral("common.location")},
        {QStringLiteral("contact"), QStringLiteral("common.idcard")},
        {QStringLiteral("melodeck"), QStringLiteral("common.music")},
        {QStringLiteral("news"), QStringLiteral("common.news")},
    };
    if (messageType == u"webrtc") {
        if (!callVideo)
            return bracketed(translate, QStringLiteral("common.webrtc"));
        return bracketed(translate, *callVideo ? QStringLiteral("common.videoCalling")
                                               : QStringLiteral("common.voiceCalling"));
    }
    return bracketed(translate, keys.value(messageType, QStringLiteral("common.nonsupportMsg")));
}

QString previewOf(const Conversation& conversation, const Translate& translate)
{
    const QString& type = conversation.lastType;
    if (type == Conversation::recalledLastType)
        return conversation.lastContent.isEmpty() ? translate(QStringLiteral("message.undoMsged"), {})
                                                  : toSafeLine(conversation.lastContent).trimmed();
    // As stored (the tile turns the tokens into emoji), kept to one safe line.
    if (type == u"text" || type == u"event" || type == u"location" || type == u"contact")
        return toSafeLine(conversation.lastContent).trimmed();
    return preview(translate, type);
}

ConversationApplyResult applyIncoming(const std::optional<Conversation>& stored,
                                      const Message& message, const QString& userId)
{
    Conversation base;
    if (stored) {
        base = *stored;
    } else {
        // Every other member keeps the value of a conversation the server
        // never described.
        base.id = message.conversationId;
        base.displayName = message.fromUserName;
        base.avatar = message.fromUserAvatar;
        base.isGroup = message.isGroup;
    }

    // A message that comes recalled shows as the recall line, never with
    // its words.
    const bool recalled = message.isUndo == 1;
    Conversation c = base.copyWith(
        recalled ? recallNoticeOf(message) : message.content,
        Conversation::Changes{
            .lastSendTime = message.sendTime,
            .lastType = recalled ? Conversation::recalledLastType : message.type,
        });
    if (message.fromUserId != userId)
        c.unread = plusOne(c.unread);
    if (message.atUsers.contains(userId))
        c.isAt = plusOne(c.isAt);
    return {c};
}

} // namespace tessaro::ConversationRules
