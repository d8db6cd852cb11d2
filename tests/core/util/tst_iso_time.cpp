/*
 * Exercises writeIsoTime and readIsoTime, which turn a QDateTime into ISO 8601 text and back.
 * Writing has one form, with three fraction digits even when they are zero and a Z for UTC.
 * Reading accepts many more forms and answers with an empty optional for text it refuses. Text
 * without a zone means local time, while text with Z or an offset comes back in UTC.
 */
#include "core/util/iso_time.h"

#include <QTest>

using namespace tessaro;
using namespace Qt::StringLiterals;

// Makes the optional known to Qt's meta-type system so that it can be a table column; an empty one
// marks text that must be refused.
Q_DECLARE_METATYPE(std::optional<QDateTime>)

class TestIsoTime : public QObject {
    Q_OBJECT

private slots:
    void writes_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("local time has no zone")
            << QDateTime(QDate(2024, 5, 1), QTime(8, 30), Qt::LocalTime) << u"2024-05-01T08:30:00.000"_s;
        QTest::newRow("UTC gets Z")
            << QDateTime(QDate(2024, 5, 1), QTime(8, 30, 1, 7), Qt::UTC) << u"2024-05-01T08:30:01.007Z"_s;
        QTest::newRow("small year is padded")
            << QDateTime(QDate(33, 1, 2), QTime(3, 4, 5), Qt::UTC) << u"0033-01-02T03:04:05.000Z"_s;
    }
    void writes()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        QCOMPARE(writeIsoTime(time), text);
    }

    void reads_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QDateTime>>("time");
        // The default arguments let a row name just the fields its text contains; the rest count
        // as zero, so a date alone means local midnight.
        const auto local = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
            return std::optional(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime));
        };
        const auto utc = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
            return std::optional(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC));
        };
        const std::optional<QDateTime> none;
        QTest::newRow("own form") << u"2024-05-01T08:30:00.000"_s << local(2024, 5, 1, 8, 30);
        QTest::newRow("date only") << u"2024-05-01"_s << local(2024, 5, 1);
        QTest::newRow("compact date") << u"20240501"_s << local(2024, 5, 1);
        QTest::newRow("blank before time") << u"2024-05-01 08:30"_s << local(2024, 5, 1, 8, 30);
        QTest::newRow("hour only") << u"2024-05-01T08"_s << local(2024, 5, 1, 8);
        QTest::newRow("compact time") << u"2024-05-01T083015"_s << local(2024, 5, 1, 8, 30, 15);
        // The digits are a decimal fraction of a second, so ",25" is 250 ms and not 25.
        QTest::newRow("comma fraction") << u"2024-05-01T08:30:15,25"_s
                                        << local(2024, 5, 1, 8, 30, 15, 250);
        // Digits after the third are cut off, which leaves 123 ms.
        QTest::newRow("long fraction") << u"2024-05-01T08:30:15.123456"_s
                                       << local(2024, 5, 1, 8, 30, 15, 123);
        QTest::newRow("Z") << u"2024-05-01T08:30:00Z"_s << utc(2024, 5, 1, 8, 30);
        QTest::newRow("lower z after blank") << u"2024-05-01T08:30 z"_s << utc(2024, 5, 1, 8, 30);
        // The offset is subtracted to reach UTC: 10:30 minus 8 hours is 02:30.
        QTest::newRow("offset with colon") << u"2024-05-01T10:30:00+08:00"_s << utc(2024, 5, 1, 2, 30);
        // A negative offset lies behind UTC, so 10:30 plus 1:30 gives 12:00.
        QTest::newRow("offset without colon") << u"2024-05-01T10:30-0130"_s << utc(2024, 5, 1, 12, 0);
        QTest::newRow("offset hours only") << u"2024-05-01T10:30+08"_s << utc(2024, 5, 1, 2, 30);
        QTest::newRow("six-digit signed year") << u"+002024-05-01"_s << local(2024, 5, 1);
        // An out-of-range month is carried over instead of refused: month 13 of 2024 is January
        // 2025.
        QTest::newRow("rollover") << u"2024-13-01"_s << local(2025, 1, 1);
        // A date alone is accepted above, but a zone is valid only after a time.
        QTest::newRow("zone without time") << u"2024-05-01Z"_s << none;
        QTest::newRow("three-digit year") << u"202-05-01"_s << none;
        QTest::newRow("words") << u"yesterday"_s << none;
        QTest::newRow("empty") << QString() << none;
        QTest::newRow("trailing junk") << u"2024-05-01T08:30:00.000x"_s << none;
        QTest::newRow("dot without digits") << u"2024-05-01T08:30:00."_s << none;
        QTest::newRow("one-digit hour") << u"2024-05-01T8:30"_s << none;
        QTest::newRow("leading blank") << u" 2024-05-01"_s << none;
        QTest::newRow("slashes") << u"2024/05/01"_s << none;
    }
    void reads()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QDateTime>, time);
        const auto read = readIsoTime(text);
        QCOMPARE(read.has_value(), time.has_value());
        if (time) {
            QCOMPARE(*read, *time);
            // QDateTime compares instants, so a UTC result could equal a local one. The time
            // specification therefore needs its own check.
            QCOMPARE(read->timeSpec(), time->timeSpec());
        }
    }

    void localTimeRoundTrips()
    {
        const QDateTime time(QDate(2024, 5, 1), QTime(8, 30), Qt::LocalTime);
        QCOMPARE(writeIsoTime(time), u"2024-05-01T08:30:00.000"_s);
        // The text carries no zone, so the round trip holds because both directions take it as
        // local time.
        QCOMPARE(readIsoTime(writeIsoTime(time)), std::optional(time));
    }
};

QTEST_GUILESS_MAIN(TestIsoTime)
#include "tst_iso_time.moc"
