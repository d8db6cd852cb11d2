// Group calls end to end in one process: members with the client's whole
// media stack (SfuRoom, WebrtcSfuPeerConnection, WebrtcSfuLocalMedia with
// test tones and patterns) meet through the fake SFU on the forwarding
// plane, ICE on 127.0.0.1 only. What a member hears and sees is what really
// went through the forwarder. The members' clock is fake: their rooms'
// timers run only when a test moves it, and no step waits for real time to
// pass; every wait ends on a condition. What webrtcbin does at its own pace
// (gathering, connecting, the forwarder's waits) is bounded in real time, as
// in the product: on a busy machine a webrtcbin now and then never reports,
// and only a bound that fires brings the rebuild that mends it.
#include "core/util/scheduler.h"
#include "domain/group_call/group_call_controller.h"
#include "domain/group_call/sfu_room.h"
#include "fake_scheduler.h"
#include "group_call_media_checks.h"
#include "group_call_media_rig.h"
#include "process_threads.h"
#include "task_probe.h"

#include <QDeadlineTimer>
#include <QTest>

#include <algorithm>
#include <functional>
#include <list>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::FakeSfuState;
using tessaro::test::GroupCallMediaRig;
using tessaro::test::SfuForwarder;
using tessaro::test::TaskProbe;
using Member = GroupCallMediaRig::Member;
using tessaro::test::finished;
using tessaro::test::Heard;
using tessaro::test::hears;
using tessaro::test::loud;
using tessaro::test::middle;
using tessaro::test::quiet;
using tessaro::test::ran;
using tessaro::test::setMicrophoneSource;
using tessaro::test::silent;

