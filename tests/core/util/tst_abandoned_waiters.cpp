#include "core/store/completion.h"
#include "core/util/async.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "fake_scheduler.h"
#include "gate.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::Gate;
using tessaro::test::LogCapture;
using tessaro::test::TaskProbe;

namespace {

// Lives in a waiter's frame: the frame is freed exactly when this goes.
struct FrameMark {
    int& live;
    explicit FrameMark(int& counter) : live(counter) { ++live; }
    FrameMark(const FrameMark&) = delete;
    FrameMark& operator=(const FrameMark&) = delete;
    ~FrameMark() { --live; }
};

// Held by someone who outlives its owner and never settles it.
std::shared_ptr<Completion> heldElsewhere;

// Something with outcomes in flight, the way a store has writes in flight.
class Owner : public QObject {
public:
    enum class Ending { DropsIt, AbandonsIt, JobGoes };

    Owner(Ending how, QObject* job) : ending(how)
    {
        auto made = Completion::make();
        outcome = made;
        switch (how) {
        case Ending::DropsIt:
            pending = made;
            break;
        case Ending::AbandonsIt:
            pending = made;
            heldElsewhere = made;
            break;
        case Ending::JobGoes:
            // Only the job's handler holds it, like a job that finishes later.
            QObject::connect(job, &QObject::objectNameChanged, job, [made] { made->succeed(); });
            break;
        }
    }
    ~Owner() override
    {
        if (ending == Ending::AbandonsIt)
            pending->abandon();
    }

    [[nodiscard]] std::shared_ptr<Completion> waitFor() const { return outcome.lock(); }

