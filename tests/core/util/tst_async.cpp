/*
 * Drives sleep, withTimeout, spawn and OwnerGuard without waiting in real time: timers fire when
 * scheduler_ is advanced, and awaited work ends when its Gate is released. A QCoro task starts
 * running at once, so each coroutine is already suspended at its first wait when the test goes on
 * to move time, open the gate or delete the owner. The effects are checked straight afterwards,
 * with no turn of the event loop. The scheduler is shared by the tests, so each has to leave it
 * without pending timers.
 */
#include "core/util/async.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "fake_scheduler.h"
#include "gate.h"
#include "log_capture.h"

#include <QTest>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::Gate;

namespace {

QCoro::Task<int> valueAfter(Gate& gate, int value)
{
    co_await gate.wait();
    co_return value;
}

QCoro::Task<int> throwAfter(Gate& gate)
{
    co_await gate.wait();
    throw std::runtime_error("boom");
}

// The co_return is never reached, but it makes this a coroutine. Without it the exception would
// leave the call itself, before spawn() had a task to watch.
QCoro::Task<> throwNow()
{
    throw std::runtime_error("exploded");
    co_return;
}

} // namespace

class TestAsync : public QObject {
    Q_OBJECT

    FakeClock clock_;
    // Built from clock_, so it must stay declared after it: members are initialised in order of
    // declaration.
    FakeScheduler scheduler_{clock_};

private slots:
    // Qt Test calls this before each test function and each data row, so a timer left behind by
    // one shows up at the start of the next.
    void init() { QCOMPARE(scheduler_.pending(), std::size_t(0)); }

    void sleepWaitsForTheSchedulersTime()
    {
        bool woke = false;
        // Named, so the closure outlives the coroutine that reads its captures.
        auto body = [&]() -> QCoro::Task<> {
            co_await sleep(scheduler_, 1000);
            woke = true;
        };
        auto task = body();
        // The sleep was set up inside body(), so it is due at 1000 from here: 999 must not wake
        // it, and one more must.
        scheduler_.advance(999);
        QVERIFY(!woke);
        scheduler_.advance(1);
        QVERIFY(woke);
    }

    void withTimeout_data()
    {
        QTest::addColumn<int>("releaseAtMs"); // -1: never
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("finishes first") << 400 << false << "value";
        QTest::newRow("finishes at the limit") << 500 << false << "timeout";
        QTest::newRow("never finishes") << -1 << false << "timeout";
        QTest::newRow("fails first") << 100 << true << "error";
        // The limit of 500 settles the race, so the exception at 800 has nobody left to reach and
        // the outcome stays "timeout".
        QTest::newRow("fails after the limit") << 800 << true << "timeout";
    }
    void withTimeout()
    {
        QFETCH(int, releaseAtMs);
        QFETCH(bool, throws);
        QFETCH(QString, outcome);

        Gate gate;
        QString seen;
        int resumes = 0;
        // Already waiting at the gate before withTimeout sees it, as the task starts on creation.
        QCoro::Task<int> inner = throws ? throwAfter(gate) : valueAfter(gate, 42);
        // Named, so the closure outlives the coroutine that reads its captures.
        auto body = [&]() -> QCoro::Task<> {
            try {
                // Qualified because the test slot of the same name hides the namespace's function
                // inside this class.
                const int v = co_await tessaro::withTimeout(scheduler_, std::move(inner), 500);
                seen = v == 42 ? QStringLiteral("value") : QStringLiteral("wrong");
            } catch (const TimeoutError& e) {
                seen = e.ms() == 500 ? QStringLiteral("timeout") : QStringLiteral("wrong");
            } catch (const std::runtime_error&) {
                seen = QStringLiteral("error");
            }
            // Reached after a value as well as after either exception, so a count of 1 means the
            // waiter went on exactly once.
            ++resumes;
        };
        auto task = body();

        // The gate opens at releaseAtMs; the timer was scheduled first, so a
        // tie goes to the time-out.
        if (releaseAtMs >= 0)
            scheduler_.schedule(releaseAtMs, [&] { gate.release(); });
        // Goes past both the limit at 500 and the latest release at 800, so every scheduled event
        // has happened by the checks.
        scheduler_.advance(1000);
        if (!gate.open)
            gate.release(); // a late finish must not resume the waiter again
        QCOMPARE(seen, outcome);
        QCOMPARE(resumes, 1);
        QCOMPARE(scheduler_.pending(), std::size_t(0));
    }