namespace {

constexpr int kWait = tessaro::test::kMediaWait;
const QString kRoom = u"g-media"_s;
const QSize kScreen(320, 240);
const QSize kSwitched(160, 120);


// The listener's receive stream under this mid as its decode branch saw it
// so far; none before it arrived.
std::optional<RemoteTrackInfo> receivedOn(const Member& listener, const QString& mid)
{
    WebrtcSfuPeerConnection* side = listener.receiveSide();
    const QList<RemoteTrackInfo> streams = side && side->peerConnection()
                                               ? side->peerConnection()->remoteTracks()
                                               : QList<RemoteTrackInfo>();
    for (const RemoteTrackInfo& stream : streams) {
        if (stream.mid == mid)
            return stream;
    }
    return std::nullopt;
}

qint64 soundDecoded(const Member& listener)
{
    WebrtcSfuPeerConnection* side = listener.receiveSide();
    return side && side->peerConnection() ? side->peerConnection()->counters().audioBuffersDecoded
                                          : 0;
}

// The count holds still while the member decodes another second of sound:
// what it counts stopped (what was on its way may still arrive first).
bool holdsStill(const Member& member, const std::function<qint64()>& count)
{
    QDeadlineTimer deadline(kWait);
    while (!deadline.hasExpired()) {
        const qint64 before = count();
        const qint64 sound = soundDecoded(member);
        if (!QTest::qWaitFor([&] { return soundDecoded(member) >= sound + 50; }, kWait))
            return false;
        if (count() == before)
            return true;
    }
    return false;
}

// The viewer's pictures of the sharer's screen stopped: those its screen
// view was handed, and those decoded on the screen's mid, which the room's
// screen watch counts.
bool picturesStop(const Member& viewer, const Member& sharer)
{
    return holdsStill(viewer, [&] {
        const QString mid = viewer.midOf(sharer.userId(), u"screen"_s);
        const std::optional<RemoteTrackInfo> stream =
            mid.isEmpty() ? std::nullopt : receivedOn(viewer, mid);
        return viewer.framesOf(sharer.userId()).count + (stream ? stream->decoded : 0);
    });
}

// The packets of the speaker's microphone stopped reaching the listener, and
// its level reading went with them (the connection drops the reading of a
// stream whose packets stopped).
bool soundStops(const Member& listener, const Member& speaker)
{
    const QString mid = listener.midOf(speaker.userId(), u"mic"_s);
    if (mid.isEmpty())
        return false;
    const bool still = holdsStill(listener, [&] {
        const std::optional<RemoteTrackInfo> stream = receivedOn(listener, mid);
        return stream ? stream->packetsReceived : qint64(-1);
    });
    return still && QTest::qWaitFor(
                        [&] {
                            const std::optional<RemoteTrackInfo> stream = receivedOn(listener, mid);
                            return !stream || !stream->levelDb;
                        },
                        kWait);
}

// The listener's room names the speaker as the one speaking at a level poll.
// Between polls the listener decodes more sound: a reading its connection
// dropped while the machine was starved comes back with the next one.
bool showsSpeaking(const Member& listener, const Member& speaker)
{
    QDeadlineTimer deadline(kWait);
    while (!deadline.hasExpired()) {
        if (!ran(listener.room->pollAudioLevels()))
            return false;
        if (listener.room->view().activeSpeaker == speaker.userId())
            return true;
        const qint64 sound = soundDecoded(listener);
        if (!QTest::qWaitFor([&] { return soundDecoded(listener) >= sound + 10; }, kWait))
            return false;
    }
    return false;
}

// Moves the members' time on 2 s at a time and polls the room's screen
// health after each step, until `reported`. The cap lies well past the
// watch's 8 s: a last picture decoded late on a busy machine starts its
// count anew.
bool screenWatchReports(FakeScheduler& time, SfuRoom& room, const std::function<bool()>& reported)
{
    constexpr qint64 step = 2000;
    for (qint64 passed = 0; passed < 4 * SfuStreamWatch::stallAfterMs && !reported();
         passed += step) {
        time.advance(step);
        if (!ran(room.pollScreenHealth()))
            return false;
    }
    return reported();
}


// The sharer's capture goes on but delivers no picture (frozen), or
// delivers pictures again: a new capture on the sender that carries
// "screen", without a word to the SFU.
bool switchCapture(Member& sharer, bool frozen)
{
    sharer.sources.screen =
        [frozen](const std::optional<QString>&) -> std::optional<MediaSourceSpec> {
        return frozen ? MediaSourceSpec::customSource(
                            true, u"videotestsrc is-live=true ! identity drop-probability=1"_s)
                      : MediaSourceSpec::picture(kScreen.width(), kScreen.height());
    };
    sharer.media->stopScreen();
    if (!ran(sharer.media->startScreen(std::nullopt, false)))
        return false;
    TaskProbe<bool> replaced(sharer.publishSide()->replaceTrackByName(u"screen"_s));
    return finished(replaced) && replaced.succeeded() && replaced.value();
}

bool seesPictures(const Member& viewer, const Member& sharer, QSize size, qint64 more = 10)
{
    const qint64 before = viewer.framesOf(sharer.userId()).ofSize(size);
    return QTest::qWaitFor(
        [&] { return viewer.framesOf(sharer.userId()).ofSize(size) >= before + more; }, kWait);
}

} // namespace

