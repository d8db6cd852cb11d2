/*
 * Maps the server's contact keys, some with alternative names, onto Contact and forms its title
 * and log text.
 */
#include "data/model/contact.h"

#include "core/util/json_value.h"
#include "data/model/model_json.h"

namespace tessaro {

Contact Contact::fromServerJson(const QJsonObject& map)
{
    Contact c;
    c.id = asText(firstNonNull(map, {u"id", u"user_id", u"group_id"}));
    c.displayName = asText(firstNonNull(map, {u"displayName", u"realname", u"name"}));
    // Read on its own as well, so the full name survives when a nickname fills displayName.
    c.realName = asText(map.value(u"realname"));
    c.avatar = asText(map.value(u"avatar"));
    c.isGroup = asInt(map.value(u"is_group"), 0);
    c.indexLetter = asText(map.value(u"index"));
    c.namePy = asText(map.value(u"name_py"));
    c.account = asText(map.value(u"account"));
    c.isOnline = asInt(map.value(u"is_online"), 0);
    c.role = asInt(map.value(u"role"), 0);
    c.ownerId = asText(map.value(u"owner_id"));
    // Keep this list in step with the reads above: a key listed but not read is lost, one read but
    // not listed is kept twice.
    c.extra = withoutKeys(map, {u"id", u"user_id", u"group_id", u"displayName", u"realname",
                                u"name", u"avatar", u"is_group", u"index", u"name_py", u"account",
                                u"is_online", u"role", u"owner_id"});
    return c;
}

QString Contact::title() const
{
    if (!displayName.isEmpty())
        return displayName;
    if (!realName.isEmpty())
        return realName;
    return id;
}

QString Contact::toString() const
{
    // One arg call fills all three places, so a "%3" inside a name stays as it is.
    return QStringLiteral("Contact(%1, \"%2\", isGroup=%3)")
        .arg(id, displayName, QString::number(isGroup));
}

} // namespace tessaro
