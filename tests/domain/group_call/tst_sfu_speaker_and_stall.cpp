/*
 * Replays short scripts of timed steps against SfuSpeakerTracker and SfuStreamWatch and compares
 * the answers with an expected list, one answer per step. Each step is text: parseStep splits it
 * into a time and an ordered list of values, and readLevel or readCounter converts the value part.
 * A row builds one fresh object whose state carries over from step to step, so the order of the
 * steps and their rising times are part of what is tested.
 */
#include "domain/group_call/sfu_speaker_tracker.h"
#include "domain/group_call/sfu_stream_watch.h"

#include <QTest>
#include <limits>

using namespace tessaro;

namespace {

// The scripts give times as offsets from this base. It does not fit in 32 bits, so a time cut down
// to an int somewhere would break the rows.
constexpr qint64 kT = 1'700'000'000'000;

// "1200:A=0.3,B=0.01" -> the time kT + 1200 and the levels in that order.
template <typename Value>
std::pair<qint64, QList<std::pair<QString, Value>>> parseStep(const QString& step,
                                                              Value (*read)(const QString&))
{
    const QString time = step.section(u':', 0, 0);
    const QString rest = step.section(u':', 1);
    // A list rather than a hash, because order matters: a tie between speakers goes to the later
    // one, and stalled mids come out in a set order.
    QList<std::pair<QString, Value>> values;
    // "1199:" leaves nothing after the colon. Skipping empty parts turns that into an empty list,
    // which is how a script says that time passed with nothing reported, instead of one item with
    // an empty name.
    for (const QString& item : rest.split(u',', Qt::SkipEmptyParts))
        values << std::pair<QString, Value>(item.section(u'=', 0, 0), read(item.section(u'=', 1)));
    return {kT + time.toLongLong(), values};
}

double readLevel(const QString& text)
{
    if (text == QStringLiteral("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (text == QStringLiteral("inf"))
        return std::numeric_limits<double>::infinity();
    return text.toDouble();
}

qint64 readCounter(const QString& text)
{
    return text.toLongLong();
}

} // namespace

class TestSfuSpeakerAndStall : public QObject {
    Q_OBJECT

private slots:
    // Each step: "<ms after t>:<user>=<level>,..." and the speaker the
    // tracker names after it ("-" for none).
    void speaker_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("just below the threshold") << QStringList{"0:A=0.019"} << QStringList{"-"};
        QTest::newRow("at the threshold") << QStringList{"0:A=0.02"} << QStringList{"A"};
        QTest::newRow("the loudest") << QStringList{"0:A=0.3,B=0.5"} << QStringList{"B"};
        QTest::newRow("a tie goes to the later")
            << QStringList{"0:A=0.5,B=0.5"} << QStringList{"B"};
        QTest::newRow("not a number is skipped")
            << QStringList{"0:A=nan,B=0.1"} << QStringList{"B"};
        QTest::newRow("infinity is skipped") << QStringList{"0:A=inf"} << QStringList{"-"};
        // A counts as heard only at 0, since 0.01 at 700 is under the threshold and does not renew
        // the hold. A is still named at 1199 and gone at exactly 1200.
        QTest::newRow("held until 1200 ms after last heard")
            << QStringList{"0:A=0.3", "700:A=0.01", "1199:", "1200:", "1900:B=0.01"}
            << QStringList{"A", "A", "A", "-", "-"};
        // The level at 700 renews the hold, which then ends at 700 + 1200 = 1900.
        QTest::newRow("the hold counts from the last time heard")
            << QStringList{"0:A=0.3", "700:A=0.3", "1400:", "1899:", "1900:"}
            << QStringList{"A", "A", "A", "A", "-"};
        // B takes over at 100 although A's hold would run to 1200. At 1250 B is still held, as its
        // own hold ends at 1300.
        QTest::newRow("a new loud user takes over at once")
            << QStringList{"0:A=0.3", "100:A=0.01,B=0.2", "1250:"} << QStringList{"A", "B", "B"};
        QTest::newRow("nobody ever") << QStringList{"0:", "5000:"} << QStringList{"-", "-"};
    }

    void speaker()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        SfuSpeakerTracker tracker;
        QStringList got;
        for (const QString& step : steps) {
            const auto [now, levels] = parseStep<double>(step, readLevel);
            got << tracker.update(levels, now).value_or(QStringLiteral("-"));
        }
        QCOMPARE(got, expected);
    }

