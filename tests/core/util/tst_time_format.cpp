/*
 * Pins down the texts of timeFormat, hoursTimeFormat, feedTime and dateFormat, and the padding of
 * twoDigits, against a fixed clock instead of the system's. A typical row holds a zone, the
 * wall-clock now, the wall-clock time and the expected text: clockAt turns the first two into a
 * FakeClock, and at turns the third into milliseconds in the same zone. The labels get their words
 * from fakeTranslate, whose templates print the placeholders, so both the chosen key and the
 * values passed show up in the compared string.
 */
#include "core/util/time_format.h"
#include "fake_scheduler.h"

#include <QTest>
#include <QTimeZone>
#include <limits>

using namespace tessaro;
using tessaro::test::FakeClock;

namespace {

// English templates; placeholders are filled in the order they are given and
// a missing key comes back as the key, so a wrong key shows in the result.
QString fakeTranslate(const QString& key, const TranslateParams& params)
{
    // The chat templates hold the same placeholders in different orders, so the result tells which
    // of the three keys was picked. {H} is the 24-hour value and {h} the 12-hour one, and several
    // templates print both to check them together.
    static const QHash<QString, QString> table = {
        {"time.am", "AM"},
        {"time.pm", "PM"},
        {"time.today", "Today {H}:{mm} ({h} {ap})"},
        {"time.yesterday", "Yesterday"},
        {"time.mon", "Monday"},
        {"time.tue", "Tuesday"},
        {"time.wed", "Wednesday"},
        {"time.thu", "Thursday"},
        {"time.fri", "Friday"},
        {"time.sat", "Saturday"},
        {"time.sun", "Sunday"},
        {"time.chatYear", "{y}-{m}-{d} {H}:{mm} ({h} {ap})"},
        {"time.chatToday", "Today {H}:{mm} ({h} {ap}) {y}-{m}-{d}"},
        {"time.chatDay", "{m}-{d} {H}:{mm} ({h} {ap}) {y}"},
        {"time.justNow", "Just now"},
        {"time.minAgo", "{min} min ago"},
        {"time.hourAgo", "{hour} h ago"},
        {"time.dayAgo", "{day} days ago"},
    };
    // Using the key as its own default is what makes an unknown key visible.
    QString text = table.value(key, key);
    // A placeholder without a matching parameter stays in the text with its braces and fails the
    // comparison; a parameter the template doesn't use changes nothing.
    for (const auto& [name, value] : params)
        text.replace(u'{' + name + u'}', value);
    return text;
}

// The label functions take this as an argument; dateFormat is called without it because its
// pattern needs no words.
const Translate translate = fakeTranslate;

// Milliseconds of a wall-clock time ("yyyy-MM-dd HH:mm" or with ":ss") in a zone.
qint64 at(const QString& local, const QTimeZone& zone)
{
    // "2024-05-15 10:00" has exactly 16 characters and the form with seconds has 19, so the length
    // alone picks the format.
    const QString format = local.size() > 16 ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                             : QStringLiteral("yyyy-MM-dd HH:mm");
    // The parsed value belongs to the machine's own zone, so only its date and time fields are
    // carried over. The instant comes from the zone given: "2024-05-15 10:00" in Berlin, two hours
    // ahead of UTC in May, is 08:00 UTC.
    const QDateTime parsed = QDateTime::fromString(local, format);
    return QDateTime(parsed.date(), parsed.time(), zone).toMSecsSinceEpoch();
}

// The table's times must exist on the wall clock of their zone (none falls
// into a daylight-saving gap), or the row would test something else.
bool existsLocally(const QString& local, const QTimeZone& zone)
{
    const QString format = local.size() > 16 ? QStringLiteral("yyyy-MM-dd HH:mm:ss")
                                             : QStringLiteral("yyyy-MM-dd HH:mm");
    // Works by a round trip: no instant in Berlin prints as 02:30 on 2024-03-31, because the clock
    // jumps from 02:00 to 03:00, so such a row can't come back unchanged. A time that occurs twice
    // on a fall-back night does pass.
    return QDateTime::fromMSecsSinceEpoch(at(local, zone), zone).toString(format) == local;
}

// Rows must stream their values in this order and with these types. A bare string literal is
// stored as a QString, which is why the data slots keep the zone ids in QByteArray variables.
void addTimeColumns()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("expected");
}

} // namespace

