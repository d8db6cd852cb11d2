// A member who sleeps while still listed in the room, with the client's
// whole media stack and the forwarding SFU in one process (ICE on 127.0.0.1
// only): his microphone sends nothing and his time stands still. What the
// others hear is what really went through the forwarder. The members' clock
// is fake: their rooms' timers run only when the test moves it, and every
// wait ends on a condition.
#include "domain/group_call/sfu_room.h"
#include "fake_scheduler.h"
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

namespace {

// Generous: the suite runs on a busy machine.
constexpr int kWait = 90'000;
const QString kRoom = u"g-sleeper"_s;

// A tone of volume v reads v/sqrt(2) as a linear RMS level.
bool loud(double level) { return level > 0.25 && level < 0.45; }   // 0.5: 0.354
bool quiet(double level) { return level > 0.035 && level < 0.14; } // 0.1: 0.071
bool middle(double level) { return level > 0.14 && level < 0.3; }  // 0.3: 0.212

bool ran(QCoro::Task<> task)
{
    TaskProbe<> probe(std::move(task));
    if (!QTest::qWaitFor([&] { return probe.done(); }, kWait) || !probe.succeeded()) {
        qWarning("a step failed: %s", qPrintable(probe.errorText()));
        return false;
    }
    return true;
}

using LevelCheck = bool (*)(double);
struct Heard {
    const Member* speaker;
    LevelCheck level;
};

// Reads the listener's levels until one reading has every speaker's
// microphone, under the mid the SFU recorded for it, at its level.
bool hears(const Member& listener, const QList<Heard>& expected)
{
    std::unique_ptr<TaskProbe<QHash<QString, double>>> reading;
    return QTest::qWaitFor(
        [&] {
            if (reading && reading->done()) {
                const bool all = reading->succeeded() &&
                                 std::all_of(expected.begin(), expected.end(), [&](const Heard& h) {
                                     const QString mid = listener.midOf(h.speaker->userId(), u"mic"_s);
                                     return !mid.isEmpty() && h.level(reading->value().value(mid, -1));
                                 });
                if (all)
                    return true;
                reading.reset();
            }
            if (!reading) {
                if (WebrtcSfuPeerConnection* side = listener.receiveSide())
                    reading = std::make_unique<TaskProbe<QHash<QString, double>>>(side->audioLevels());
            }
            return false;
        },
        kWait);
}

// What the member's microphone sends from now on, on the line it has.
void setMicrophoneSource(const Member& member, const MediaSourceSpec& source)
{
    PeerConnection* connection = member.publishSide()->peerConnection();
    for (int line : connection->sendTracks()) {
        if (!connection->trackIsVideo(line))
            connection->setTrackSource(line, source);
    }
}

} // namespace

class TestGroupCallMediaSleeper : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        clock_ = std::make_unique<FakeClock>();
        time_ = std::make_unique<FakeScheduler>(*clock_);
        sleeperTime_ = std::make_unique<FakeScheduler>(*clock_);
        forwarderClock_ = std::make_unique<FakeClock>();
        forwarderTime_ = std::make_unique<FakeScheduler>(*forwarderClock_);
        rig_ = std::make_unique<GroupCallMediaRig>(*time_, *clock_, *forwarderTime_);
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
        forwarderTime_.reset();
        forwarderClock_.reset();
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
    std::unique_ptr<FakeClock> forwarderClock_;
    std::unique_ptr<FakeScheduler> forwarderTime_;
    std::unique_ptr<GroupCallMediaRig> rig_;
};

QTEST_MAIN(TestGroupCallMediaSleeper)
#include "tst_group_call_media_sleeper.moc"