    Ending ending;
    std::shared_ptr<Completion> pending;
    std::weak_ptr<Completion> outcome;
    std::shared_ptr<Completion> settled = Completion::make();
    QStringList wentOn;
};

// A coroutine of the owner: awaits through the owner's guard and goes on with
// the owner afterwards (which would be a use after free once it is gone).
QCoro::Task<> ownersWait(Owner* owner, std::shared_ptr<Completion> outcome, QString name,
                         int& live)
{
    FrameMark mark(live);
    OwnerGuard guard(owner);
    co_await guard(awaitCompletion(std::move(outcome)));
    owner->wentOn.append(name);
}

// A coroutine of something that stays: it hears of the end as a failure.
QCoro::Task<> bystandersWait(QObject* self, std::shared_ptr<Completion> outcome,
                             QString& heard, int& live)
{
    FrameMark mark(live);
    OwnerGuard guard(self);
    try {
        co_await guard(awaitCompletion(std::move(outcome)));
        heard = QStringLiteral("settled");
    } catch (const std::exception& e) {
        heard = QString::fromUtf8(e.what());
    }
}

QCoro::Task<> sleeper(Scheduler& scheduler, int& live)
{
    FrameMark mark(live);
    co_await sleep(scheduler, 1000);
}

QCoro::Task<> boundedWait(Scheduler& scheduler, Gate& gate, int& live)
{
    FrameMark mark(live);
    auto inner = [](Gate& g) -> QCoro::Task<> { co_await g.wait(); };
    co_await withTimeout(scheduler, inner(gate), 1000);
}

void turnTheLoop()
{
    QCoreApplication::sendPostedEvents();
}

// The child process of endingWithoutATurnLetsTheWaitersGo: the owner goes,
// then the application, and the loop never turns in between.
int endWithoutTurningTheLoop(int argc, char** argv)
{
    int live = 0;
    {
        QCoreApplication app(argc, argv);
        auto* owner = new Owner(Owner::Ending::DropsIt, nullptr);
        spawn(ownersWait(owner, owner->waitFor(), QStringLiteral("pending"), live),
              QStringLiteral("[测试]"));
        delete owner;
    }
    std::fputs(live == 0 ? "freed\n" : "still suspended\n", stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace

Q_DECLARE_METATYPE(Owner::Ending)

class TestAbandonedWaiters : public QObject {
    Q_OBJECT

private slots:
    void waitersEndAfterTheirOwner_data()
    {
        QTest::addColumn<Owner::Ending>("ending");
        QTest::newRow("the owner held the last reference") << Owner::Ending::DropsIt;
        QTest::newRow("the owner abandons what another still holds") << Owner::Ending::AbandonsIt;
        QTest::newRow("the job that would settle it goes") << Owner::Ending::JobGoes;
    }
    // Waiters are neither resumed inside the owner's destructor nor left
    // suspended: on the next turn every frame is freed, none went on into the
    // owner, a bystander hears a clear error, and a waiter whose outcome was
    // already settled is left as it was.
    void waitersEndAfterTheirOwner()
    {
        QFETCH(Owner::Ending, ending);
        LogCapture logs;
        auto* job = new QObject;
        auto* owner = new Owner(ending, job);
        QObject bystander;
        int live = 0;
        QString heard;

        spawn(ownersWait(owner, owner->waitFor(), QStringLiteral("pending"), live),
              QStringLiteral("[测试]"));
        spawn(ownersWait(owner, owner->settled, QStringLiteral("settled"), live),
              QStringLiteral("[测试]"));
        spawn(bystandersWait(&bystander, owner->waitFor(), heard, live), QStringLiteral("[测试]"));
        owner->settled->succeed();
        QCOMPARE(owner->wentOn, QStringList{QStringLiteral("settled")});
        QCOMPARE(live, 2);

        delete owner;
        delete job;
        // Nobody ran inside the destructors.
        QCOMPARE(live, 2);
        QVERIFY(heard.isEmpty());

        turnTheLoop();
        QCOMPARE(live, 0);
        QCOMPARE(heard, QStringLiteral("owner destroyed"));
        QVERIFY2(logs.lines().isEmpty(), qPrintable(logs.lines().join(u'\n')));
        heldElsewhere.reset();
    }

    void aSchedulerThatGoesLetsItsSleepersGo_data()
    {
        QTest::addColumn<bool>("bounded");
        QTest::newRow("a sleep") << false;
        QTest::newRow("a wait bounded in time") << true;
    }
    void aSchedulerThatGoesLetsItsSleepersGo()
    {
        QFETCH(bool, bounded);
        FakeClock clock;
        auto scheduler = std::make_unique<FakeScheduler>(clock);
        Gate gate;
        int live = 0;
        TaskProbe<> waiting(bounded ? boundedWait(*scheduler, gate, live)
                                    : sleeper(*scheduler, live));
        QCOMPARE(live, 1);

        scheduler.reset();
        QVERIFY(!waiting.done());
        turnTheLoop();
        QVERIFY(waiting.failedWith<OwnerGone>());
        QCOMPARE(live, 0);

        // The bounded task ending late touches neither the race nor the
        // scheduler that went.
        gate.release();
        QVERIFY(waiting.failedWith<OwnerGone>());
    }

    // The time-out is still cancelled, not dropped, when the task wins.
    void aWonRaceIsNotEndedByItsCancelledTimeOut()
    {
        FakeClock clock;
        FakeScheduler scheduler(clock);
        Gate gate;
        int live = 0;
        TaskProbe<> waiting(boundedWait(scheduler, gate, live));
        gate.release();
        QVERIFY(waiting.succeeded());
        QCOMPARE(scheduler.pending(), std::size_t(0));
        turnTheLoop();
        QVERIFY(waiting.succeeded());
        QCOMPARE(live, 0);
    }

    // Resumptions still queued when the application ends run before it is
    // gone, so no frame outlives it.
    void endingWithoutATurnLetsTheWaitersGo()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--end-without-turning-the-loop")});
        QVERIFY(child.waitForFinished(60'000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).split(u'\n').first(),
                 QStringLiteral("freed"));
    }
};

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--end-without-turning-the-loop") == 0)
            return endWithoutTurningTheLoop(argc, argv);
    QCoreApplication app(argc, argv);
    TestAbandonedWaiters test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_abandoned_waiters.moc"
