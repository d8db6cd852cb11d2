/*
 * Turns the server's loosely typed map about a user into a UserDetail and derives the names to
 * show from it. fromServerJson does the reading, trying two spellings of some keys in order. The
 * name methods then fall back on one another, from nickname to name to id, and toContact builds on
 * the end of that chain.
 */
#include "data/model/user_detail.h"

#include "core/util/json_value.h"
#include "data/model/model_json.h"

namespace tessaro {

UserDetail UserDetail::fromServerJson(const QJsonObject& map)
{
    UserDetail d;
    d.id = asText(firstNonNull(map, {u"user_id", u"id"}));
    d.name = asText(firstNonNull(map, {u"realname", u"displayName"}));
    d.account = asText(map.value(u"account"));
    d.avatar = asText(map.value(u"avatar"));
    d.motto = asText(map.value(u"motto"));
    d.sex = asInt(map.value(u"sex"), -1);
    d.location = asText(map.value(u"location"));
    d.friendInfo = asMap(map.value(u"friend"));
    d.contactInfo = asMap(firstNonNull(map, {u"contactInfo", u"contact_info"}));
    d.groupInfo = asMap(firstNonNull(map, {u"groupInfo", u"group_info"}));
    return d;
}

QString UserDetail::nickname() const
{
    return asText(friendInfo.value(u"nickname"));
}

QString UserDetail::friendId() const
{
    return asText(friendInfo.value(u"friend_id"), id);
}

QString UserDetail::title() const
{
    return name.isEmpty() ? id : name;
}

QString UserDetail::displayName() const
{
    const QString nick = nickname();
    return nick.isEmpty() ? title() : nick;
}

Contact UserDetail::toContact() const
{
    Contact c;
    c.id = id;
    // The fallback is the derived name, not the plain one: without a displayName in the
    // conversation map, a friend "Robert" nicknamed "Bo" becomes the contact "Bo".
    c.displayName = asText(contactInfo.value(u"displayName"), displayName());
    c.avatar = asText(contactInfo.value(u"avatar"), avatar);
    c.isGroup = asInt(contactInfo.value(u"is_group"), 0);
    c.account = account;
    c.extra = contactInfo;
    return c;
}

QString UserDetail::toString() const
{
    return QStringLiteral("UserDetail(%1, %2, friend=%3, nickname=%4)")
        .arg(id, name, isFriend() ? QStringLiteral("true") : QStringLiteral("false"), nickname());
}

} // namespace tessaro
