/*
 * Reads what a group shows before one joins it from a JSON map in which a field may come under
 * several key spellings. fromJson looks such fields up through firstPresent and turns flags into
 * booleans with tolerantFlag, whose fallback decides when the value says nothing usable.
 */
#include "data/model/group_join_info.h"

#include "core/net/api_response.h"
#include "core/util/json_value.h"

#include <initializer_list>

namespace tessaro {

namespace {

// Keys are tried in the order given. A null is passed over like a missing key, while an empty text
// ends the search.
QJsonValue firstPresent(const QJsonObject& map, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        const QJsonValue value = map.value(QLatin1String(key));
        if (!value.isNull() && !value.isUndefined())
            return value;
    }
    return QJsonValue::Undefined;
}

} // namespace

bool tolerantFlag(const QJsonValue& value, bool fallback)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    const QString text = asText(value).trimmed().toLower();
    if (text.isEmpty())
        return fallback;
    if (text == u"true")
        return true;
    if (text == u"false")
        return false;
    // Text "0" gives false and "2" gives true; "1.5" or a number too large for 64 bits does not
    // parse and gives the fallback.
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    return ok ? number != 0 : fallback;
}

GroupJoinInfo GroupJoinInfo::fromJson(const QJsonObject& map)
{
    GroupJoinInfo info;
    info.id = asText(firstPresent(map, {"id", "group_id"}));
    info.name = asText(firstPresent(map, {"name", "displayName"}));
    info.avatar = asText(map.value(u"avatar"));
    info.memberCount =
        asInt(firstPresent(map, {"groupUserCount", "group_user_count", "user_count"}));
    info.joined = tolerantFlag(firstPresent(map, {"isJoin", "is_join"}));
    // An object as it is, JSON text holding one decoded, anything else empty.
    const QJsonObject setting = asStringKeyedMap(map.value(u"setting"));
    // Only an explicit refusal closes the group: invite "0" or false does, while a setting without
    // that key stays open through the fallback true.
    info.inviteOpen = setting.isEmpty() || tolerantFlag(setting.value(u"invite"), true);
    info.inviteUid = asText(firstPresent(map, {"inviteUid", "invite_uid", "invite_id"}));
    info.qrUrl = asText(firstPresent(map, {"qrUrl", "qr_url"}));
    info.qrExpire = asText(firstPresent(map, {"qrExpire", "qr_expire"}));
    return info;
}

} // namespace tessaro
