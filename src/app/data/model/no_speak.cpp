/*
 * Turns a mute choice into request values and an end time into a label. A choice keeps its day
 * count as given; the limit is applied only on the way out, so custom(400) is sent and printed as
 * 365 days yet compares unequal to custom(365).
 */
#include "data/model/no_speak.h"

#include "core/util/clock.h"
#include "core/util/time_format.h"
#include "data/model/time_units.h"

#include <algorithm>

namespace tessaro {

qint64 NoSpeakChoice::clampedDays() const
{
    return std::clamp(days_, minDays, maxDays);
}

QString NoSpeakChoice::toString() const
{
    if (timer_ != 0)
        return QStringLiteral("NoSpeakChoice.preset(") + QString::number(timer_) + u')';
    return QStringLiteral("NoSpeakChoice.custom(") + QString::number(clampedDays()) +
           QStringLiteral(" 天)");
}

QJsonObject noSpeakPayload(const std::optional<NoSpeakChoice>& choice, const QString& groupId,
                           const QString& userId)
{
    return QJsonObject{
        {QStringLiteral("id"), groupId},
        {QStringLiteral("user_id"), userId},
        {QStringLiteral("noSpeakDay"), choice ? choice->clampedDays() : 0},
        {QStringLiteral("noSpeakTimer"), choice ? choice->noSpeakTimer() : 0},
    };
}

QString noSpeakExpiryLabel(const QJsonValue& time, const Clock& clock)
{
    const qint64 ms = toMillis(time);
    // An end time equal to the clock's present already counts as passed.
    if (ms <= 0 || ms <= clock.nowMs())
        return {};
    return dateFormat(QStringLiteral("m-d H:i"), ms, clock);
}

} // namespace tessaro
