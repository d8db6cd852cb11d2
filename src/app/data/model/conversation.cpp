/*
 * Reads conversation rows from server maps and makes changed copies of them. Both readers share
 * one parser, so list rows and contact info follow the same defaults; copyWith leaves the original
 * untouched.
 */
#include "data/model/conversation.h"

#include "core/util/json_value.h"
#include "data/model/model_json.h"
#include "data/model/time_units.h"

namespace tessaro {

Conversation Conversation::fromServerJson(const QJsonObject& map)
{
    Conversation c;
    c.id = asText(map.value(u"id"));
    c.displayName = asText(firstNonNull(map, {u"displayName", u"name"}));
    c.avatar = asText(map.value(u"avatar"));
    c.lastContent = asText(map.value(u"lastContent"));
    c.lastSendTime = toMillis(map.value(u"lastSendTime"));
    c.lastType = asText(map.value(u"type"), defaultLastType);
    c.isGroup = asInt(map.value(u"is_group"), 0);
    c.unread = asInt(map.value(u"unread"), 0);
    c.isAt = asInt(map.value(u"is_at"), 0);
    c.isTop = asInt(map.value(u"is_top"), 0);
    // The one number here that falls back to 1: a row without the key counts as having
    // notifications on.
    c.isNotice = asInt(map.value(u"is_notice"), 1);
    c.role = asInt(map.value(u"role"), 0);
    c.depId = asInt(map.value(u"dep_id"), 0);
    c.isOnline = asInt(map.value(u"is_online"), 0);
    c.draft = asText(map.value(u"draft"));
    // A key newly read above must be added here too, or its value is also stored in extra.
    c.extra =
        withoutKeys(map, {u"id", u"displayName", u"name", u"avatar", u"lastContent",
                          u"lastSendTime", u"type", u"is_group", u"unread", u"is_at", u"is_top",
                          u"is_notice", u"role", u"dep_id", u"is_online", u"draft"});
    return c;
}

Conversation Conversation::fromContactInfo(const QJsonObject& map)
{
    return fromServerJson(map);
}

Conversation Conversation::copyWith(const QString& newLastContent, const Changes& changes) const
{
    // Starting from a full copy keeps the draft, the pin and the extra keys.
    Conversation c = *this;
    c.lastContent = newLastContent;
    if (changes.lastSendTime)
        c.lastSendTime = *changes.lastSendTime;
    if (changes.lastType)
        c.lastType = *changes.lastType;
    // Tests presence, not value, so an unread count of 0 is applied as a real change.
    if (changes.unread)
        c.unread = *changes.unread;
    if (changes.isAt)
        c.isAt = *changes.isAt;
    return c;
}

QString Conversation::toString() const
{
    return QStringLiteral("Conversation(%1, \"%2\", unread=%3)")
        .arg(id, displayName, QString::number(unread));
}

} // namespace tessaro
