/*
 * Converts the server's chat block to and from JSON. Both directions use the same keys, so a key
 * changed in one must change in the other. Flags stay integers, as the server sends them.
 */
#include "core/model/chat_info.h"

#include "core/util/json_value.h"

namespace tessaro {

ChatInfo ChatInfo::fromJson(const QJsonObject& json)
{
    // A default-constructed block supplies the number fallbacks, so a missing redoTime becomes
    // 86400.
    const ChatInfo d;
    ChatInfo c;
    c.online = asInt(json.value(u"online"), d.online);
    c.webrtc = asInt(json.value(u"webrtc"), d.webrtc);
    c.dbDelMsg = asInt(json.value(u"dbDelMsg"), d.dbDelMsg);
    c.redoTime = asInt(json.value(u"redoTime"), d.redoTime);
    c.groupChat = asInt(json.value(u"groupChat"), d.groupChat);
    c.simpleChat = asInt(json.value(u"simpleChat"), d.simpleChat);
    // The STUN texts pass no fallback, unlike the numbers above.
    c.stun = asText(json.value(u"stun"));
    c.stunUser = asText(json.value(u"stunUser"));
    c.stunPass = asText(json.value(u"stunPass"));
    return c;
}

QJsonObject ChatInfo::toJson() const
{
    // Writes each key even when its value is the default.
    return QJsonObject{
        {QStringLiteral("online"), online},       {QStringLiteral("webrtc"), webrtc},
        {QStringLiteral("dbDelMsg"), dbDelMsg},   {QStringLiteral("redoTime"), redoTime},
        {QStringLiteral("groupChat"), groupChat}, {QStringLiteral("simpleChat"), simpleChat},
        {QStringLiteral("stun"), stun},           {QStringLiteral("stunUser"), stunUser},
        {QStringLiteral("stunPass"), stunPass},
    };
}

} // namespace tessaro
