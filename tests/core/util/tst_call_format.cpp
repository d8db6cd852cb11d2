/*
 * Checks, through one table, that formatCallRecordDuration writes seconds as minutes and seconds,
 * each padded to at least two digits.
 */
#include "core/util/call_format.h"

#include <QTest>

using namespace tessaro;

class TestCallFormat : public QObject {
    Q_OBJECT

private slots:
    void recordDuration_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");

        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("under a minute") << qint64(59) << "00:59";
        QTest::newRow("a minute and a quarter") << qint64(75) << "01:15";
        // 3725 is 62 * 60 + 5, and the 62 minutes stay whole instead of becoming an hour and two
        // minutes.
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
};

QTEST_GUILESS_MAIN(TestCallFormat)
#include "tst_call_format.moc"
