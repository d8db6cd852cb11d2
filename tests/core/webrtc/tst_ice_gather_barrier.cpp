/*
 * Checks how a wait on the gathering barrier ends: by completion, by its 5 s limit, or by the
 * barrier's destruction. Time comes from a fake clock that moves only when a test advances the
 * scheduler, so the limits are checked to the millisecond without real waiting. A probe holds each
 * wait's outcome, and the barrier learns of completion from a predicate and from complete().
 */
#include "core/webrtc/ice_gather_barrier.h"
#include "fake_scheduler.h"
#include "task_probe.h"

#include <QTest>

#include <optional>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::TaskProbe;

class TestIceGatherBarrier : public QObject {
    Q_OBJECT

private slots:
    // How a wait ends: at once when gathering is already complete, true when
    // it completes within 5 s, false when the 5 s pass first.
    void aWaitEndsOnCompletionOrAfterFiveSeconds_data()
    {
        QTest::addColumn<bool>("completeBefore");
        QTest::addColumn<qint64>("completeAfterMs"); // -1: never
        QTest::addColumn<bool>("result");
        QTest::addColumn<qint64>("endsAfterMs");

        QTest::addRow("already complete") << true << qint64(-1) << true << qint64(0);
        QTest::addRow("completes on the way") << false << qint64(1200) << true << qint64(1200);
        QTest::addRow("completes just in time") << false << qint64(4999) << true << qint64(4999);
        QTest::addRow("never completes") << false << qint64(-1) << false << qint64(5000);
    }

    void aWaitEndsOnCompletionOrAfterFiveSeconds()
    {
        QFETCH(bool, completeBefore);
        QFETCH(qint64, completeAfterMs);
        QFETCH(bool, result);
        QFETCH(qint64, endsAfterMs);

        FakeClock clock{0};
        FakeScheduler scheduler{clock};
        bool complete = completeBefore;
        // The predicate reads the local flag by reference, so the change made further down is
        // visible to the barrier.
        IceGatherBarrier barrier(scheduler, [&complete] { return complete; });
        TaskProbe<bool> wait(barrier.wait());
        qint64 elapsed = 0;
        // Turns a time since the start into a step: for the 1200 ms row the calls advance by 1199,
        // then 1, then 0.
        const auto advanceTo = [&](qint64 ms) {
            scheduler.advance(ms - elapsed);
            elapsed = ms;
        };
        // The wait must still be open 1 ms before its end. The row that ends at 0 skips this, as
        // it would step to -1.
        if (endsAfterMs > 0) {
            advanceTo(endsAfterMs - 1);
            QVERIFY(!wait.done());
        }
        if (completeAfterMs >= 0) {
            advanceTo(completeAfterMs);
            complete = true;
            barrier.complete();
        }
        advanceTo(endsAfterMs);
        QVERIFY(wait.done());
        QCOMPARE(wait.value(), result);
        // Nothing is left behind to fire later.
        QCOMPARE(scheduler.pending(), std::size_t(0));
    }

    // One waiter at a time: a second wait takes the completion, the first
    // ends after its own 5 s. A barrier that goes ends its waiter false.
    void oneWaiterAtATime()
    {
        FakeClock clock{0};
        FakeScheduler scheduler{clock};
        IceGatherBarrier barrier(scheduler, [] { return false; });
        TaskProbe<bool> first(barrier.wait());
        scheduler.advance(1000);
        TaskProbe<bool> second(barrier.wait());
        barrier.complete();
        QVERIFY(second.done());
        QVERIFY(second.value());
        QVERIFY(!first.done());
        // 1000 + 4000 reaches the first wait's own limit of 5000 ms; had the second wait restarted
        // it, it would end at 6000.
        scheduler.advance(4000);
        QVERIFY(first.done());
        QVERIFY(!first.value());

        // Declared outside the block so that the probe outlives the barrier and can be read after
        // its destruction.
        std::optional<TaskProbe<bool>> orphan;
        {
            IceGatherBarrier gone(scheduler, [] { return false; });
            orphan.emplace(gone.wait());
            QVERIFY(!orphan->done());
        }
        QVERIFY(orphan->done());
        QVERIFY(!orphan->value());
        // Goes well past the 5 s limit, so a timer left by the destroyed barrier would fire here.
        scheduler.advance(10'000);
    }
};

QTEST_MAIN(TestIceGatherBarrier)
#include "tst_ice_gather_barrier.moc"