class TestTimeFormat : public QObject {
    Q_OBJECT

    static FakeClock clockAt(const QByteArray& zoneId, const QString& now)
    {
        // The same zone reads the wall-clock text and goes into the clock, so "now" shows exactly
        // the time written in the row. This helper is not a slot, so Qt Test doesn't run it as a
        // test.
        const QTimeZone zone(zoneId);
        return FakeClock(at(now, zone), zone);
    }

private slots:
    // Stands first because slots run in the order they are declared: on a machine without time
    // zone data this names the missing zone before the tables fail for that reason.
    void zonesAreAvailable()
    {
        for (const char* id : {"Europe/Berlin", "America/New_York", "Asia/Tokyo"})
            QVERIFY2(QTimeZone(id).isValid(), id);
    }

    void conversationList_data()
    {
        addTimeColumns();
        const QByteArray berlin = "Europe/Berlin";
        const QByteArray utc = "UTC";
        const QByteArray newYork = "America/New_York";

        // Today and the future, with the 12-hour clock.
        QTest::newRow("midnight today") << berlin << "2024-05-15 10:00"
                                        << "2024-05-15 00:00"
                                        << "Today 00:00 (12 AM)";
        // Hour 0 reads as 12 on the 12-hour clock, never as 0.
        QTest::newRow("00:01 today") << berlin << "2024-05-15 10:00"
                                     << "2024-05-15 00:01"
                                     << "Today 00:01 (12 AM)";
        // {H} is padded to "09" while {h} stays a bare "9".
        QTest::newRow("09:05") << berlin << "2024-05-15 10:00"
                               << "2024-05-15 09:05"
                               << "Today 09:05 (9 AM)";
        QTest::newRow("11:59") << berlin << "2024-05-15 12:30"
                               << "2024-05-15 11:59"
                               << "Today 11:59 (11 AM)";
        // Noon is already PM and keeps its 12; subtracting 12 from every PM hour would give 0
        // here.
        QTest::newRow("noon") << berlin << "2024-05-15 12:30"
                              << "2024-05-15 12:00"
                              << "Today 12:00 (12 PM)";
        QTest::newRow("23:59") << berlin << "2024-05-15 10:00"
                               << "2024-05-15 23:59"
                               << "Today 23:59 (11 PM)";
        // A time ahead of the clock gets the today text even though its date is tomorrow, so the
        // label shows the hour but no date.
        QTest::newRow("future, tomorrow") << berlin << "2024-05-15 10:00"
                                          << "2024-05-16 13:05"
                                          << "Today 13:05 (1 PM)";
        // The today text also holds across a change of year, so the check for a future time has to
        // come before any comparison of years.
        QTest::newRow("future, next year") << berlin << "2024-12-31 23:00"
                                           << "2025-01-01 00:01"
                                           << "Today 00:01 (12 AM)";

        // Yesterday, both ends.
        QTest::newRow("yesterday 00:00") << berlin << "2024-05-15 10:00"
                                         << "2024-05-14 00:00"
                                         << "Yesterday";
        QTest::newRow("yesterday 23:59") << berlin << "2024-05-15 00:01"
                                         << "2024-05-14 23:59"
                                         << "Yesterday";

        // The week, seen from a Sunday (2024-05-19): it started on Monday 13th.
        QTest::newRow("Sunday sees Tuesday") << berlin << "2024-05-19 15:00"
                                             << "2024-05-14 09:00"
                                             << "Tuesday";
        // The first minute of the week still counts as part of it.
        QTest::newRow("Sunday sees Monday 00:00") << berlin << "2024-05-19 15:00"
                                                  << "2024-05-13 00:00"
                                                  << "Monday";
        QTest::newRow("Sunday sees Friday") << berlin << "2024-05-19 15:00"
                                            << "2024-05-17 23:59"
                                            << "Friday";
        // Saturday lies in the same week, yet "Yesterday" wins over the weekday name, so that
        // check must come first.
        QTest::newRow("Sunday sees Saturday") << berlin << "2024-05-19 15:00"
                                              << "2024-05-18 08:00"
                                              << "Yesterday";
        // One minute before Monday 00:00 the week is over, and the label falls back to month and
        // day. A rule of "the last seven days" would wrongly say "Sunday".
        QTest::newRow("Sunday sees last Sunday") << berlin << "2024-05-19 15:00"
                                                 << "2024-05-12 23:59"
                                                 << "05-12";

        // From a Monday the week is today only.
        QTest::newRow("Monday sees Sunday") << berlin << "2024-05-20 08:00"
                                            << "2024-05-19 00:00"
                                            << "Yesterday";
        // Only two days back, but in the week before, so the date appears instead of a weekday.
        QTest::newRow("Monday sees Saturday") << berlin << "2024-05-20 08:00"
                                              << "2024-05-18 12:00"
                                              << "05-18";
        QTest::newRow("Tuesday sees Sunday") << berlin << "2024-05-21 08:00"
                                             << "2024-05-19 12:00"
                                             << "05-19";

        // Year boundaries.
        QTest::newRow("1 January, Monday, sees Saturday") << berlin << "2024-01-01 10:00"
                                                          << "2023-12-30 12:00"
                                                          << "2023-12-30";
        // The year differs, yet yesterday is decided before the year is looked at.
        QTest::newRow("1 January, Monday, sees 31 December") << berlin << "2024-01-01 10:00"
                                                             << "2023-12-31 23:59"
                                                             << "Yesterday";
        // 2025-01-02 is a Thursday whose week began on Monday, 2024-12-30. The weekday is used
        // although the year differs, so the week check must come before the year check.
        QTest::newRow("week reaching into last year") << berlin << "2025-01-02 10:00"
                                                      << "2024-12-30 10:00"
                                                      << "Monday";
        // One minute earlier than that Monday, the time is outside the week, and because its year
        // is not the clock's year the date is written in full.
        QTest::newRow("before a week reaching into last year") << berlin << "2025-01-02 10:00"
                                                               << "2024-12-29 23:59"
                                                               << "2024-12-29";
        // These dates are 365 days apart but share the year 2024, so the year is left out: the
        // calendar year decides, not the distance.
        QTest::newRow("31 December sees 1 January") << berlin << "2024-12-31 12:00"
                                                    << "2024-01-01 00:00"
                                                    << "01-01";
        QTest::newRow("31 December sees the year before") << berlin << "2024-12-31 12:00"
                                                          << "2023-12-31 23:59"
                                                          << "2023-12-31";
        // Nearly seven full days lie between the two times, yet both are in the week from Monday
        // 25th to Sunday 31st.
        QTest::newRow("UTC, 31 December, Sunday, sees Monday") << utc << "2023-12-31 23:59"
                                                               << "2023-12-25 00:00"
                                                               << "Monday";

        // Across the spring-forward night (Berlin 2024-03-31, a 23-hour
        // Sunday): 24 hours before Monday's midnight is still Saturday.
        QTest::newRow("spring forward, Saturday 23:30 is not yesterday")
            << berlin << "2024-04-01 00:30"
            << "2024-03-30 23:30"
            << "03-30";
        // Only 23 and a half hours have passed since Sunday's midnight, because the night skipped
        // an hour.
        QTest::newRow("spring forward, Sunday 00:00 is yesterday") << berlin << "2024-04-01 00:30"
                                                                   << "2024-03-31 00:00"
                                                                   << "Yesterday";
        // Half an hour after the jump from 02:00 to 03:00, so the new offset applies to this time.
        QTest::newRow("spring forward, Sunday 03:30 is yesterday") << berlin << "2024-04-01 00:30"
                                                                   << "2024-03-31 03:30"
                                                                   << "Yesterday";
        // The last minute before the jump: the time and the clock have different offsets but share
        // the date.
        QTest::newRow("spring forward, today after the night") << berlin << "2024-03-31 12:00"
                                                               << "2024-03-31 01:59"
                                                               << "Today 01:59 (1 AM)";
        // Exactly 24 hours lie between these times, since New York skips an hour on Sunday, 10
        // March. Going back 24 hours from now would land on Saturday and call it yesterday; the
        // calendar date must decide.
        QTest::newRow("New York spring forward, Saturday") << newYork << "2024-03-11 00:30"
                                                           << "2024-03-09 23:30"
                                                           << "03-09";
        // Across the fall-back night (a 25-hour Sunday): its first hour is
        // still yesterday.
        QTest::newRow("fall back, Sunday 00:30 is yesterday") << berlin << "2024-10-28 00:30"
                                                              << "2024-10-27 00:30"
                                                              << "Yesterday";
        // Just 31 minutes earlier than the row above, but on Saturday's side of midnight, so it
        // gets the date.
        QTest::newRow("fall back, Saturday 23:59 is not") << berlin << "2024-10-28 00:30"
                                                          << "2024-10-26 23:59"
                                                          << "10-26";
    }