    void withTimeoutOnAFinishedTask()
    {
        auto ready = []() -> QCoro::Task<QString> { co_return QStringLiteral("now"); };
        QString seen;
        // Named, so the closure outlives the coroutine that reads its captures.
        auto body = [&]() -> QCoro::Task<> {
            seen = co_await tessaro::withTimeout(scheduler_, ready(), 10);
        };
        auto task = body();
        QCOMPARE(seen, QStringLiteral("now"));
        // Time is not advanced here, so a timer set for the 10 ms limit and not cancelled would
        // still be counted.
        QCOMPARE(scheduler_.pending(), std::size_t(0));
    }

    void spawnLogsOnceAndNeverRethrows()
    {
        test::LogCapture log;
        spawn(throwNow(), QStringLiteral("[测试]"));
        QCOMPARE(log.lines().size(), 1);
        QCOMPARE(log.lines().constFirst(), QStringLiteral("[测试] 后台任务出错：exploded"));

        Gate gate;
        spawn(throwAfter(gate), QStringLiteral("[测试]"));
        // The second task is still waiting at its gate, so the only line is the first task's; its
        // own comes once the release makes it throw.
        QCOMPARE(log.lines().size(), 1);
        gate.release();
        QCOMPARE(log.lines().size(), 2);
        QVERIFY(log.lines().at(1).endsWith(u"boom"));
    }

    void ownerGuardStopsACoroutineWhoseOwnerDied_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("the awaited work finishes") << false;
        // Work that fails once the owner is gone (a disposed player, a
        // closed window's reply) must not reach the coroutine's own handler
        // of that failure, which would touch the dead owner.
        QTest::newRow("the awaited work fails") << true;
    }
    // The owner dies while the coroutine is suspended inside the guard, and only then does the
    // work end. In both rows the guard has to throw OwnerGone in place of the value or of "boom",
    // so neither line that sets touchedOwner runs.
    void ownerGuardStopsACoroutineWhoseOwnerDied()
    {
        QFETCH(bool, fails);
        test::LogCapture log;
        auto* owner = new QObject;
        Gate gate;
        bool touchedOwner = false;
        auto work = [&](QObject* self) -> QCoro::Task<> {
            OwnerGuard guard(self);
            try {
                co_await guard(fails ? throwAfter(gate) : valueAfter(gate, 1));
                // Rethrown ahead of the general handler, which stands for code that would use the
                // owner. Leaving the coroutine this way lets spawn() end it without a log line.
                touchedOwner = true;
            } catch (const OwnerGone&) {
                throw;
            } catch (const std::exception&) {
                touchedOwner = true;
            }
        };
        spawn(work(owner), QStringLiteral("[测试]"));
        delete owner;
        gate.release();
        QVERIFY(!touchedOwner);
        QVERIFY(log.lines().isEmpty()); // stopped quietly, not reported as a failure
    }

    // With its owner alive, a failure reaches the coroutine as it was.
    void ownerGuardPassesOnFailuresWhileTheOwnerLives()
    {
        QObject owner;
        Gate gate;
        QString caught;
        auto work = [&]() -> QCoro::Task<> {
            OwnerGuard guard(&owner);
            try {
                co_await guard(throwAfter(gate));
            } catch (const OwnerGone&) {
                // Kept apart from the general handler so that a guard wrongly reporting a dead
                // owner would give a different text from "boom".
                caught = QStringLiteral("owner gone");
            } catch (const std::exception& e) {
                caught = QString::fromUtf8(e.what());
            }
        };
        spawn(work(), QStringLiteral("[测试]"));
        gate.release();
        QCOMPARE(caught, QStringLiteral("boom"));
    }

    void ownerGuardLetsALiveOwnerGoOn()
    {
        QObject owner;
        Gate gate;
        int result = 0;
        auto work = [&]() -> QCoro::Task<> {
            OwnerGuard guard(&owner);
            result = co_await guard(valueAfter(gate, 7));
            co_await sleep(scheduler_, 10);
            // The sleep is not wrapped in the guard, so the owner has to be checked by hand before
            // going on. Here it lives, and 7 becomes 8.
            guard.check();
            result += 1;
        };
        spawn(work(), QStringLiteral("[测试]"));
        gate.release();
        // Must follow the release: the sleep is set up only after the first await has delivered
        // its 7.
        scheduler_.advance(10);
        QCOMPARE(result, 8);
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