class TestGroupCallMedia : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        clock_ = std::make_unique<FakeClock>();
        time_ = std::make_unique<FakeScheduler>(*clock_);
        mediaTime_ = std::make_unique<TimerScheduler>();
        rig_ = std::make_unique<GroupCallMediaRig>(*time_, *clock_, *mediaTime_);
        QVERIFY(rig_->start());
    }

    void cleanup()
    {
        rig_.reset();
        // What the members left to finish later (objects deleted later, waits
        // resumed later) finishes now, while the clocks they were given
        // exist: the next function's init replaces them.
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(0);
        mediaTime_.reset();
        ownTimes_.clear();
        time_.reset();
        clock_.reset();
        QCOMPARE(SfuForwarder::livePipelines(), 0);
        // Nor is any member's connection left running (its webrtcbin's
        // threads would still run while the process exits).
        QCOMPARE(tessaro::test::threadsNamed("webrtc:"), 0);
    }

    // A and B publish their microphones, C hears both under two mids and
    // tells them apart by level; A's screen reaches B and C, stops while
    // both microphones go on, and comes back with A's second share; A's
    // capture switches without a renegotiation; B going silent reads as
    // level 0, and A's screen stalling reads as stalled once the injected
    // clock passes 8 s.
    void threeMembersHearAndSeeEachOther()
    {
        Member& a = rig_->addMember(u"a"_s, 440, 0.5);
        Member& b = rig_->addMember(u"b"_s, 660, 0.1);
        Member& c = rig_->addMember(u"c"_s, 550, 0.05);
        QVERIFY(joinAll({&a, &b, &c}));

        const QString aMic = c.midOf(a.userId(), u"mic"_s);
        const QString bMic = c.midOf(b.userId(), u"mic"_s);
        QVERIFY(!aMic.isEmpty() && !bMic.isEmpty() && aMic != bMic);
        QVERIFY(hears(c, {{&a, loud}, {&b, quiet}}));

        QVERIFY(ran(a.room->startScreenShare(std::nullopt, false)));
        QVERIFY(ran(b.room->refreshRoomState()) && ran(c.room->refreshRoomState()));
        QVERIFY(seesPictures(b, a, kScreen));
        QVERIFY(seesPictures(c, a, kScreen));

        QVERIFY(ran(a.room->stopScreenShare()));
        QVERIFY(ran(b.room->refreshRoomState()) && ran(c.room->refreshRoomState()));
        QVERIFY(picturesStop(b, a));
        QVERIFY(picturesStop(c, a));
        QVERIFY(hears(c, {{&a, loud}, {&b, quiet}}));

        QVERIFY(ran(a.room->startScreenShare(std::nullopt, false)));
        QVERIFY(ran(b.room->refreshRoomState()) && ran(c.room->refreshRoomState()));
        QVERIFY(seesPictures(b, a, kScreen));
        QVERIFY(seesPictures(c, a, kScreen));

        // A new capture goes out on the sender that carries "screen": no
        // post to the SFU, the viewers' m-lines stay.
        const int publishes = rig_->sfu->callCount(FakeSfuState::Operation::publish);
        const int closes = rig_->sfu->callCount(FakeSfuState::Operation::close);
        const QString screenAtC = c.midOf(a.userId(), u"screen"_s);
        a.sources.screen = [](const std::optional<QString>&) -> std::optional<MediaSourceSpec> {
            return MediaSourceSpec::picture(kSwitched.width(), kSwitched.height(), u"ball"_s);
        };
        a.media->stopScreen();
        QVERIFY(ran(a.media->startScreen(std::nullopt, false)));
        TaskProbe<bool> replaced(a.publishSide()->replaceTrackByName(u"screen"_s));
        QVERIFY(finished(replaced) && replaced.succeeded() && replaced.value());
        QVERIFY(seesPictures(b, a, kSwitched));
        QVERIFY(seesPictures(c, a, kSwitched));
        QCOMPARE(rig_->sfu->callCount(FakeSfuState::Operation::publish), publishes);
        QCOMPARE(rig_->sfu->callCount(FakeSfuState::Operation::close), closes);
        QCOMPARE(c.midOf(a.userId(), u"screen"_s), screenAtC);

        QVERIFY(ran(b.room->setMicrophoneEnabled(false)));
        QVERIFY(hears(c, {{&a, loud}, {&b, silent}}));

        // The SFU stops forwarding A's screen behind everyone's back: C's
        // counter stops, and once the room's clock passed 8 s without
        // progress, C reports the screen as dropped.
        const QString aPublish = rig_->sessionOf(kRoom, a.userId(), u"publish"_s);
        const QString aScreen = a.publishSide()->publishedMids().value(u"screen"_s);
        QVERIFY(ran(closeAtTheSfu(aPublish, aScreen)));
        QVERIFY(picturesStop(c, a));
        QVERIFY(c.dropped.isEmpty());
        QVERIFY(screenWatchReports(*time_, *c.room, [&] { return !c.dropped.isEmpty(); }));
        QCOMPARE(c.dropped.last().userId, a.userId());
        QCOMPARE(c.dropped.last().trackName, u"screen"_s);
    }

    // A's screen stops delivering pictures while A still shares: once 8 s
    // passed without a new frame C's stage lets the picture go with the
    // toast naming A, and shows it again once pictures flow.
    void aStalledScreenLeavesTheStageAndComesBack()
    {
        Member& a = rig_->addMember(u"a"_s, 440, 0.5);
        Member& c = rig_->addMember(u"c"_s, 550, 0.05);
        a.enter(kRoom);
        QVERIFY(ran(a.room->join()));
        QVERIFY(ran(a.room->startScreenShare(std::nullopt, false)));
        c.enter(kRoom);
        QStringList notices;
        GroupCallControllerParts parts;
        parts.loadMembers = [&a]() -> QCoro::Task<QList<GroupMember>> {
            GroupMember alice;
            alice.id = a.userId();
            alice.displayName = u"Alice"_s;
            co_return QList<GroupMember>{alice};
        };
        parts.namedNotice = [&notices](const QString& key, const QString& name) {
            notices << key + u':' + name;
        };
        GroupCallController stage(std::move(c.room), u"Team"_s, std::move(parts));
        SfuRoom& room = *stage.room();
        QVERIFY(ran(stage.start()));
        QVERIFY(seesPictures(c, a, kScreen));
        QVERIFY(stage.view().screenMedia);
        QCOMPARE(stage.view().screenMedia->userId, a.userId());

        QVERIFY(switchCapture(a, true));
        QVERIFY(picturesStop(c, a));
        QVERIFY(screenWatchReports(*time_, room, [&] { return !notices.isEmpty(); }));
        QCOMPARE(notices, QStringList{u"group.callShareLost:Alice"_s});
        QCOMPARE(stage.view().screenMedia, std::nullopt);
        QVERIFY(stage.view().sharer);

        QVERIFY(switchCapture(a, false));
        QVERIFY(seesPictures(c, a, kScreen));
        time_->advance(2000);
        QVERIFY(ran(room.pollScreenHealth()));
        QVERIFY(stage.view().screenMedia);
        QCOMPARE(stage.view().screenMedia->userId, a.userId());
        QCOMPARE(notices.size(), 1);
        QVERIFY(ran(room.dispose()));
        stage.dispose();
    }

    // B leaves and D joins: C hears D. Then the SFU answers C's next
    // subscription with 4002: C rebuilds its receive side on a new session
    // and hears and sees everyone again.
    void membersComeAndGoAndAReceiveSideIsRebuilt()
    {
        Member& a = rig_->addMember(u"a"_s, 440, 0.5);
        Member& b = rig_->addMember(u"b"_s, 660, 0.1);
        Member& c = rig_->addMember(u"c"_s, 550, 0.05);
        QVERIFY(joinAll({&a, &b, &c}));
        QVERIFY(hears(c, {{&b, quiet}}));

        QVERIFY(ran(b.room->leave()));
        Member& d = rig_->addMember(u"d"_s, 880, 0.3);
        d.enter(kRoom);
        QVERIFY(ran(d.room->join()));
        QVERIFY(ran(c.room->refreshRoomState()));
        QVERIFY(c.midOf(b.userId(), u"mic"_s).isEmpty());
        QVERIFY(hears(c, {{&a, loud}, {&d, middle}}));

        const QString before = rig_->sessionOf(kRoom, c.userId(), u"receive"_s);
        rig_->sfu->failNext(FakeSfuState::Operation::subscribe, FakeSfuState::Fault::business(4002));
        QVERIFY(ran(a.room->startScreenShare(std::nullopt, false)));
        QVERIFY(ran(c.room->refreshRoomState()));
        // The retry after the failure, and a reconciliation on the new side.
        time_->advance(SfuRoom::reconcileRetryFirstMs);
        QVERIFY(ran(c.room->refreshRoomState()));
        const QString after = rig_->sessionOf(kRoom, c.userId(), u"receive"_s);
        QVERIFY(!after.isEmpty() && after != before);
        QVERIFY(!rig_->forwarder->hasSession(before));
        QVERIFY(hears(c, {{&a, loud}, {&d, middle}}));
        QVERIFY(seesPictures(c, a, kScreen));
    }

    // A, the loudest, stops sending in mid-sentence (a frozen or killed
    // process), still a member for the SFU: once three level polls have
    // passed, neither B nor C shows A speaking, and A keeps its tile. What
    // A sends again counts again.
    void aMemberWhoseSoundStoppedIsNoLongerShownSpeaking()
    {
        Member& a = rig_->addMember(u"a"_s, 440, 0.5);
        Member& b = rig_->addMember(u"b"_s, 660, 0.1);
        Member& c = rig_->addMember(u"c"_s, 550, 0.05);
        QVERIFY(joinAll({&a, &b, &c}));
        const QList<Member*> listeners{&b, &c};
        const auto speakerAt = [](Member* listener) -> QString {
            return listener->room->view().activeSpeaker.value_or(u"none"_s);
        };
        QVERIFY(hears(b, {{&a, loud}}));
        QVERIFY(hears(c, {{&a, loud}, {&b, quiet}}));
        QList<QList<SfuParticipant>> tiles;
        for (Member* listener : listeners) {
            QVERIFY(showsSpeaking(*listener, a));
            tiles << listener->room->view().participants;
        }

        setMicrophoneSource(a, MediaSourceSpec::customSource(
                                   false, u"audiotestsrc is-live=true ! identity drop-probability=1"_s));
        QVERIFY(soundStops(b, a));
        QVERIFY(soundStops(c, a));
        for (int poll = 0; poll < 3; ++poll) {
            time_->advance(SfuRoom::audioLevelPollMs);
            for (Member* listener : listeners)
                QVERIFY(ran(listener->room->pollAudioLevels()));
        }
        for (qsizetype i = 0; i < listeners.size(); ++i) {
            QVERIFY(speakerAt(listeners[i]) != a.userId());
            QCOMPARE(listeners[i]->room->view().participants, tiles[i]);
        }
        QVERIFY(hears(c, {{&b, quiet}}));

        setMicrophoneSource(a, MediaSourceSpec::tone(440, 0.5));
        QVERIFY(hears(b, {{&a, loud}}));
        QVERIFY(hears(c, {{&a, loud}}));
        for (Member* listener : listeners)
            QVERIFY(showsSpeaking(*listener, a));
    }

    // C's machine sleeps past the SFU's heartbeat limit while A and B talk
    // on: the SFU lets C go. When C wakes, within one heartbeat tick it is
    // back in the room on new sessions, A and B hear it, and it hears them.
    void aMemberThatSleptComesBackAndIsHeard()
    {
        FakeScheduler& cTime = ownTime();
        Member& a = rig_->addMember(u"a"_s, 440, 0.5);
        Member& b = rig_->addMember(u"b"_s, 660, 0.1);
        Member& c = rig_->addMember(u"c"_s, 550, 0.3, MediaSourceSpec::picture(320, 240), &cTime);
        rig_->sfu->watchHeartbeats(*time_);
        QVERIFY(joinAll({&a, &b, &c}));
        QVERIFY(hears(c, {{&a, loud}, {&b, quiet}}));
        const QString cBefore = rig_->sessionOf(kRoom, c.userId(), u"publish"_s);

        QVERIFY(passTime(FakeSfuState::dropAfterMs + 10'000, {&a, &b}));
        QVERIFY(rig_->sessionOf(kRoom, c.userId(), u"publish"_s).isEmpty());
        QVERIFY(ran(a.room->refreshRoomState()));
        QVERIFY(a.midOf(c.userId(), u"mic"_s).isEmpty());

        // C wakes: its timers that fell due meanwhile run, and no more time
        // passes until it is back.
        cTime.runDue();
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QString now = rig_->sessionOf(kRoom, c.userId(), u"publish"_s);
                return !now.isEmpty() && now != cBefore &&
                       c.room->view().phase == SfuRoomPhase::joined && c.room->view().micPublished &&
                       !c.midOf(a.userId(), u"mic"_s).isEmpty();
            },
            kWait));
        QVERIFY(ran(a.room->refreshRoomState()) && ran(b.room->refreshRoomState()));
        QCOMPARE(a.room->view().participants.size(), 3);
        QCOMPARE(c.room->view().participants.size(), 3);
        QVERIFY(hears(a, {{&c, middle}}));
        QVERIFY(hears(b, {{&c, middle}}));
        QVERIFY(hears(c, {{&a, loud}, {&b, quiet}}));
    }

    // The SFU restarts: it forgets every room and session at once. The
    // members' reconnect refreshes (or polls) run before any heartbeat:
    // every member publishes again and hears the others.
    void afterARestartEveryonePublishesAgain()
    {
        Member& a = rig_->addMember(u"a"_s, 440, 0.5);
        Member& b = rig_->addMember(u"b"_s, 660, 0.1);
        Member& c = rig_->addMember(u"c"_s, 550, 0.3);
        QVERIFY(joinAll({&a, &b, &c}));
        QVERIFY(hears(c, {{&a, loud}, {&b, quiet}}));

        rig_->sfu->forgetEverything();
        for (Member* m : {&a, &b, &c})
            QVERIFY(ran(m->room->refreshRoomState()));
        // The next polls: those who came back first find those after them.
        for (Member* m : {&a, &b, &c})
            QVERIFY(ran(m->room->refreshRoomState()));
        for (Member* m : {&a, &b, &c}) {
            QCOMPARE(m->room->view().phase, SfuRoomPhase::joined);
            QVERIFY(!rig_->sessionOf(kRoom, m->userId(), u"publish"_s).isEmpty());
        }
        QVERIFY(hears(a, {{&b, quiet}, {&c, middle}}));
        QVERIFY(hears(b, {{&a, loud}, {&c, middle}}));
        QVERIFY(hears(c, {{&a, loud}, {&b, quiet}}));
    }

    // A's account joins from a second client while A's first client polls:
    // the first client's call fails and leaves the room to the second,
    // which B hears and which hears B; nothing rebuilds after that.
    void aSecondClientOfTheAccountTakesTheCall()
    {
        Member& a = rig_->addMember(u"a"_s, 440, 0.5);
        Member& b = rig_->addMember(u"b"_s, 660, 0.1);
        QVERIFY(joinAll({&a, &b}));
        QVERIFY(hears(b, {{&a, loud}}));

        Member& again = rig_->addClientOf(a, 550, 0.3);
        again.enter(kRoom);
        TaskProbe<> joining(again.room->join());
        TaskProbe<> polling(a.room->refreshRoomState());
        QVERIFY(finished(joining) && joining.succeeded());
        QVERIFY(finished(polling));
        // The first client's next poll.
        QVERIFY(ran(a.room->refreshRoomState()));
        QCOMPARE(a.room->view().phase, SfuRoomPhase::failed);
        QCOMPARE(again.room->view().phase, SfuRoomPhase::joined);
        QVERIFY(ran(b.room->refreshRoomState()));
        QVERIFY(hears(b, {{&again, middle}}));
        QVERIFY(hears(again, {{&b, quiet}}));

        const int rebuildsAgain = again.room->trace().tally().rebuilds;
        const int rebuildsB = b.room->trace().tally().rebuilds;
        QVERIFY(passTime(SfuRoom::heartbeatMs * 3));
        QCOMPARE(again.room->trace().tally().rebuilds, rebuildsAgain);
        QCOMPARE(b.room->trace().tally().rebuilds, rebuildsB);
        QCOMPARE(a.room->view().phase, SfuRoomPhase::failed);
        QCOMPARE(again.room->view().phase, SfuRoomPhase::joined);
    }

    // Everyone closes: the forwarder holds nothing and no element is left;
    // a second room in the same process works the same.
    void aClosedRoomLeavesNothingAndASecondRoomWorks()
    {
        Member& a = rig_->addMember(u"a"_s, 440, 0.5);
        Member& c = rig_->addMember(u"c"_s, 550, 0.05);
        QVERIFY(joinAll({&a, &c}));
        QVERIFY(hears(c, {{&a, loud}}));
        for (Member* m : {&a, &c})
            QVERIFY(ran(m->room->dispose()));
        QCOMPARE(rig_->forwarder->sessionCount(), 0);
        QVERIFY(QTest::qWaitFor([&] { return rig_->forwarder->elementCount() == 0; }, kWait));

        const QString second = u"g-second"_s;
        for (Member* m : {&a, &c}) {
            m->enter(second);
            QVERIFY(ran(m->room->join()));
        }
        QVERIFY(ran(a.room->refreshRoomState()));
        QVERIFY(hears(c, {{&a, loud}}));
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

    // Lets ms of the members' time pass a second at a time. With the SFU
    // watching heartbeats, each step waits until the SFU took the latest
    // heartbeat of every member in `beating`, so that no drop overtakes a
    // heartbeat still on its way.
    FakeScheduler& ownTime() { return ownTimes_.emplace_back(*clock_); }

    // Time passes second by second; after each one, the beating members'
    // heartbeats (and what they brought: a refresh, a reconciliation with
    // the forwarder) run to their end first. On a busy machine that work is
    // slow in real time, and time moved on meanwhile would pass over the
    // next tick as the heartbeat still being busy.
    bool passTime(qint64 ms, const QList<const Member*>& beating = {})
    {
        for (qint64 passed = 0; passed < ms; passed += 1000) {
            time_->advance(1000);
            const bool beaten = QTest::qWaitFor(
                [&] {
                    const std::optional<FakeSfuState::Room> room = rig_->sfu->room(kRoom);
                    for (const Member* m : beating) {
                        if (m->room->heartbeatBusy())
                            return false;
                        const auto it = !room ? nullptr
                                              : std::find_if(room->members.cbegin(),
                                                             room->members.cend(),
                                                             [&](const FakeSfuState::Member& x) {
                                                                 return x.userId == m->userId();
                                                             });
                        if (!room || it == room->members.cend() ||
                            clock_->monotonicMs() - it->heartbeatMs > SfuRoom::heartbeatMs + 1000)
                            return false;
                    }
                    return true;
                },
                kWait);
            if (!beaten)
                return false;
            QCoreApplication::processEvents();
        }
        return true;
    }

    QCoro::Task<> closeAtTheSfu(QString session, QString mid)
    {
        co_await rig_->forwarder->closeTracks(session, {mid}, std::nullopt);
    }

    std::unique_ptr<FakeClock> clock_;
    std::unique_ptr<FakeScheduler> time_;
    // Members' machines with time of their own, over the same clock.
    std::list<FakeScheduler> ownTimes_;
    // The forwarder's and the connections' bounds.
    std::unique_ptr<TimerScheduler> mediaTime_;
    std::unique_ptr<GroupCallMediaRig> rig_;
};

QTEST_MAIN(TestGroupCallMedia)
#include "tst_group_call_media.moc"
