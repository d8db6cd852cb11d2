/*
 * Checks the timeline that SfuTrace keeps: how an entry's offset from the start of the trace is
 * rounded and labelled, how many entries stay, and which counters move. The time comes from a
 * FakeClock that the tests set by hand before each record, so offsets are exact. Each record adds
 * an entry, writes a log line and emits changed; increment() moves a counter and emits changed as
 * well.
 */
#include "domain/group_call/sfu_trace.h"
#include "fake_scheduler.h"
#include "log_capture.h"

#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace Qt::StringLiterals;
using tessaro::test::FakeClock;
using tessaro::test::LogCapture;

class TestSfuTrace : public QObject {
    Q_OBJECT

private slots:
    void entriesAreLabelledWithTheirOffsetInTenthsOfASecond_data()
    {
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<bool>("failure");
        QTest::addColumn<QString>("line");
        // The wall clock set meanwhile: an offset is a length of time.
        QTest::addColumn<qint64>("wallSetByMs");

        QTest::newRow("at the start") << qint64(0) << false << u"+0.0s 进房间"_s << qint64(0);
        QTest::newRow("40 ms rounds down") << qint64(40) << false << u"+0.0s 进房间"_s << qint64(0);
        QTest::newRow("59 ms rounds up") << qint64(59) << false << u"+0.1s 进房间"_s << qint64(0);
        QTest::newRow("12.345 s") << qint64(12'345) << false << u"+12.3s 进房间"_s << qint64(0);
        QTest::newRow("past a minute")
            << qint64(61'000) << false << u"+61.0s 进房间"_s << qint64(0);
        // 1250 ms lies exactly halfway between 1.2 and 1.3 and takes the upper one. The label also
        // carries the failure mark at its end.
        QTest::newRow("a failure, a tie rounds up")
            << qint64(1'250) << true << u"+1.3s 进房间  ← 失败"_s << qint64(0);
        QTest::newRow("12.345 s, the wall clock set an hour forward")
            << qint64(12'345) << false << u"+12.3s 进房间"_s << qint64(3'600'000);
        QTest::newRow("12.345 s, the wall clock set an hour back")
            << qint64(12'345) << false << u"+12.3s 进房间"_s << qint64(-3'600'000);
    }
    void entriesAreLabelledWithTheirOffsetInTenthsOfASecond()
    {
        QFETCH(qint64, offsetMs);
        QFETCH(bool, failure);
        QFETCH(QString, line);
        QFETCH(qint64, wallSetByMs);

        // The clock starts at 5000 rather than 0, so an entry labelled with the raw clock reading
        // instead of the difference would be 5 s off.
        FakeClock clock(5'000);
        SfuTrace trace(clock);
        clock.setNowMs(5'000 + offsetMs);
        clock.setWallMs(clock.nowMs() + wallSetByMs);
        // Capturing starts after the trace is built, so the list compared below holds just what
        // record() logs.
        LogCapture logs;
        trace.record(u"进房间"_s, failure);
        QCOMPARE(trace.entries().size(), 1);
        QCOMPARE(trace.entries().first().offsetMs, offsetMs);
        QCOMPARE(trace.entries().first().toString(), line);
        // The log marks a failure in front of the text, while the entry's own line marks it
        // behind.
        QCOMPARE(logs.lines(),
                 QStringList{failure ? u"[群通话] ✗ 进房间"_s : u"[群通话] 进房间"_s});
    }

    // The timeline keeps the last 80 steps; the counters keep everything.
    void theTraceKeepsItsLastEightyStepsAndCountsEveryFailure()
    {
        FakeClock clock(0);
        SfuTrace trace(clock);
        QSignalSpy changes(&trace, &SfuTrace::changed);
        // One step more than the capacity, so exactly step 1 falls out. Every tenth step fails:
        // 10, 20 up to 80, which makes 8. Step 81 is recorded at 8100 ms, hence its label +8.1s.
        for (int i = 1; i <= 81; ++i) {
            clock.setNowMs(i * 100);
            trace.record(u"step %1"_s.arg(i), i % 10 == 0);
        }
        QCOMPARE(trace.entries().size(), SfuTrace::capacity);
        QCOMPARE(trace.entries().first().text, u"step 2"_s);
        QCOMPARE(trace.entries().last().text, u"step 81"_s);
        QCOMPARE(trace.entries().last().label(), u"+8.1s"_s);
        QCOMPARE(trace.tally().failures, 8);
        QCOMPARE(changes.size(), 81);

        // Recording moves only the failure count; the other counters wait for increment().
        QCOMPARE(trace.counters(),
                 u"发布 0 · 订阅 0 · 重协商 0 · 关闭 0 · 重建 0 · 失败 8 · 心跳 0（失败 0）"_s);
        // Repeated members give different totals, 2 subscribes and 3 heartbeats, so a mixed-up
        // counter shows in the text. A failed heartbeat has its own count and leaves the 8
        // failures alone. These 10 calls bring the changes from 81 to 91.
        for (auto counter : {&SfuTraceCounters::publishes, &SfuTraceCounters::subscribes,
                             &SfuTraceCounters::subscribes, &SfuTraceCounters::renegotiations,
                             &SfuTraceCounters::closes, &SfuTraceCounters::rebuilds,
                             &SfuTraceCounters::heartbeats, &SfuTraceCounters::heartbeats,
                             &SfuTraceCounters::heartbeats, &SfuTraceCounters::heartbeatFailures})
            trace.increment(counter);
        QCOMPARE(trace.counters(),
                 u"发布 1 · 订阅 2 · 重协商 1 · 关闭 1 · 重建 1 · 失败 8 · 心跳 3（失败 1）"_s);
        // The diagnostics sheet shows the counters too, so a count is a change.
        QCOMPARE(changes.size(), 91);
    }
};

QTEST_GUILESS_MAIN(TestSfuTrace)
#include "tst_sfu_trace.moc"