    void conversationList()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, now);
        QFETCH(QString, time);
        QFETCH(QString, expected);
        // The row's time is converted in clock.timeZone(), the same zone the formatter reads from
        // the clock.
        const FakeClock clock = clockAt(zone, now);
        // QVERIFY leaves the slot on failure, so a row with an impossible wall-clock time is
        // reported here and never reaches the formatter.
        QVERIFY(existsLocally(now, clock.timeZone()));
        QVERIFY(existsLocally(time, clock.timeZone()));
        QCOMPARE(timeFormat(at(time, clock.timeZone()), translate, clock), expected);
    }

    void chatDivider_data()
    {
        addTimeColumns();
        const QByteArray berlin = "Europe/Berlin";

        QTest::newRow("today") << berlin << "2024-05-15 10:00"
                               << "2024-05-15 08:07"
                               << "Today 08:07 (8 AM) 2024-05-15";
        // Later on the same day is still today; only the date counts, not whether the time has
        // passed.
        QTest::newRow("today, later") << berlin << "2024-05-15 10:00"
                                      << "2024-05-15 22:30"
                                      << "Today 22:30 (10 PM) 2024-05-15";
        // Only 20 minutes apart, but on another date. The divider has no word for yesterday and
        // shows month, day and time.
        QTest::newRow("yesterday") << berlin << "2024-05-15 00:10"
                                   << "2024-05-14 23:50"
                                   << "05-14 23:50 (11 PM) 2024";
        // Guards against comparing only the day of the month: both are a 15th, but only one is
        // today.
        QTest::newRow("same day, other month") << berlin << "2024-05-15 10:00"
                                               << "2024-04-15 10:00"
                                               << "04-15 10:00 (10 AM) 2024";
        QTest::newRow("1 January seen on 31 December") << berlin << "2024-12-31 12:00"
                                                       << "2024-01-01 00:05"
                                                       << "01-01 00:05 (12 AM) 2024";
        // Month and day match the clock's, so only the year tells this from today.
        QTest::newRow("same month and day, last year") << berlin << "2024-05-15 10:00"
                                                       << "2023-05-15 10:00"
                                                       << "2023-05-15 10:00 (10 AM)";
        // The year form applies after 20 minutes already, because it depends on the year changing
        // and not on the time elapsed.
        QTest::newRow("31 December seen on 1 January") << berlin << "2025-01-01 00:10"
                                                       << "2024-12-31 23:50"
                                                       << "2024-12-31 23:50 (11 PM)";
        // Unlike the conversation list, the divider doesn't treat future times as today: another
        // year gives the full date, and tomorrow in the next row gives month and day.
        QTest::newRow("next year") << berlin << "2024-12-31 23:00"
                                   << "2025-01-01 00:01"
                                   << "2025-01-01 00:01 (12 AM)";
        QTest::newRow("tomorrow") << berlin << "2024-05-15 10:00"
                                  << "2024-05-16 09:00"
                                  << "05-16 09:00 (9 AM) 2024";
    }

    void chatDivider()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, now);
        QFETCH(QString, time);
        QFETCH(QString, expected);
        const FakeClock clock = clockAt(zone, now);
        QVERIFY(existsLocally(time, clock.timeZone()));
        QCOMPARE(hoursTimeFormat(at(time, clock.timeZone()), translate, clock), expected);
    }

    void feed_data()
    {
        addTimeColumns();
        const QByteArray utc = "UTC";
        const QByteArray berlin = "Europe/Berlin";
        // The seconds are written out because the limits below are a second apart; at picks the
        // longer format from the length.
        const QString now = "2024-05-15 10:00:00";

        QTest::newRow("same instant") << utc << now << now << "Just now";
        // One second short of a full minute; the row with 60 seconds is the first to count
        // minutes.
        QTest::newRow("59 seconds") << utc << now << "2024-05-15 09:59:01"
                                    << "Just now";
        // A future time is never counted as a negative number of minutes.
        QTest::newRow("future") << utc << now << "2024-05-15 11:00:00"
                                << "Just now";
        QTest::newRow("1 minute") << utc << now << "2024-05-15 09:59:00"
                                  << "1 min ago";
        QTest::newRow("59 minutes") << utc << now << "2024-05-15 09:01:00"
                                    << "59 min ago";
        // Minutes are cut off, not rounded: 59 minutes 59 seconds stays at 59, and one second more
        // gives "1 h ago".
        QTest::newRow("59 minutes 59 seconds") << utc << now << "2024-05-15 09:00:01"
                                               << "59 min ago";
        QTest::newRow("60 minutes") << utc << now << "2024-05-15 09:00:00"
                                    << "1 h ago";
        // This time is on the previous calendar day, yet it still reads in hours: below 24 hours
        // the elapsed time decides, and the calendar only after that.
        QTest::newRow("23 hours 59 minutes") << utc << now << "2024-05-14 10:01:00"
                                             << "23 h ago";
        QTest::newRow("24 hours") << utc << now << "2024-05-14 10:00:00"
                                  << "Yesterday";
        QTest::newRow("30 hours, previous day") << utc << now << "2024-05-14 04:00:00"
                                                << "Yesterday";
        QTest::newRow("34 hours, two days back") << utc << now << "2024-05-13 23:59:00"
                                                 << "2 days ago";
        // 25 hours have passed, but 13 May is two dates before 15 May. Dividing the hours by 24
        // would give one day and the wrong label.
        QTest::newRow("25 hours, two days back") << utc << "2024-05-15 00:30:00"
                                                 << "2024-05-13 23:30:00"
                                                 << "2 days ago";
        // Less than three full days have passed (2 days 22 hours), but three dates lie between,
        // and those are counted.
        QTest::newRow("3 calendar days") << utc << now << "2024-05-12 12:00:00"
                                         << "3 days ago";
        QTest::newRow("6 calendar days") << utc << now << "2024-05-09 00:00:00"
                                         << "6 days ago";
        // One minute earlier than the row above, but on the seventh date back, where the day count
        // ends and a plain date begins.
        QTest::newRow("7 calendar days") << utc << now << "2024-05-08 23:59:00"
                                         << "05-08";
        QTest::newRow("1 January, same year") << utc << now << "2024-01-01 00:00:00"
                                              << "01-01";
        QTest::newRow("last year") << utc << now << "2023-12-31 23:59:00"
                                   << "2023-12-31";
        // The day count runs across New Year; the year matters only once a date is shown, as in
        // the next row with seven days.
        QTest::newRow("new year, 3 days back") << utc << "2024-01-02 10:00:00"
                                               << "2023-12-30 10:00:00"
                                               << "3 days ago";
        QTest::newRow("new year, 7 days back") << utc << "2024-01-05 10:00:00"
                                               << "2023-12-29 10:00:00"
                                               << "2023-12-29";
        // Spring forward: 23 hours 30 minutes across the short night.
        QTest::newRow("spring forward, hours") << berlin << "2024-03-31 12:00:00"
                                               << "2024-03-30 11:30:00"
                                               << "23 h ago";
        // 24 elapsed hours, but Saturday is two calendar days before Monday.
        QTest::newRow("spring forward, calendar days") << berlin << "2024-04-01 00:30:00"
                                                       << "2024-03-30 23:30:00"
                                                       << "2 days ago";
        // 48 hours have really passed, since that Sunday had 25, but the dates are neighbours, so
        // this is still yesterday.
        QTest::newRow("fall back, calendar days") << berlin << "2024-10-28 23:30:00"
                                                  << "2024-10-27 00:30:00"
                                                  << "Yesterday";
    }

    void feed()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, now);
        QFETCH(QString, time);
        QFETCH(QString, expected);
        const FakeClock clock = clockAt(zone, now);
        QVERIFY(existsLocally(time, clock.timeZone()));
        QCOMPARE(feedTime(at(time, clock.timeZone()), translate, clock), expected);
    }

    void patterns_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("expected");

        const QTimeZone tokyo("Asia/Tokyo");
        // Month, day, hour, minute and second are all single digits here, so missing padding would
        // show in any field; the time below has two digits in each.
        const qint64 padded = at("2024-01-05 03:04:09", tokyo);
        const qint64 plain = at("2024-11-25 13:45:59", tokyo);
        QTest::newRow("Y-m-d H:i, padded") << "Y-m-d H:i" << padded << "2024-01-05 03:04";
        QTest::newRow("Y-m-d H:i, plain") << "Y-m-d H:i" << plain << "2024-11-25 13:45";
        QTest::newRow("m-d H:i") << "m-d H:i" << padded << "01-05 03:04";
        QTest::newRow("Y-m-d") << "Y-m-d" << plain << "2024-11-25";
        QTest::newRow("m-d") << "m-d" << plain << "11-25";
        QTest::newRow("seconds") << "H:i:s" << padded << "03:04:09";
        QTest::newRow("midnight") << "H:i:s" << at("2024-01-05 00:00:00", tokyo) << "00:00:00";
        // A letter is replaced wherever it stands, and doubling it doesn't set a width: "YY"
        // writes 2024 twice and "mm" writes 01 twice.
        QTest::newRow("every occurrence") << "YY mm dd" << padded << "20242024 0101 0505";
        QTest::newRow("other characters stay")
            << "d.m.Y / H时i分" << plain << "25.11.2024 / 13时45分";
        QTest::newRow("empty pattern") << "" << plain << "";
        // Built from a QDate because the "yyyy" that at parses with reads four digits only. The
        // year must be neither cut nor refused.
        QTest::newRow("five-digit year")
            << "Y-m-d" << QDateTime(QDate(10000, 1, 1), QTime(0, 0), tokyo).toMSecsSinceEpoch()
            << "10000-01-01";
    }

    void patterns()
    {
        QFETCH(QString, pattern);
        QFETCH(qint64, time);
        QFETCH(QString, expected);
        // The zone must be Tokyo as in patterns_data, or the wall-clock times built there would
        // print shifted.
        const FakeClock clock(1'700'000'000'000, QTimeZone("Asia/Tokyo"));
        QCOMPARE(dateFormat(pattern, time, clock), expected);
    }

    // The same two instants read in two zones: the labels follow the clock's
    // zone, not the machine's.
    void labelsFollowTheClocksZone()
    {
        const QTimeZone tokyo("Asia/Tokyo");
        const qint64 now = at("2024-05-20 00:30", tokyo);  // 2024-05-19 15:30 UTC
        const qint64 time = at("2024-05-19 23:00", tokyo); // 2024-05-19 14:00 UTC
        // Both clocks stand at the same instant and differ only in their zone, so any difference
        // between the results below comes from the zone.
        const FakeClock inTokyo(now, tokyo);
        const FakeClock inUtc(now, QTimeZone::utc());

        // The time is 90 minutes before now. Midnight falls between them in Tokyo, but in UTC both
        // are on 19 May, which gives "Yesterday" for one and "Today" for the other.
        QCOMPARE(timeFormat(time, translate, inTokyo), QStringLiteral("Yesterday"));
        QCOMPARE(timeFormat(time, translate, inUtc), QStringLiteral("Today 14:00 (2 PM)"));
        QCOMPARE(hoursTimeFormat(time, translate, inTokyo),
                 QStringLiteral("05-19 23:00 (11 PM) 2024"));
        QCOMPARE(hoursTimeFormat(time, translate, inUtc),
                 QStringLiteral("Today 14:00 (2 PM) 2024-05-19"));
        QCOMPARE(dateFormat("m-d H:i", time, inTokyo), QStringLiteral("05-19 23:00"));
        QCOMPARE(dateFormat("m-d H:i", time, inUtc), QStringLiteral("05-19 14:00"));
        // 25 and a half hours back: Tokyo goes from 20 May to 18 May, two dates, while UTC goes
        // from 19 May to 18 May, only one.
        QCOMPARE(feedTime(at("2024-05-18 23:00", tokyo), translate, inTokyo),
                 QStringLiteral("2 days ago"));
        QCOMPARE(feedTime(at("2024-05-18 23:00", tokyo), translate, inUtc),
                 QStringLiteral("Yesterday"));
    }

    void timesNeverShown_data()
    {
        QTest::addColumn<qint64>("time");
        // The cast matters: the column holds qint64, and a plain 0 would be stored as an int,
        // which doesn't match it.
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("negative") << qint64(-1);
        // Subtracting this from the clock's time would overflow a qint64, so it has to be refused
        // before any difference is taken.
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min();
        // Positive, so a check of the sign alone lets it through, and the rule for future times
        // would label it "Just now". It must be refused because no date can be made from it.
        QTest::newRow("beyond the calendar") << std::numeric_limits<qint64>::max();
    }

    void timesNeverShown()
    {
        QFETCH(qint64, time);
        const FakeClock clock(1'700'000'000'000, QTimeZone("Europe/Berlin"));
        // A null and an empty QString compare equal, so either one passes.
        QCOMPARE(timeFormat(time, translate, clock), QString());
        QCOMPARE(hoursTimeFormat(time, translate, clock), QString());
        QCOMPARE(feedTime(time, translate, clock), QString());
        QCOMPARE(dateFormat("Y-m-d H:i", time, clock), QString());
    }

    void firstMillisecondIsShown()
    {
        // UTC keeps the expected date in 1970; in a zone west of it the same instant would still
        // be on 31 December 1969.
        const FakeClock clock(1'700'000'000'000, QTimeZone::utc());
        // 1 is the smallest time that gets a text, next to the refused 0. The odd millisecond is
        // dropped, so the seconds read 00.
        QCOMPARE(dateFormat("Y-m-d H:i:s", 1, clock), QStringLiteral("1970-01-01 00:00:00"));
        QCOMPARE(timeFormat(1, translate, clock), QStringLiteral("1970-01-01"));
        QCOMPARE(feedTime(1, translate, clock), QStringLiteral("1970-01-01"));
        QCOMPARE(hoursTimeFormat(1, translate, clock), QStringLiteral("1970-01-01 00:00 (12 AM)"));
    }

    void twoDigitRule_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "00";
        QTest::newRow("9") << qint64(9) << "09";
        QTest::newRow("10") << qint64(10) << "10";
        QTest::newRow("59") << qint64(59) << "59";
        // Two digits are a minimum: a longer value is neither cut nor wrapped.
        QTest::newRow("100") << qint64(100) << "100";
    }

    void twoDigitRule()
    {
        QFETCH(qint64, value);
        QFETCH(QString, expected);
        QCOMPARE(twoDigits(value), expected);
    }
};

QTEST_GUILESS_MAIN(TestTimeFormat)
#include "tst_time_format.moc"
