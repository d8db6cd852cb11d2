/*
 * Reads server maps into Message values, merges a newer server copy onto a message already held,
 * and renders a message for the log. fromServerJson keeps the map's keys in serverKeys, because
 * afterwards a default looks the same as a value that was sent. overlayWith asks that key set
 * before it lets most server fields replace its own.
 */
#include "data/model/message.h"

#include "core/util/json_value.h"
#include "data/model/model_json.h"
#include "data/model/time_units.h"

namespace tessaro {

namespace {

constexpr qsizetype logContentLength = 20;

// Whether the text reads whole as an integer by the lenient integer rule: only
// then do two different fallbacks give the same result.
bool isWholeNumber(const QString& text)
{
    // "42" gives 42 both times; "abc" gives 0 and then 1, so the results differ.
    const QJsonValue value(text);
    return asInt(value, 0) == asInt(value, 1);
}

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

bool isNonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// The first count characters (code points: a pair is never split).
QString leading(const QString& text, qsizetype count)
{
    qsizetype end = 0;
    for (qsizetype taken = 0; end < text.size() && taken < count; ++taken) {
        // end counts UTF-16 units and taken counts characters: an emoji stored as a pair moves end
        // by 2 and taken by 1. A surrogate without its partner counts as one character.
        const bool pair = text.at(end).isHighSurrogate() && end + 1 < text.size() &&
                          text.at(end + 1).isLowSurrogate();
        end += pair ? 2 : 1;
    }
    return text.left(end);
}

} // namespace

Message Message::fromServerJson(const QJsonObject& map, const QString& conversationId)
{
    const QJsonObject sender = asMap(map.value(u"fromUser"));
    const QJsonObject extension = asMap(map.value(u"extends"));

    Message m;
    const QJsonValue id = map.value(u"id");
    // The one key "id" feeds two fields. A nonzero whole number such as "42" becomes serverId, a
    // text such as "abc" becomes clientId, and "0" or a missing id sets neither.
    if (const qint64 number = asInt(id, 0); number != 0)
        m.serverId = number;
    if (const QString text = asText(id); !text.isEmpty() && !isWholeNumber(text))
        m.clientId = text;
    m.msgId = nonEmpty(asText(map.value(u"msg_id")));

    m.fromUserId = asText(firstNonNull(sender, {u"id", u"user_id"}));
    m.fromUserName = asText(firstNonNull(sender, {u"displayName", u"realname"}));
    m.fromUserAvatar = asText(sender.value(u"avatar"));

    m.toContactId = asText(map.value(u"toContactId"));
    m.toUser = asText(map.value(u"toUser"));
    m.type = asText(map.value(u"type"), defaultType);
    m.content = asText(map.value(u"content"));
    m.sendTime = toMillis(map.value(u"sendTime"));
    m.atUsers = textsOf(asList(map.value(u"at")));

    m.isGroup = asInt(map.value(u"is_group"), 0);
    m.isUndo = asInt(map.value(u"is_undo"), 0);
    m.isMobile = asInt(extension.value(u"isMobile"), 0);
    // Unread whatever the map holds. overlayWith only raises this flag, so merging such a copy
    // leaves a read message read.
    m.isRead = 0;

    const QString status = asText(map.value(u"status"));
    // Any status other than going and failed, a missing one included, counts as sent.
    m.status = status == statusGoing || status == statusFailed ? status : statusSent;

    m.ext = extension;
    m.extra = withoutKeys(map, {u"fromUser", u"extends"});
    m.serverKeys = ServerKeys(map);
    m.conversationId = conversationId;
    return m;
}

QString Message::conversationIdFor(const QJsonObject& map, const QString& userId)
{
    const QString to = asText(map.value(u"toContactId"));
    // With toContactId "u3" and toUser "u7", the user u7 gets "u3" and the user u3 gets "u7". If
    // toUser is empty, u3 gets their own id back.
    if (to != userId)
        return to;
    const QString toUser = asText(map.value(u"toUser"));
    return toUser.isEmpty() ? to : toUser;
}

Message Message::overlayWith(const Message& server) const
{
    const auto present = [&server](const QString& key) {
        // Without a key set nothing tells a default from a sent value, so every key counts as
        // present and the tests on the values alone decide.
        return !server.serverKeys || server.serverKeys->contains(key);
    };
    const auto text = [&present](const QString& key, const QString& theirs, const QString& ours) {
        return present(key) && !theirs.isEmpty() ? theirs : ours;
    };
    // A 0 from the server never clears a flag, so a recalled message stays recalled when a copy
    // without the recall arrives late.
    const auto risen = [](qint64 theirs, qint64 ours) { return theirs == 1 ? 1 : ours; };

    // Built afresh, so the result has no key set: it is no longer one server map.
    Message m;
    // The row id belongs to the local store, so it comes from this message and never from the
    // server copy.
    m.localId = localId;
    m.serverId = server.serverId ? server.serverId : serverId;
    m.msgId = present(QStringLiteral("msg_id")) && isNonEmpty(server.msgId) ? server.msgId : msgId;
    m.clientId = isNonEmpty(server.clientId) ? server.clientId : clientId;
    m.conversationId = server.conversationId.isEmpty() ? conversationId : server.conversationId;

    const QString sender = QStringLiteral("fromUser");
    m.fromUserId = text(sender, server.fromUserId, fromUserId);
    m.fromUserName = text(sender, server.fromUserName, fromUserName);
    m.fromUserAvatar = text(sender, server.fromUserAvatar, fromUserAvatar);
    m.toContactId = text(QStringLiteral("toContactId"), server.toContactId, toContactId);
    m.toUser = text(QStringLiteral("toUser"), server.toUser, toUser);
    // The key test matters most here: a map without "type" reads as defaultType, which is not
    // empty and would otherwise turn a held image message into text.
    m.type = text(QStringLiteral("type"), server.type, type);
    m.content = text(QStringLiteral("content"), server.content, content);

    // A time of 0 means unknown and must not replace a known one.
    m.sendTime =
        present(QStringLiteral("sendTime")) && server.sendTime >= 1 ? server.sendTime : sendTime;
    m.atUsers =
        present(QStringLiteral("at")) && !server.atUsers.isEmpty() ? server.atUsers : atUsers;
    m.ext = present(QStringLiteral("extends")) && !server.ext.isEmpty() ? server.ext : ext;
    m.isGroup =
        present(QStringLiteral("is_group")) && server.isGroup != 0 ? server.isGroup : isGroup;
    m.isRead = risen(server.isRead, isRead);
    m.isUndo = risen(server.isUndo, isUndo);
    m.isMobile = risen(server.isMobile, isMobile);
    // A copy marked going or failed leaves the status alone, so a message once sent does not fall
    // back.
    m.status = server.status == statusSent ? statusSent : status;

    // Merged key by key, unlike ext, which is replaced whole: local file data under keys the
    // server does not send survives, and for a shared key the server's value wins.
    m.extra = extra;
    for (auto it = server.extra.constBegin(); it != server.extra.constEnd(); ++it)
        m.extra.insert(it.key(), it.value());
    return m;
}

Message Message::copyWith(const Changes& changes) const
{
    // The copy keeps serverKeys, unlike the result of overlayWith. An absent change means keep, so
    // localId can be replaced here but not cleared.
    Message m = *this;
    if (changes.localId)
        m.localId = changes.localId;
    if (changes.status)
        m.status = *changes.status;
    return m;
}

QString Message::toString() const
{
    QString shown = leading(content, logContentLength);
    if (shown.size() < content.size())
        shown += u'…';
    // The arg call with several texts fills all places in one pass, so a "%1" inside the content
    // is printed as it stands and not taken for a place to fill.
    return QStringLiteral("Message(#%1 %2 \"%3\" conversation=%4 sendTime=%5)")
        .arg(serverId ? QString::number(*serverId) : QStringLiteral("-"), type, shown,
             conversationId, QString::number(sendTime));
}

} // namespace tessaro
