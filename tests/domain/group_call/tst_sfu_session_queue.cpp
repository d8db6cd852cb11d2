#include "core/util/async.h"
#include "domain/group_call/sfu_session_queue.h"
#include "fake_scheduler.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QTest>
#include <memory>
#include <stdexcept>

using namespace tessaro;
using namespace Qt::StringLiterals;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::LogCapture;
using tessaro::test::TaskProbe;

Q_DECLARE_METATYPE(tessaro::SfuFailureKind)

namespace {

constexpr qint64 kStepMs = 100;

// A queue whose operations each take 100 ms of virtual time and note when
// they start and end, so a test sees the order in which they really ran.
struct QueueRig {
    FakeClock clock{0};
    FakeScheduler scheduler{clock};
    std::unique_ptr<SfuSessionQueue> queue = std::make_unique<SfuSessionQueue>(u"sess-1"_s);
    QStringList events;

    // outcome: "ok", a failure kind's name, or "error" for a plain error.
    QCoro::Task<int> step(QString name, QString outcome, int value)
    {
        events.append(u"%1 starts @%2"_s.arg(name).arg(clock.nowMs()));
        co_await sleep(scheduler, kStepMs);
        events.append(u"%1 ends @%2"_s.arg(name).arg(clock.nowMs()));
        if (outcome == u"error")
            throw std::runtime_error("plain error");
        for (SfuFailureKind kind : {SfuFailureKind::unauthorized, SfuFailureKind::sessionGone,
                                    SfuFailureKind::sessionConflict, SfuFailureKind::rejected,
                                    SfuFailureKind::unknownOutcome}) {
            if (outcome == sfuFailureKindName(kind))
                throw SfuFailure(kind, u"boom"_s, 4100 + int(kind), u"publish"_s);
        }
        co_return value;
    }

    TaskProbe<int> run(const QString& name, const QString& outcome, int value = 0)
    {
        return TaskProbe<int>(
            queue->run(name, [this, name, outcome, value] { return step(name, outcome, value); }));
    }
};

} // namespace

