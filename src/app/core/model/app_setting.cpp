/*
 * Converts the user's switches to and from JSON and makes changed copies. Reading falls back to
 * the struct's defaults, while copying falls back to the current values. A new switch has to be
 * added to each of these conversions.
 */
#include "core/model/app_setting.h"

#include "core/util/json_value.h"

namespace tessaro {

AppSetting AppSetting::fromJson(const QJsonObject& json)
{
    // Supplies the fallbacks, so the defaults are stated only in the struct.
    const AppSetting d;
    AppSetting s;
    s.voiceStatus = asBool(json.value(u"voiceStatus"), d.voiceStatus);
    s.vibrateStatus = asBool(json.value(u"vibrateStatus"), d.vibrateStatus);
    s.circleAvatar = asBool(json.value(u"circleAvatar"), d.circleAvatar);
    return s;
}

QJsonObject AppSetting::toJson() const
{
    return QJsonObject{
        {QStringLiteral("voiceStatus"), voiceStatus},
        {QStringLiteral("vibrateStatus"), vibrateStatus},
        {QStringLiteral("circleAvatar"), circleAvatar},
    };
}

AppSetting AppSetting::copyWith(const Changes& changes) const
{
    AppSetting s = *this;
    // An optional that holds false still replaces the value; only an unset one keeps it.
    s.voiceStatus = changes.voiceStatus.value_or(voiceStatus);
    s.vibrateStatus = changes.vibrateStatus.value_or(vibrateStatus);
    s.circleAvatar = changes.circleAvatar.value_or(circleAvatar);
    return s;
}

} // namespace tessaro
