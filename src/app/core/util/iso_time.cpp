/*
 * Writes a QDateTime as ISO text and reads such text back with a small hand-written parser.
 * Reading tries year lengths from six digits down to four, each on its own copy of a cursor: one
 * step takes the date, the next takes time and zone and must reach the end of the text. The fields
 * are not range-checked but added up from the first of January of the year, and the sum becomes a
 * UTC time when a zone was read, else a local one.
 */
#include "core/util/iso_time.h"

#include <QTimeZone>

namespace tessaro {
namespace {

// A cursor over the text; every read either consumes what it asked for or
// leaves the cursor where it was.
struct Cursor {
    QStringView text;
    qsizetype at = 0;

    [[nodiscard]] bool atEnd() const { return at >= text.size(); }
    // Gives 0 at the end, so take() of a real character fails there without a bounds check of its
    // own.
    [[nodiscard]] char16_t peek() const { return atEnd() ? 0 : text[at].unicode(); }
    bool take(char16_t c)
    {
        if (peek() != c)
            return false;
        ++at;
        return true;
    }
    [[nodiscard]] bool digitAt(qsizetype i) const
    {
        return i < text.size() && text[i] >= u'0' && text[i] <= u'9';
    }
    // Exactly n digits.
    std::optional<int> digits(int n)
    {
        // All n places are checked before the cursor moves, so a failed read consumes nothing and
        // the caller can try another form.
        for (int i = 0; i < n; ++i) {
            if (!digitAt(at + i))
                return std::nullopt;
        }
        int value = 0;
        for (int i = 0; i < n; ++i)
            value = value * 10 + (text[at + i].unicode() - u'0');
        at += n;
        return value;
    }
};

// The width is a minimum: longer numbers stay whole. Callers pass the magnitude of a negative
// year, as the zeros would otherwise land before its minus sign.
QString pad(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

} // namespace

QString writeIsoTime(const QDateTime& time)
{
    const QDate date = time.date();
    const QTime clock = time.time();
    const int year = date.year();
    // Years outside 0 to 9999 get a sign and at least six digits: -44 becomes "-000044", 12024
    // becomes "+012024".
    QString text = year < 0 ? u'-' + pad(-qint64(year), 6)
                            : (year > 9999 ? u'+' + pad(year, 6) : pad(year, 4));
    text += u'-' + pad(date.month(), 2) + u'-' + pad(date.day(), 2) + u'T' + pad(clock.hour(), 2)
            + u':' + pad(clock.minute(), 2) + u':' + pad(clock.second(), 2) + u'.'
            + pad(clock.msec(), 3);
    // QDateTime holds milliseconds only, so the microsecond digits never apply.
    if (time.timeSpec() == Qt::UTC)
        text += u'Z';
    return text;
}

namespace {

struct DatePart {
    int year = 0;
    int month = 0;
    int day = 0;
};

// Year, month and day from the cursor with a year of exactly yearDigits digits.
std::optional<DatePart> readDate(Cursor& c, int sign, int yearDigits)
{
    const auto year = c.digits(yearDigits);
    if (!year)
        return std::nullopt;
    // Each separator is optional on its own, so "2024-0115" is read too.
    c.take(u'-');
    const auto month = c.digits(2);
    if (!month)
        return std::nullopt;
    c.take(u'-');
    const auto day = c.digits(2);
    if (!day)
        return std::nullopt;
    return DatePart{sign * *year, *month, *day};
}

// Expects the cursor right behind the date; with nothing left there, the time is midnight, local.
std::optional<QDateTime> readIsoRest(Cursor& c, const DatePart& d)
{
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
    std::optional<int> zoneMinutes;
    if (!c.atEnd()) {
        if (!c.take(u'T') && !c.take(u' '))
            return std::nullopt;
        const auto h = c.digits(2);
        if (!h)
            return std::nullopt;
        hour = *h;
        const qsizetype beforeMinute = c.at;
        // The colon belongs to the minutes. Without two digits after it the cursor goes back
        // before it, so "T10:" later fails as a zone instead of passing as ten o'clock.
        c.take(u':');
        if (auto m = c.digits(2)) {
            minute = *m;
            const qsizetype beforeSecond = c.at;
            c.take(u':');
            if (auto s = c.digits(2)) {
                second = *s;
                if (c.peek() == u'.' || c.peek() == u',') {
                    const qsizetype mark = c.at;
                    ++c.at;
                    int count = 0;
                    int value = 0;
                    while (c.digitAt(c.at)) {
                        // Digits past the third are consumed but cut off, not rounded (".1239"
                        // gives 123), which also keeps value small however long the fraction is.
                        if (count < 3)
                            value = value * 10 + (c.text[c.at].unicode() - u'0');
                        ++count;
                        ++c.at;
                    }
                    if (count == 0) {
                        c.at = mark;
                    } else {
                        // Scales a short fraction up to milliseconds: ".5" gives 5, then 50, then
                        // 500.
                        for (int i = count; i < 3; ++i)
                            value *= 10;
                        msec = value;
                    }
                }
            } else {
                c.at = beforeSecond;
            }
        } else {
            c.at = beforeMinute;
        }
        if (!c.atEnd()) {
            c.take(u' ');
            if (c.take(u'Z') || c.take(u'z')) {
                zoneMinutes = 0;
            } else {
                int zoneSign = 0;
                if (c.take(u'+'))
                    zoneSign = 1;
                else if (c.take(u'-'))
                    zoneSign = -1;
                if (zoneSign == 0)
                    return std::nullopt;
                const auto zh = c.digits(2);
                if (!zh)
                    return std::nullopt;
                int zm = 0;
                if (!c.atEnd()) {
                    c.take(u':');
                    const auto m = c.digits(2);
                    if (!m)
                        return std::nullopt;
                    zm = *m;
                }
                // The sign covers the minutes as well: "-05:30" is -(5 * 60 + 30) = -330.
                zoneMinutes = zoneSign * (*zh * 60 + zm);
            }
        }
        // Leftover text fails this reading, which sends readIsoTime on to a shorter year.
        if (!c.atEnd())
            return std::nullopt;
    }

    // Built from the first of the year so that out-of-range fields roll over.
    const QDate base(d.year, 1, 1);
    // QDate has no year 0, so "0000-01-01" gives none.
    if (!base.isValid())
        return std::nullopt;
    // Month 13 becomes January of the next year, and 30 February 2023 becomes 2 March. Months are
    // added while the day is still 1, so addMonths never has to shorten the day.
    const QDate date = base.addMonths(d.month - 1).addDays(d.day - 1);
    const qint64 offsetMs =
        ((qint64(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    if (zoneMinutes) {
        QDateTime utc(date, QTime(0, 0), Qt::UTC);
        // Subtracting the zone gives UTC: 01:00 at "+08:00" is 17:00 on the day before.
        return utc.addMSecs(offsetMs - qint64(*zoneMinutes) * 60'000);
    }
    // The fields are wall-clock time: added on a zone without daylight
    // saving, then read as local time.
    const QDateTime wall = QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(offsetMs);
    return QDateTime(wall.date(), wall.time(), Qt::LocalTime);
}


} // namespace

std::optional<QDateTime> readIsoTime(QStringView text)
{
    Cursor start{text};
    int sign = 1;
    if (!start.take(u'+') && start.take(u'-'))
        sign = -1;
    // The year is four to six digits; like a backtracking match, the longest
    // year that leaves a readable rest wins.
    for (int yearDigits = 6; yearDigits >= 4; --yearDigits) {
        // A failed try may leave its cursor part way, so each one starts from a fresh copy just
        // after the sign. For "20240115", six digits leave only "15" and five leave "115", both
        // too short for month and day; four give 2024, 01, 15.
        Cursor c = start;
        const auto date = readDate(c, sign, yearDigits);
        if (!date)
            continue;
        if (auto time = readIsoRest(c, *date))
            return time;
    }
    return std::nullopt;
}

} // namespace tessaro