class TestSfuSessionQueue : public QObject {
    Q_OBJECT

private slots:
    // A failure that leaves the session usable fails only its own caller.
    void operationsRunOneAfterAnotherWhateverTheFirstDid_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("firstError");
        QTest::newRow("succeeds") << u"ok"_s << QString();
        QTest::newRow("rejected") << u"rejected"_s
                                  << u"SfuFailure(rejected, code=4103, publish): boom"_s;
        QTest::newRow("sessionConflict")
            << u"sessionConflict"_s << u"SfuFailure(sessionConflict, code=4102, publish): boom"_s;
        QTest::newRow("unauthorized")
            << u"unauthorized"_s << u"SfuFailure(unauthorized, code=4100, publish): boom"_s;
        QTest::newRow("a plain error") << u"error"_s << u"plain error"_s;
    }
    void operationsRunOneAfterAnotherWhateverTheFirstDid()
    {
        QFETCH(QString, first);
        QFETCH(QString, firstError);

        QueueRig rig;
        bool poisoned = false;
        rig.queue->setOnPoison([&](const SfuFailure&) { poisoned = true; });
        TaskProbe<int> a = rig.run(u"a"_s, first, 1);
        TaskProbe<int> b = rig.run(u"b"_s, u"ok"_s, 2);
        TaskProbe<int> c = rig.run(u"c"_s, u"ok"_s, 3);
        rig.scheduler.advance(3 * kStepMs);

        QCOMPARE(rig.events, (QStringList{u"a starts @0"_s, u"a ends @100"_s, u"b starts @100"_s,
                                          u"b ends @200"_s, u"c starts @200"_s, u"c ends @300"_s}));
        QVERIFY(a.done());
        QCOMPARE(a.errorText(), firstError);
        QVERIFY(b.succeeded());
        QCOMPARE(b.value(), 2);
        QVERIFY(c.succeeded());
        QCOMPARE(c.value(), 3);
        QVERIFY(!rig.queue->isPoisoned());
        QVERIFY(!poisoned);
    }

    // A lost session or an unknown outcome poisons the queue for good:
    // nothing queued behind it starts, every later caller fails with the
    // same kind, and the room hears of it before the failing caller does.
    void aFatalFailurePoisonsTheQueueForGood_data()
    {
        QTest::addColumn<SfuFailureKind>("kind");
        QTest::addColumn<int>("code");
        QTest::newRow("sessionGone") << SfuFailureKind::sessionGone << 4101;
        QTest::newRow("unknownOutcome") << SfuFailureKind::unknownOutcome << 4104;
    }
    void aFatalFailurePoisonsTheQueueForGood()
    {
        QFETCH(SfuFailureKind, kind);
        QFETCH(int, code);
        const QString name = sfuFailureKindName(kind);

        QueueRig rig;
        LogCapture logs;
        QList<SfuFailure> heard;
        std::shared_ptr<TaskProbe<int>> a;
        bool callerFailedBeforeRoomHeard = false;
        rig.queue->setOnPoison([&](const SfuFailure& failure) {
            heard.append(failure);
            callerFailedBeforeRoomHeard = a && a->done();
        });
        a = std::make_shared<TaskProbe<int>>(rig.run(u"publish"_s, name));
        TaskProbe<int> b = rig.run(u"b"_s, u"ok"_s);
        TaskProbe<int> c = rig.run(u"c"_s, u"ok"_s);
        rig.scheduler.advance(kStepMs);

        QCOMPARE(rig.events, (QStringList{u"publish starts @0"_s, u"publish ends @100"_s}));
        QCOMPARE(heard.size(), 1);
        QVERIFY(!callerFailedBeforeRoomHeard);
        const QString original = u"SfuFailure(%1, code=%2, publish): boom"_s.arg(name).arg(code);
        QCOMPARE(heard.first().toString(), original);
        QCOMPARE(a->errorText(), original);
        const QString refused =
            u"SfuFailure(%1, code=%2, publish): 会话已失效，需要重建：boom"_s.arg(name).arg(code);
        QVERIFY(b.done());
        QCOMPARE(b.errorText(), refused);
        QVERIFY(c.done());
        QCOMPARE(c.errorText(), refused);
        QVERIFY(rig.queue->isPoisoned());
        QCOMPARE(rig.queue->poisonedBy()->toString(), original);
        QCOMPARE(
            logs.linesContaining(u"判定为不可用"_s),
            QStringList{
                u"[群通话] 会话 sess-1 判定为不可用（publish：%1），需要换新会话重建"_s.arg(name)});

        // Later calls fail at once, without a turn of the loop or of time.
        TaskProbe<int> later = rig.run(u"later"_s, u"ok"_s);
        QVERIFY(later.done());
        QCOMPARE(later.errorText(), refused);
        rig.scheduler.advance(10 * kStepMs);
        QCOMPARE(rig.events.size(), 2);
        QCOMPARE(heard.size(), 1);
    }

    // The room drops a side with operations still queued on it: they run
    // to their end and their callers hear as usual.
    void operationsOutliveTheirQueue()
    {
        QueueRig rig;
        TaskProbe<int> a = rig.run(u"a"_s, u"ok"_s, 1);
        TaskProbe<int> b = rig.run(u"b"_s, u"sessionGone"_s);
        TaskProbe<int> c = rig.run(u"c"_s, u"ok"_s, 3);
        rig.queue.reset();
        rig.scheduler.advance(3 * kStepMs);
        QVERIFY(a.succeeded());
        QVERIFY(b.failedWith<SfuFailure>());
        QVERIFY(c.done());
        QVERIFY(c.errorText().contains(SfuSessionQueue::rebuildPrefix));
        QCOMPARE(rig.events.size(), 4);
    }
};

QTEST_GUILESS_MAIN(TestSfuSessionQueue)
#include "tst_sfu_session_queue.moc"
