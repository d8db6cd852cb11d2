// A member who sleeps while still listed in the room, with the client's
// whole media stack and the forwarding SFU in one process (ICE on 127.0.0.1
// only): his microphone sends nothing and his time stands still. What the
// others hear is what really went through the forwarder. The members' clock
// is fake: their rooms' timers run only when the test moves it, and every
// wait ends on a condition.
#include "core/util/scheduler.h"
#include "domain/group_call/sfu_room.h"
#include "fake_scheduler.h"
#include "group_call_media_checks.h"
#include "group_call_media_rig.h"
#include "process_threads.h"
#include "task_probe.h"

#include <QTest>

#include <algorithm>
#include <list>
#include <memory>

using namespace Qt::StringLiterals;
using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::GroupCallMediaRig;
using tessaro::test::SfuForwarder;
using tessaro::test::TaskProbe;
using Member = GroupCallMediaRig::Member;
using tessaro::test::Heard;
using tessaro::test::hears;
using tessaro::test::loud;
using tessaro::test::middle;
using tessaro::test::quiet;
using tessaro::test::ran;
using tessaro::test::setMicrophoneSource;

namespace {

constexpr int kWait = tessaro::test::kMediaWait;
const QString kRoom = u"g-sleeper"_s;

} // namespace

class TestGroupCallMediaSleeper : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        clock_ = std::make_unique<FakeClock>();
        time_ = std::make_unique<FakeScheduler>(*clock_);
        sleeperTime_ = std::make_unique<FakeScheduler>(*clock_);
        // webrtcbin's own waits are bounded in real time, as in the product:
        // a bound on a clock nobody moves leaves a stall on a busy machine
        // waiting for ever.
        mediaTime_ = std::make_unique<TimerScheduler>();
        rig_ = std::make_unique<GroupCallMediaRig>(*time_, *clock_, *mediaTime_);
        QVERIFY(rig_->start());
    }

    void cleanup()
    {
        rig_.reset();
        // What the members left to finish later finishes now, while the
        // clocks they were given exist.
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(0);
        mediaTime_.reset();
        sleeperTime_.reset();
        time_.reset();
        clock_.reset();
        QCOMPARE(SfuForwarder::livePipelines(), 0);
        QCOMPARE(tessaro::test::threadsNamed("webrtc:"), 0);
    }

    // C sleeps, still listed, before A and B join the room, or before A
    // hangs up and joins again: A and B hear each other without any time
    // passing for them. Once C wakes, the reconciliations of the next few
    // seconds of their time get him to whoever lacks him, and both hear him.
    void aSleepingMemberKeepsNobodyFromHearingTheOthers_data()
    {
        QTest::addColumn<bool>("rejoin");
        QTest::newRow("the others join") << false;
        QTest::newRow("one of them joins again") << true;
    }

    void aSleepingMemberKeepsNobodyFromHearingTheOthers()
    {
        QFETCH(bool, rejoin);
        Member& a = rig_->addMember(u"a"_s, 440, 0.5);
        Member& b = rig_->addMember(u"b"_s, 660, 0.1);
        Member& c = rig_->addMember(u"c"_s, 550, 0.3, MediaSourceSpec::picture(320, 240),
                                    sleeperTime_.get());
        QVERIFY(joinAll(rejoin ? QList<Member*>{&a, &b, &c} : QList<Member*>{&c}));
        const QString cPublish = rig_->sessionOf(kRoom, c.userId(), u"publish"_s);
        QVERIFY(QTest::qWaitFor(
            [&] { return rig_->forwarder->arrivedTracks(cPublish) == QStringList{u"mic"_s}; }, kWait));
        if (rejoin)
            QVERIFY(hears(a, {{&b, quiet}, {&c, middle}}));

        setMicrophoneSource(c, MediaSourceSpec::customSource(
                                   false, u"audiotestsrc is-live=true ! identity drop-probability=1"_s));
        QVERIFY(QTest::qWaitFor(
            [&] { return rig_->forwarder->stalledTracks(cPublish) == QStringList{u"mic"_s}; }, kWait));

        if (rejoin) {
            QVERIFY(ran(a.room->dispose()));
            a.enter(kRoom);
            QVERIFY(ran(a.room->join()));
            QVERIFY(ran(b.room->refreshRoomState()));
        } else {
            QVERIFY(joinAll({&a, &b}));
        }
        QVERIFY(hears(a, {{&b, quiet}}));
        QVERIFY(hears(b, {{&a, loud}}));
        QCOMPARE(a.room->view().participants.size(), 3);
        QVERIFY(a.midOf(c.userId(), u"mic"_s).isEmpty());

        setMicrophoneSource(c, MediaSourceSpec::tone(550, 0.3));
        QVERIFY(QTest::qWaitFor([&] { return rig_->forwarder->stalledTracks(cPublish).isEmpty(); },
                                kWait));
        time_->advance(SfuRoom::reconcileRetryMaxMs);
        QVERIFY(hears(a, {{&b, quiet}, {&c, middle}}));
        QVERIFY(hears(b, {{&a, loud}, {&c, middle}}));
    }

private:
    bool joinAll(const QList<Member*>& members)
    {
        for (Member* m : members) {
            m->enter(kRoom);
            if (!ran(m->room->join()))
                return false;
        }
        // Those who came first pick up those who came after.
        for (Member* m : members) {
            if (!ran(m->room->refreshRoomState()))
                return false;
        }
        return true;
    }

    std::unique_ptr<FakeClock> clock_;
    std::unique_ptr<FakeScheduler> time_;
    // The sleeper's machine: its timers never run.
    std::unique_ptr<FakeScheduler> sleeperTime_;
    std::unique_ptr<TimerScheduler> mediaTime_;
    std::unique_ptr<GroupCallMediaRig> rig_;
};

QTEST_MAIN(TestGroupCallMediaSleeper)
#include "tst_group_call_media_sleeper.moc"
