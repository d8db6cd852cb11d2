/*
 * Checks two ways of writing a call's length in seconds as text: minutes and seconds for call
 * records, and hours, minutes and seconds for a running or finished call. In both, the leading
 * field grows without limit and negative input counts as zero.
 */
#include "domain/call/call_format.h"

#include <QTest>

using namespace tessaro;

class TestCallFormat : public QObject {
    Q_OBJECT

private slots:
    void recordDuration_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");

        // The column holds a QString, and Qt Test converts a plain literal streamed into it.
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("under a minute") << qint64(59) << "00:59";
        QTest::newRow("a minute and a quarter") << qint64(75) << "01:15";
        // 3725 s is 62 × 60 + 5, so the hour stays inside the minutes instead of becoming 1:02:05.
        QTest::newRow("minutes are not wrapped at an hour") << qint64(3725) << "62:05";
        QTest::newRow("three-digit minutes") << qint64(6000) << "100:00";
        QTest::newRow("negative counts as zero") << qint64(-5) << "00:00";
    }

    void recordDuration()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatCallRecordDuration(seconds), text);
    }

    void callDuration_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");

        QTest::newRow("zero") << qint64(0) << QStringLiteral("00:00:00");
        QTest::newRow("a minute and five") << qint64(65) << QStringLiteral("00:01:05");
        QTest::newRow("an hour") << qint64(3600) << QStringLiteral("01:00:00");
        // 100 hours plus 61 s leaves one minute and one second, so the hours are not reduced to
        // days.
        QTest::newRow("hours go on past a day") << qint64(100 * 3600 + 61)
                                                << QStringLiteral("100:01:01");
        QTest::newRow("negative counts as zero") << qint64(-1) << QStringLiteral("00:00:00");
    }

    void callDuration()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatCallDuration(seconds), text);
    }
};

QTEST_GUILESS_MAIN(TestCallFormat)
#include "tst_call_format.moc"
