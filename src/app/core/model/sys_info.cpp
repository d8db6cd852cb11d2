/*
 * Reads the server's system block into SysInfo and writes it back under the same keys.
 */
#include "core/model/sys_info.h"

#include "core/util/json_value.h"

namespace tessaro {

SysInfo SysInfo::fromJson(const QJsonObject& json)
{
    // A default-made object supplies the fallbacks, so the numbers stand only in the struct:
    // without "regtype", regType reads as 2.
    const SysInfo d;
    SysInfo s;
    s.logo = asText(json.value(u"logo"));
    s.name = asText(json.value(u"name"), d.name);
    s.diyName = asInt(json.value(u"diyName"), d.diyName);
    s.regAuth = asInt(json.value(u"regauth"), d.regAuth);
    s.regType = asInt(json.value(u"regtype"), d.regType);
    s.runMode = asInt(json.value(u"runMode"), d.runMode);
    s.ipRegion = asInt(json.value(u"ipregion"), d.ipRegion);
    s.multipleLogin = asInt(json.value(u"multipleLogin"), d.multipleLogin);
    return s;
}

QJsonObject SysInfo::toJson() const
{
    // The keys must keep the spelling fromJson reads, such as "regauth" for regAuth, or a written
    // value would read back as its default.
    return QJsonObject{
        {QStringLiteral("logo"), logo},         {QStringLiteral("name"), name},
        {QStringLiteral("diyName"), diyName},   {QStringLiteral("regauth"), regAuth},
        {QStringLiteral("regtype"), regType},   {QStringLiteral("runMode"), runMode},
        {QStringLiteral("ipregion"), ipRegion}, {QStringLiteral("multipleLogin"), multipleLogin},
    };
}

} // namespace tessaro