    void speakerResetForgetsTheCurrentOne()
    {
        SfuSpeakerTracker tracker;
        QCOMPARE(tracker.update({{"A", 0.5}}, kT), std::optional<QString>("A"));
        tracker.reset();
        // Only 10 ms have passed, well inside the 1200 ms hold, so A would still be named here if
        // reset() had kept it.
        QCOMPARE(tracker.update({}, kT + 10), std::nullopt);
    }

    // Each step: "<ms after t>:<mid>=<counter>,..." and the mids the watch
    // reports as stalled ("-" for none). "keep:<mids>" and "forget:<mid>"
    // steps change what the watch holds.
    void stall_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");

        // The limit is inclusive: 7999 ms without change is not yet a stall, 8000 is. The mid is
        // then reported again on later ticks, not just once.
        QTest::newRow("a counter that stays is stalled from 8 s")
            << QStringList{"0:1=500", "2000:1=500", "7999:1=500", "8000:1=500", "10000:1=500"}
            << QStringList{"-", "-", "-", "1", "1"};
        // The change to 501 at 6000 moves the limit to 6000 + 8000 = 14000.
        QTest::newRow("progress starts the time again")
            << QStringList{"0:1=500", "6000:1=501", "12000:1=501", "14000:1=501"}
            << QStringList{"-", "-", "-", "1"};
        // Mid 1 is missing from 2000 on, but its time runs from its last change at 0, not from
        // when it vanished. Mid 2 changes at each tick and so never stalls.
        QTest::newRow("a vanished mid is stalled 8 s after its last change")
            << QStringList{"0:1=500,2=9", "2000:2=10", "7999:2=11", "8000:2=12"}
            << QStringList{"-", "-", "-", "1"};
        // At 9000 only 4 is listed, so it leads. Then come 5 and 3 in the order of the first step,
        // not sorted.
        QTest::newRow("listed ones first, then the vanished ones in the order first seen")
            << QStringList{"0:5=1,3=1,4=1", "9000:4=1"} << QStringList{"-", "4,5,3"};
        QTest::newRow("a mid never listed is never reported")
            << QStringList{"0:", "20000:"} << QStringList{"-", "-"};
        QTest::newRow("keep forgets the others")
            << QStringList{"0:1=5,2=5", "keep:2", "9000:"} << QStringList{"-", "-", "2"};
        // After the forget, the reading at 10000 counts as the first one, so the same counter
        // value stalls only at 18000.
        QTest::newRow("forget times a mid afresh")
            << QStringList{"0:1=5", "8000:1=5", "forget:1", "10000:1=5", "17999:1=5", "18000:1=5"}
            << QStringList{"-", "1", "-", "-", "-", "1"};
    }

    void stall()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        SfuStreamWatch watch;
        QStringList got;
        for (const QString& step : steps) {
            // These steps have no time in front, so they must be caught before parseStep. They add
            // "-" themselves to keep one answer per step, in line with the expected list.
            if (step.startsWith(QStringLiteral("keep:"))) {
                watch.keep(step.mid(5).split(u','));
                got << QStringLiteral("-");
                continue;
            }
            if (step.startsWith(QStringLiteral("forget:"))) {
                watch.forget(step.mid(7));
                got << QStringLiteral("-");
                continue;
            }
            const auto [now, counters] = parseStep<qint64>(step, readCounter);
            const QStringList stalled = watch.tick(counters, now);
            got << (stalled.isEmpty() ? QStringLiteral("-") : stalled.join(u','));
        }
        QCOMPARE(got, expected);
    }

    void stallResetForgetsEverything()
    {
        SfuStreamWatch watch;
        watch.tick({{"1", 5}}, kT);
        watch.reset();
        QVERIFY(!watch.holds("1"));
        // A minute is far past the 8 s limit, so a mid that survived reset() would be reported as
        // vanished and stalled.
        QCOMPARE(watch.tick({}, kT + 60'000), QStringList());
    }
};

// The guiless main creates only a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestSfuSpeakerAndStall)
#include "tst_sfu_speaker_and_stall.moc"
