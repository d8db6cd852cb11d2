/*
 * Splits the server's configuration into typed blocks, each parsed by its own type, and keeps the
 * received object beside them. The upload limit has no typed field and is read from that object on
 * each call.
 */
#include "core/model/global_config.h"

#include "core/util/json_value.h"

namespace tessaro {

GlobalConfig GlobalConfig::fromJson(const QJsonObject& json)
{
    if (json.isEmpty())
        return {};
    GlobalConfig c;
    c.sysInfo = SysInfo::fromJson(asMap(json.value(u"sysInfo")));
    c.chatInfo = ChatInfo::fromJson(asMap(json.value(u"chatInfo")));
    c.compass = CompassConfig::fromJson(asMap(json.value(u"compass")));
    c.demoMode = asBool(json.value(u"demon_mode"), false);
    c.raw = json;
    return c;
}

QJsonObject GlobalConfig::toJson() const
{
    return QJsonObject{
        {QStringLiteral("sysInfo"), sysInfo.toJson()},
        {QStringLiteral("chatInfo"), chatInfo.toJson()},
        {QStringLiteral("compass"), compass.toJson()},
        {QStringLiteral("demon_mode"), demoMode},
    };
}

qint64 GlobalConfig::maxUploadMb() const
{
    // raw is empty in a default or restored configuration, which therefore gets the default limit.
    const QJsonValue upload = raw.value(u"fileUpload");
    if (!upload.isObject())
        return defaultMaxUploadMb;
    // Through the text form so that 20.5 is refused rather than truncated.
    const QString size = asText(upload.toObject().value(u"size"));
    // Unusable text becomes 0 and so joins zero and negative sizes in giving 10.
    const qint64 mb = asInt(QJsonValue(size), 0);
    return mb > 0 ? mb : defaultMaxUploadMb;
}

} // namespace tessaro
