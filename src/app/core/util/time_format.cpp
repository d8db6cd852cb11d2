/*
 * Turns epoch milliseconds into display labels. The formatters first pass the time through
 * shownTime, which converts it to the clock's zone or yields nothing, and nothing becomes the
 * empty string. timeFormat, hoursTimeFormat and feedTime then compare it with clock.now() and
 * choose a translation key or a numeric date from fillPattern. In timeFormat and feedTime the
 * tests run from recent to old, so each branch relies on the earlier ones having returned and
 * their order matters.
 */
#include "core/util/time_format.h"

#include "core/util/clock.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <array>
#include <optional>

namespace tessaro {
namespace {

constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kHourMs = 60 * kMinuteMs;

// The time in the clock's zone, or nothing for times that are never shown
// (below 1) or that the calendar cannot hold.
std::optional<QDateTime> shownTime(qint64 timeMs, const QTimeZone& zone)
{
    if (timeMs < 1)
        return std::nullopt;
    QDateTime local = QDateTime::fromMSecsSinceEpoch(timeMs, zone);
    if (!local.isValid() || !local.date().isValid())
        return std::nullopt;
    return local;
}

// Local midnight at the start of a calendar day. Day boundaries are taken
// from the calendar, never by subtracting 24 hours: days around a
// daylight-saving change are 23 or 25 hours long.
qint64 startOfDayMs(QDate date, const QTimeZone& zone)
{
    return date.startOfDay(zone).toMSecsSinceEpoch();
}

TranslateParams clockParams(const QDateTime& time, const Translate& translate)
{
    const int hour = time.time().hour();
    // Hours 0 and 12 both show as 12 on a 12-hour clock, while 13 shows as 1.
    const int hour12 = hour % 12 == 0 ? 12 : hour % 12;
    // The am/pm word is a translation of its own, fetched first and then passed as a parameter to
    // the outer label.
    const QString ap =
        translate(hour >= 12 ? QStringLiteral("time.pm") : QStringLiteral("time.am"), {});
    return {
        {QStringLiteral("ap"), ap},
        {QStringLiteral("h"), QString::number(hour12)},
        {QStringLiteral("H"), twoDigits(hour)},
        {QStringLiteral("mm"), twoDigits(time.time().minute())},
    };
}

QString weekdayKey(int dayOfWeek)
{
    static constexpr std::array<const char16_t*, 7> keys = {
        u"time.mon", u"time.tue", u"time.wed", u"time.thu", u"time.fri", u"time.sat", u"time.sun",
    };
    // Qt numbers Monday 1 to Sunday 7, so Sunday reads index 6. An invalid date has day 0, for
    // which at() throws; shownTime has already filtered those out for timeFormat.
    return QString::fromUtf16(keys.at(static_cast<std::size_t>(dayOfWeek - 1)));
}

QString fillPattern(const QString& pattern, const QDateTime& time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    QString out;
    // Room for fields that grow: "Y-m-d" has 5 characters and becomes 10, as in 2024-03-05.
    out.reserve(pattern.size() + 8);
    // Characters are looked up one by one and there is no escape, so a pattern cannot contain a
    // literal "m" or "d".
    for (const QChar c : pattern) {
        switch (c.unicode()) {
        case u'Y':
            out += QString::number(date.year());
            break;
        case u'm':
            out += twoDigits(date.month());
            break;
        case u'd':
            out += twoDigits(date.day());
            break;
        case u'H':
            out += twoDigits(clock.hour());
            break;
        case u'i':
            out += twoDigits(clock.minute());
            break;
        case u's':
            out += twoDigits(clock.second());
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

} // namespace

QString twoDigits(qint64 value)
{
    return value > 9 ? QString::number(value) : QStringLiteral("0") + QString::number(value);
}

QString dateFormat(const QString& pattern, qint64 timeMs, const Clock& clock)
{
    const auto time = shownTime(timeMs, clock.timeZone());
    return time ? fillPattern(pattern, *time) : QString();
}

QString timeFormat(qint64 timeMs, const Translate& translate, const Clock& clock)
{
    const QTimeZone zone = clock.timeZone();
    const auto time = shownTime(timeMs, zone);
    if (!time)
        return {};
    const QDate today = clock.now().date();

    // Only the lower bound is tested, so a time ahead of the clock, even tomorrow's, also takes
    // this label.
    if (timeMs >= startOfDayMs(today, zone))
        return translate(QStringLiteral("time.today"), clockParams(*time, translate));
    if (timeMs >= startOfDayMs(today.addDays(-1), zone))
        return translate(QStringLiteral("time.yesterday"), {});
    // The week starts on the Monday on or before today.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    // Today and yesterday are already handled, so on a Thursday this covers Monday and Tuesday,
    // and on a Monday or Tuesday nothing is left for it.
    if (timeMs >= startOfDayMs(monday, zone))
        return translate(weekdayKey(time->date().dayOfWeek()), {});
    // Tested after the week, so on Thursday 2 January 2025 the Monday before, 30 December 2024,
    // still shows as a weekday and not as a full date.
    if (timeMs >= startOfDayMs(QDate(today.year(), 1, 1), zone))
        return fillPattern(QStringLiteral("m-d"), *time);
    return fillPattern(QStringLiteral("Y-m-d"), *time);
}

QString hoursTimeFormat(qint64 timeMs, const Translate& translate, const Clock& clock)
{
    const auto time = shownTime(timeMs, clock.timeZone());
    if (!time)
        return {};
    const QDate date = time->date();
    const QDate today = clock.now().date();

    TranslateParams params = clockParams(*time, translate);
    params.append({QStringLiteral("y"), QString::number(date.year())});
    params.append({QStringLiteral("m"), twoDigits(date.month())});
    params.append({QStringLiteral("d"), twoDigits(date.day())});

    // Compares calendar years, not elapsed time: just after midnight on 1 January, a message from
    // a few minutes earlier already gets the year form.
    if (date.year() != today.year())
        return translate(QStringLiteral("time.chatYear"), params);
    if (date == today)
        return translate(QStringLiteral("time.chatToday"), params);
    return translate(QStringLiteral("time.chatDay"), params);
}

QString feedTime(qint64 timeMs, const Translate& translate, const Clock& clock)
{
    const auto time = shownTime(timeMs, clock.timeZone());
    if (!time)
        return {};
    const QDateTime now = clock.now();
    const qint64 elapsedMs = now.toMSecsSinceEpoch() - timeMs;

    // Division drops the remainder: 59,999 ms gives 0 and 60,000 ms gives 1. A time ahead of the
    // clock gives 0 or less and so reads as just now.
    const qint64 minutes = elapsedMs / kMinuteMs;
    if (minutes < 1)
        return translate(QStringLiteral("time.justNow"), {});
    if (minutes < 60)
        return translate(QStringLiteral("time.minAgo"),
                         {{QStringLiteral("min"), QString::number(minutes)}});
    const qint64 hours = elapsedMs / kHourMs;
    if (hours < 24)
        return translate(QStringLiteral("time.hourAgo"),
                         {{QStringLiteral("hour"), QString::number(hours)}});

    // From 24 hours on, calendar days count instead of hours. At Wednesday 10:00, Tuesday 09:00 is
    // one day back and Monday 23:00 is two, though only 35 hours have passed.
    const qint64 days = time->date().daysTo(now.date());
    // Also covers 0: on a 25-hour day, 24 hours can pass within one date.
    if (days <= 1)
        return translate(QStringLiteral("time.yesterday"), {});
    if (days < 7)
        return translate(QStringLiteral("time.dayAgo"),
                         {{QStringLiteral("day"), QString::number(days)}});
    // The year decides, not the distance: on 5 January, a time from 20 December gets the full
    // date.
    return fillPattern(time->date().year() == now.date().year() ? QStringLiteral("m-d")
                                                                : QStringLiteral("Y-m-d"),
                       *time);
}

} // namespace tessaro
