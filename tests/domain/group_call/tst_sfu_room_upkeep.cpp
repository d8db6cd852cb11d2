// The room's timers and its end: the snapshot poll and the reconcile retry
// series, the heartbeat, leave and dispose, and the hub's refreshes.

#include "domain/group_call/group_call_hub.h"
#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_room_diagnostics.h"
#include "log_capture.h"
#include "sfu_room_rig.h"
#include "sfu_signalling_rig.h"

#include <QJsonArray>
#include <QTest>
#include <algorithm>

using namespace tessaro;
using namespace tessaro::test;
using Op = FakeSfuState::Operation;
using Fault = FakeSfuState::Fault;

namespace {

// The gaps between the calls of one operation, the first from `since`.
QList<qint64> gaps(const QList<qint64>& times, qint64 since)
{
    QList<qint64> result;
    for (const qint64 time : times) {
        result << time - since;
        since = time;
    }
    return result;
}

bool refreshed(SfuRoomRig& rig)
{
    TaskProbe<> probe(rig.room->refreshRoomState());
    return rig.finish(probe) && probe.succeeded();
}

bool left(SfuRoomRig& rig)
{
    TaskProbe<> probe(rig.room->leave());
    return rig.finish(probe) && probe.succeeded();
}

QString roomOf(const SfuRoomRig&)
{
    return SfuRoomRig::roomId.toString();
}

// The room's own sessions as its diagnostics name them.
QString publishSession(const SfuRoomRig& rig)
{
    return rig.room->diagnostics().publishSession.value_or(QString());
}
QString receiveSession(const SfuRoomRig& rig)
{
    return rig.room->diagnostics().receiveSession.value_or(QString());
}

// What the SFU lists of a member: its publish session's tracks, or "-"
// when it is not in the room.
QString listed(const SfuRoomRig& rig, const QString& userId)
{
    const QJsonArray members = rig.sfu->roomData(roomOf(rig)).value("members").toArray();
    for (const QJsonValue member : members) {
        const QJsonObject m = member.toObject();
        if (m.value("user_id").toString() != userId)
            continue;
        QStringList tracks;
        for (const QJsonValue t : m.value("tracks").toArray())
            tracks << t.toString();
        return tracks.join('+');
    }
    return "-";
}

// The room joined with Bob publishing his microphone, a second on.
bool inCallWithBob(SfuRoomRig& rig)
{
    if (!rig.start())
        return false;
    rig.addPublisher("bob", {"mic"});
    if (!rig.joined())
        return false;
    rig.advance(1'000);
    return true;
}

// Time passes for the SFU only, as while the member's machine sleeps.
void sleepFor(SfuRoomRig& rig, qint64 ms)
{
    rig.prefs.clock.setNowMs(rig.prefs.clock.nowMs() + ms);
}

// The bodies of the leave posts, as "closing ids".
QStringList leaves(const SfuRoomRig& rig)
{
    QStringList lines;
    for (const RecordedRequest& r : rig.server.requestsTo(FakeSfuState::leavePath.toString())) {
        const QJsonObject body = r.jsonObject();
        QStringList ids;
        for (const QJsonValue id : body.value("session_ids").toArray())
            ids << id.toString();
        lines << (body.value("closing").toBool() ? "closing " : "quiet ") + ids.join(',');
    }
    return lines;
}

} // namespace

class TestSfuRoomUpkeep : public QObject {
    Q_OBJECT

private slots:
    // Polls that fail (or take 2 s or more) stretch the period by half up to
    // 30 s; one fast poll brings it back to 5 s.
    void pollPeriodStretchesAndComesBack()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        const qint64 joinedAt = rig.prefs.clock.nowMs();
        const int reads = rig.api->count("room");
        rig.sfu->failNext(Op::room, Fault::serverError(), 7);
        LogCapture logs;
        rig.advance(161'000);
        QCOMPARE(gaps(rig.api->timesOf("room").mid(reads), joinedAt),
                 (QList<qint64>{5000, 7500, 11250, 16875, 25313, 30000, 30000, 30000, 5000}));
        QCOMPARE(logs.linesContaining("定期回查失败（退一步再试）").size(), 7);
        QCOMPARE(rig.room->pollPeriodUs(), std::optional<qint64>(5'000'000));
    }

    // A poll is slow by the time its answer took, however the wall clock
    // was set while it waited.
    void aSlowPollIsTimedByTheMonotonicClock_data()
    {
        QTest::addColumn<qint64>("answerAfterMs");
        QTest::addColumn<qint64>("wallSetByMs");
        QTest::addColumn<bool>("slow");
        QTest::newRow("answered in 1.9 s") << qint64(1'900) << qint64(0) << false;
        QTest::newRow("answered in 2 s") << qint64(2'000) << qint64(0) << true;
        QTest::newRow("answered at once, the wall clock set an hour forward meanwhile")
            << qint64(0) << qint64(3'600'000) << false;
        QTest::newRow("answered in 3 s, the wall clock set an hour back meanwhile")
            << qint64(3'000) << qint64(-3'600'000) << true;
    }
    void aSlowPollIsTimedByTheMonotonicClock()
    {
        QFETCH(qint64, answerAfterMs);
        QFETCH(qint64, wallSetByMs);
        QFETCH(bool, slow);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        const int reads = rig.api->count("room");
        rig.sfu->failNext(Op::room, Fault::held());
        rig.advance(SfuRoom::snapshotPollMs);
        QCOMPARE(rig.api->count("room"), reads + 1);
        rig.advance(answerAfterMs);
        rig.prefs.clock.setWallMs(rig.prefs.clock.nowMs() + wallSetByMs);
        QVERIFY(rig.server.releaseOldestHeld());
        rig.settle();
        QCOMPARE(rig.room->pollPeriodUs(),
                 std::optional<qint64>(slow ? 7'500'000 : SfuRoom::snapshotPollMs * 1000));
    }

    // An incomplete reconciliation is retried after 1, 2, 4, 5, 5 s; one
    // that completes resets the series.
    void reconcileRetrySeries()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        // Five failed polls stretch the poll to 30 s, so that the retries
        // below are the only reads for a while.
        rig.sfu->failNext(Op::room, Fault::serverError(), 5);
        rig.advance(66'000);
        QCOMPARE(rig.room->pollPeriodUs(), std::optional<qint64>(30'000'000));

        const QString bob = rig.addPublisher("bob", {"mic"});
        rig.sfu->failNext(Op::subscribe, Fault::withoutOffer(), 5);
        const qint64 start = rig.prefs.clock.nowMs();
        const int earlier = rig.api->count("subscribe");
        QVERIFY(refreshed(rig));
        rig.advance(17'000);
        QCOMPARE(gaps(rig.api->timesOf("subscribe").mid(earlier), start),
                 (QList<qint64>{0, 1000, 2000, 4000, 5000, 5000}));
        QCOMPARE(rig.subscriptions().size(), 1);

        rig.addPublisher("carol", {"mic"});
        rig.sfu->failNext(Op::subscribe, Fault::withoutOffer());
        const qint64 again = rig.prefs.clock.nowMs();
        const int before = rig.api->count("subscribe");
        QVERIFY(refreshed(rig));
        rig.advance(1000);
        QCOMPARE(gaps(rig.api->timesOf("subscribe").mid(before), again), (QList<qint64>{0, 1000}));
        QCOMPARE(rig.subscriptions().size(), 2);
        QVERIFY(rig.subscriptions().first().startsWith(bob));
    }

    // Every 20 s; a snapshot only when the epoch moved; failures counted,
    // never overlapping, never stopping it.
    void heartbeat()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        rig.advance(SfuRoom::heartbeatMs);
        QCOMPARE(rig.api->count("heartbeat"), 1);
        QCOMPARE(rig.room->trace().tally().heartbeats, 1);

        LogCapture logs;
        rig.sfu->failNext(Op::heartbeat, Fault::serverError());
        rig.advance(SfuRoom::heartbeatMs);
        QCOMPARE(rig.room->trace().tally().heartbeatFailures, 1);
        QCOMPARE(logs.linesContaining("心跳失败（忽略）：").size(), 1);

        // A heartbeat still waiting for its reply makes the next tick skip.
        rig.sfu->failNext(Op::heartbeat, Fault::held());
        const int beats = rig.api->count("heartbeat");
        rig.advance(SfuRoom::heartbeatMs);
        rig.advance(SfuRoom::heartbeatMs);
        QCOMPARE(rig.api->count("heartbeat"), beats + 1);
        rig.server.releaseHeld();
        rig.settle();
        rig.advance(SfuRoom::heartbeatMs);
        QCOMPARE(rig.api->count("heartbeat"), beats + 2);
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
    }

    void heartbeatEpochDecidesTheRead()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        // Failed polls stretch the poll (5, 12.5, 23.75, 40.625, 65.9375 s,
        // then every 30 s), so the heartbeats at 60 and 80 s read alone.
        rig.sfu->failNext(Op::room, Fault::serverError(), 5);
        rig.advance(59'950);
        int reads = rig.api->count("room");
        rig.advance(100);
        QCOMPARE(rig.api->count("heartbeat"), 3);
        QCOMPARE(rig.api->count("room"), reads);

        rig.advance(19'850);
        reads = rig.api->count("room");
        rig.addPublisher("bob", {"mic"});
        rig.advance(100);
        QCOMPARE(rig.api->count("heartbeat"), 4);
        QCOMPARE(rig.api->count("room"), reads + 1);
        QCOMPARE(rig.subscriptions().size(), 1);
    }

    // The SFU let the member go (its machine slept past the heartbeats'
    // limit) while Bob stays, or forgot everyone (a restart): whatever
    // finds it first, the heartbeat, the poll or the hub's refresh after a
    // reconnect, brings both sides back at once: a new publish session with
    // the microphone and a new receive session holding Bob's microphone.
    // The next heartbeat gets through and nothing is rebuilt again. A share
    // the new session refuses stops, and the user is told.
    void aMemberTheSfuLostComesBack_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<QString>("finder");
        QTest::addColumn<bool>("screenRefused");
        QTest::addColumn<bool>("muted");
        QTest::newRow("let go, the heartbeat") << false << "heartbeat" << false << false;
        QTest::newRow("let go, the poll") << false << "poll" << false << false;
        QTest::newRow("let go, the hub") << false << "hub" << false << false;
        QTest::newRow("restart, the hub") << true << "hub" << false << false;
        QTest::newRow("restart, the poll") << true << "poll" << false << false;
        QTest::newRow("let go while sharing, screen refused") << false << "heartbeat" << true << false;
        QTest::newRow("let go while muted") << false << "poll" << false << true;
    }
    void aMemberTheSfuLostComesBack()
    {
        QFETCH(bool, restart);
        QFETCH(QString, finder);
        QFETCH(bool, screenRefused);
        QFETCH(bool, muted);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QString bob = rig.addPublisher("bob", {"mic"});
        QVERIFY(rig.joined());
        int sharesLost = 0;
        QObject::connect(rig.room.get(), &SfuRoom::shareLost, [&] { ++sharesLost; });
        if (screenRefused) {
            TaskProbe<> share(rig.room->startScreenShare(std::nullopt, false));
            QVERIFY(rig.finish(share) && share.succeeded());
        }
        if (muted) {
            TaskProbe<> off(rig.room->setMicrophoneEnabled(false));
            QVERIFY(rig.finish(off) && off.succeeded());
        }
        if (finder == "heartbeat") {
            // Failed polls stretch the poll to 30 s: only the heartbeat at
            // 80 s can find the loss.
            rig.sfu->failNext(Op::room, Fault::serverError(), 5);
            rig.advance(66'000);
        } else {
            rig.advance(1'000);
        }
        const QString oldPublish = publishSession(rig);
        const QString oldReceive = receiveSession(rig);
        QVERIFY(!oldPublish.isEmpty() && !oldReceive.isEmpty());
        QCOMPARE(rig.subscriptions().size(), 1);
        if (restart) {
            rig.sfu->forgetEverything();
            bob = rig.addPublisher("bob2", {"mic"});
        } else {
            rig.sfu->dropMember(roomOf(rig), rig.me);
        }
        if (screenRefused)
            rig.sfu->failNext(Op::publish, Fault::trackError("screen"));
        const int rebuilds = rig.room->trace().tally().rebuilds;

        if (finder == "heartbeat") {
            rig.advance(14'000);
        } else if (finder == "poll") {
            rig.advance(4'000);
        } else {
            GroupCallHub hub;
            hub.setRoom(rig.room.get());
            TaskProbe<> probe(hub.onReconnected());
            QVERIFY(rig.finish(probe));
            rig.settle();
        }
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
        QCOMPARE(rig.room->trace().tally().rebuilds, rebuilds + 2);
        QVERIFY(!publishSession(rig).isEmpty() && publishSession(rig) != oldPublish);
        QVERIFY(!receiveSession(rig).isEmpty() && receiveSession(rig) != oldReceive);
        QCOMPARE(rig.sessionOf(rig.me), publishSession(rig));
        QCOMPARE(listed(rig, rig.me), QString("mic"));
        const QStringList held = rig.serverSubscriptions();
        QCOMPARE(held.size(), 1);
        QVERIFY2(held[0].startsWith(rig.sessionOf(bob) + "/mic"), qPrintable(held[0]));
        QCOMPARE(rig.subscriptions().size(), 1);
        QVERIFY(rig.room->view().micPublished);
        QCOMPARE(rig.room->view().screenSharing, false);
        QCOMPARE(rig.media.hasScreen(), false);
        QCOMPARE(sharesLost, screenRefused ? 1 : 0);
        const QJsonArray members = rig.sfu->roomData(roomOf(rig)).value("members").toArray();
        for (const QJsonValue m : members) {
            if (m.toObject().value("user_id").toString() == rig.me)
                QCOMPARE(m.toObject().value("muted").toBool(), muted);
        }

        const int beats = rig.room->trace().tally().heartbeats;
        rig.advance(SfuRoom::heartbeatMs * 2);
        QVERIFY(rig.room->trace().tally().heartbeats >= beats + 1);
        QCOMPARE(rig.room->trace().tally().rebuilds, rebuilds + 2);
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
    }

    // Nobody else is left when the member finds itself gone: after a
    // minute unheard (the SFU let it go, and the others ended the call
    // meanwhile) the call is over for it too and no room is made, which
    // would start a new call and invite the group; right after a restart
    // (heard from the SFU moments ago) it comes back and makes the room
    // anew, so the others find it there.
    // The time unheard is a length of time: the wall clock set meanwhile
    // changes it not.
    void nobodyElseIsLeft_data()
    {
        QTest::addColumn<qint64>("unheardMs");
        QTest::addColumn<qint64>("wallSetByMs");
        QTest::addColumn<bool>("ends");
        QTest::newRow("let go, the call ended meanwhile") << qint64(70'000) << qint64(0) << true;
        QTest::newRow("restart") << qint64(0) << qint64(0) << false;
        QTest::newRow("let go, the call ended meanwhile, the wall clock set an hour back")
            << qint64(70'000) << qint64(-3'600'000) << true;
        QTest::newRow("restart, the wall clock set an hour forward")
            << qint64(0) << qint64(3'600'000) << false;
    }
    void nobodyElseIsLeft()
    {
        QFETCH(qint64, unheardMs);
        QFETCH(qint64, wallSetByMs);
        QFETCH(bool, ends);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        const QString bob = rig.addPublisher("bob", {"mic"});
        QVERIFY(rig.joined());
        rig.advance(1'000);
        const QString oldPublish = publishSession(rig);
        const QString oldReceive = receiveSession(rig);
        if (ends) {
            rig.sfu->dropMember(roomOf(rig), rig.me);
            rig.sfu->dropMember(roomOf(rig), bob);
        } else {
            rig.sfu->forgetEverything();
        }
        QVERIFY(!rig.sfu->room(roomOf(rig)));
        sleepFor(rig, unheardMs);
        rig.prefs.clock.setWallMs(rig.prefs.clock.nowMs() + wallSetByMs);
        const int sessions = rig.api->count("session");
        rig.advance(SfuRoom::heartbeatMs);

        if (ends) {
            QVERIFY(rig.room->view().ended);
            QCOMPARE(rig.api->count("session"), sessions);
            QVERIFY(!rig.sfu->room(roomOf(rig)));
            // Its sessions go back quietly; nothing closes a call.
            QCOMPARE(leaves(rig), QStringList{"quiet " + oldPublish + "," + oldReceive});
        } else {
            QVERIFY(!rig.room->view().ended);
            QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
            QCOMPARE(listed(rig, rig.me), QString("mic"));
        }
    }

    // The way back is refused: the new session (the call fails with the
    // reason at once), or the first heartbeat after the rebuild (the SFU
    // let the member go again). The call stays failed for the page's Retry;
    // nothing is rebuilt every 20 s.
    void aRefusedWayBackFailsTheCall_data()
    {
        QTest::addColumn<bool>("sessionRefused");
        QTest::newRow("the new session refused") << true;
        QTest::newRow("the next heartbeat refused") << false;
    }
    void aRefusedWayBackFailsTheCall()
    {
        QFETCH(bool, sessionRefused);
        SfuRoomRig rig;
        QVERIFY(inCallWithBob(rig));
        rig.sfu->dropMember(roomOf(rig), rig.me);
        if (sessionRefused)
            rig.sfu->failNext(Op::session, Fault::business(4001, "no more sessions"));
        rig.advance(4'000);
        if (!sessionRefused) {
            QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
            rig.sfu->failNext(Op::heartbeat, Fault::business(4002, "not in room"));
            rig.advance(SfuRoom::heartbeatMs);
        }
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::failed);
        QVERIFY(!rig.room->view().error.isEmpty());
        const int sessions = rig.api->count("session");
        const int rebuilds = rig.room->trace().tally().rebuilds;
        rig.advance(SfuRoom::heartbeatMs * 3);
        QCOMPARE(rig.api->count("session"), sessions);
        QCOMPARE(rig.room->trace().tally().rebuilds, rebuilds);
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::failed);
    }

    // The SFU restarted and the room rebuilds both sides, but the rebuilt
    // publish side stalls: its publish reply is lost (the post times out),
    // the SFU answers it with a server error or forgets the new session at
    // once, or its connection never comes up. The stalled session is handed
    // back and another one carries the microphone: the room ends joined,
    // published once and hearing Bob. Only when every new session stalls
    // does the call fail, and then nothing rebuilds on its own.
    void aStalledRepublishHeals_data()
    {
        QTest::addColumn<QString>("stall");
        QTest::addColumn<int>("stalls");
        QTest::newRow("publish reply lost") << "held" << 1;
        QTest::newRow("publish answered with a server error") << "5xx" << 1;
        QTest::newRow("new session forgotten at once") << "4002" << 1;
        QTest::newRow("connection never up") << "connect" << 1;
        QTest::newRow("two stalls in a row") << "connect" << 2;
        QTest::newRow("every new session stalls") << "held" << SfuRoom::publishRebuildAttempts;
    }
    void aStalledRepublishHeals()
    {
        QFETCH(QString, stall);
        QFETCH(int, stalls);
        SfuRoomRig rig;
        QVERIFY(inCallWithBob(rig));
        const QString oldPublish = publishSession(rig);
        rig.sfu->forgetEverything();
        const QString bob = rig.addPublisher("bob2", {"mic"});
        // The rebuild makes the publish side's connection first; the
        // receive side is opened only once the room is joined again.
        const int firstRebuilt = rig.connections->count();
        qint64 bound = 0;
        if (stall == "held") {
            rig.sfu->failNext(Op::publish, Fault::held(), stalls);
            bound = SfuApi::timeoutMs;
        } else if (stall == "5xx") {
            rig.sfu->failNext(Op::publish, Fault::serverError(), stalls);
        } else if (stall == "4002") {
            rig.sfu->failNext(Op::publish, Fault::business(4002, "session not found"), stalls);
        } else {
            rig.connections->onMake = [firstRebuilt, stalls](FakeSfuPeerConnection& c) {
                if (c.index() >= firstRebuilt && c.index() < firstRebuilt + stalls)
                    c.connects = false;
            };
            bound = SfuRoom::connectWaitMs;
        }
        const int rebuilds = rig.room->trace().tally().rebuilds;

        // The poll finds the loss; every stall then waits out its bound.
        rig.advance(SfuRoom::snapshotPollMs);
        for (int i = 0; i < stalls; ++i) {
            rig.advance(bound);
            if (stall != "held")
                continue;
            // The reply the room gave up on goes out late, to nobody: held,
            // it would pass with the rig for a call still on its way. That
            // one alone: the next session's publish, stalled too, may be
            // held already, and its reply must not reach a live call.
            QVERIFY(rig.server.releaseOldestHeld());
            rig.settle();
            // Counted only for calls still waiting now, what is held is that
            // next publish, until the last stall.
            QCOMPARE(rig.server.heldCount(), i + 1 < stalls ? 1 : 0);
        }
        rig.advance(SfuRoom::snapshotPollMs);

        // The old sides and each stalled session the room went on from
        // went back to the SFU.
        const QStringList quiet = leaves(rig);
        QVERIFY2(quiet.contains("quiet " + oldPublish), qPrintable(quiet.join(" / ")));
        if (stalls == SfuRoom::publishRebuildAttempts) {
            QCOMPARE(rig.room->view().phase, SfuRoomPhase::failed);
            QCOMPARE(quiet.size(), 1 + stalls);
            QVERIFY(!rig.room->view().error.isEmpty());
            QCOMPARE(rig.room->trace().tally().rebuilds, rebuilds + 1 + stalls);
            const int sessions = rig.api->count("session");
            rig.advance(SfuRoom::heartbeatMs * 3);
            QCOMPARE(rig.api->count("session"), sessions);
            QCOMPARE(rig.room->view().phase, SfuRoomPhase::failed);
            return;
        }
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
        QCOMPARE(quiet.size(), 2 + stalls);
        QCOMPARE(rig.room->trace().tally().rebuilds, rebuilds + 2 + stalls);
        QVERIFY(rig.room->view().micPublished);
        QCOMPARE(rig.sessionOf(rig.me), publishSession(rig));
        QCOMPARE(listed(rig, rig.me), QString("mic"));
        QCOMPARE(rig.subscriptions().size(), 1);
        const QStringList held = rig.serverSubscriptions();
        QVERIFY2(held.size() == 1 && held[0].startsWith(rig.sessionOf(bob) + "/mic"),
                 qPrintable(held.join(" / ")));

        // Back for good: the heartbeats get through and nothing rebuilds.
        const int beats = rig.room->trace().tally().heartbeats;
        rig.advance(SfuRoom::heartbeatMs * 2);
        QVERIFY(rig.room->trace().tally().heartbeats >= beats + 1);
        QCOMPARE(rig.room->trace().tally().rebuilds, rebuilds + 2 + stalls);
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
    }

    // The same account joins from another client: its session replaces
    // this client's. Between its session and its publish this client's
    // snapshot lists the account without a session, and it keeps still;
    // once the other client publishes, this one leaves the call failed:
    // one quiet leave naming only its own two sessions, no rebuild, and
    // nothing for a call record. The other client stays in the room.
    void anotherClientOfTheAccountTakesThePlace()
    {
        SfuRoomRig rig;
        QVERIFY(inCallWithBob(rig));
        const QString mine = publishSession(rig);
        const QString myReceive = receiveSession(rig);
        SfuClient other(rig.server.origin(), rig.prefs.scheduler, *rig.sessions->user(rig.me),
                        rig.sessions->issueToken(rig.me));
        TaskProbe<QString> session(other.api->createSession("publish", roomOf(rig)));
        QVERIFY(QTest::qWaitFor([&] { return session.done(); }, 10000) && session.succeeded());
        QCOMPARE(listed(rig, rig.me), QString());
        QVERIFY(refreshed(rig));
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
        QVERIFY(leaves(rig).isEmpty());

        TaskProbe<SfuExchangeResult> publish(
            other.api->publish(session.value(), "offer", {{"mic", "0"}}));
        QVERIFY(QTest::qWaitFor([&] { return publish.done(); }, 10000) && publish.succeeded());
        const int rebuilds = rig.room->trace().tally().rebuilds;
        QVERIFY(refreshed(rig));
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::failed);
        rig.settle();
        QCOMPARE(leaves(rig), QStringList{"quiet " + mine + "," + myReceive});
        QCOMPARE(rig.sessionOf(rig.me), session.value());
        QCOMPARE(listed(rig, rig.me), QString("mic"));

        rig.advance(SfuRoom::heartbeatMs * 2);
        QVERIFY(left(rig));
        QCOMPARE(leaves(rig).size(), 1);
        QVERIFY(!rig.room->lastLeave());
        QCOMPARE(rig.room->trace().tally().rebuilds, rebuilds);
        QCOMPARE(rig.sessionOf(rig.me), session.value());
    }

    // The SFU let the member go, and a receive session alone brought it
    // back: the room lists it without a publish session. That is no other
    // client on its way to publishing once it lasts past the grace: the
    // room rebuilds and publishes the microphone again. The grace is a
    // length of time, which the wall clock set meanwhile does not change.
    void listedWithoutAPublishSessionForLong_data()
    {
        QTest::addColumn<qint64>("wallSetByMs");
        QTest::newRow("wall clock left alone") << qint64(0);
        QTest::newRow("wall clock set an hour forward") << qint64(3'600'000);
        QTest::newRow("wall clock set an hour back") << qint64(-3'600'000);
    }
    void listedWithoutAPublishSessionForLong()
    {
        QFETCH(qint64, wallSetByMs);
        SfuRoomRig rig;
        QVERIFY(inCallWithBob(rig));
        rig.sfu->dropMember(roomOf(rig), rig.me);
        SfuClient receiving(rig.server.origin(), rig.prefs.scheduler, *rig.sessions->user(rig.me),
                            rig.sessions->issueToken(rig.me));
        TaskProbe<QString> session(receiving.api->createSession("receive", roomOf(rig)));
        QVERIFY(QTest::qWaitFor([&] { return session.done(); }, 10000) && session.succeeded());
        QCOMPARE(listed(rig, rig.me), QString());
        const int rebuilds = rig.room->trace().tally().rebuilds;

        // The next poll is the first to list the member without a session.
        rig.advance(SfuRoom::snapshotPollMs);
        rig.prefs.clock.setWallMs(rig.prefs.clock.nowMs() + wallSetByMs);
        rig.advance(SfuRoom::unpublishedGraceMs - 1'000 - SfuRoom::snapshotPollMs);
        QCOMPARE(rig.room->trace().tally().rebuilds, rebuilds);
        QCOMPARE(listed(rig, rig.me), QString());
        rig.advance(SfuRoom::snapshotPollMs);
        QCOMPARE(rig.room->trace().tally().rebuilds, rebuilds + 2);
        QCOMPARE(listed(rig, rig.me), QString("mic"));
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
    }

    // A snapshot asked for before a publish rebuild made the current side
    // names the old session: it is not taken for another client's, nor for
    // a loss, so one rebuild does not lead to the next.
    void aSnapshotFromBeforeARebuildIsIgnored()
    {
        SfuRoomRig rig;
        QVERIFY(inCallWithBob(rig));
        const QString before = publishSession(rig);
        rig.sfu->failNext(Op::room, Fault::held());
        TaskProbe<> stale(rig.room->refreshRoomState());
        rig.settle();
        rig.sfu->failNext(Op::publish, Fault::business(4002, "session not found"));
        TaskProbe<> share(rig.room->startScreenShare(std::nullopt, false));
        QVERIFY(rig.finish(share) && share.succeeded());
        QVERIFY(publishSession(rig) != before);
        const int rebuilds = rig.room->trace().tally().rebuilds;
        QCOMPARE(rig.server.releaseHeld(), 1);
        QVERIFY(rig.finish(stale) && stale.succeeded());
        rig.settle();
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
        QCOMPARE(rig.room->trace().tally().rebuilds, rebuilds);
        QVERIFY(leaves(rig).size() == 1 && leaves(rig)[0] == "quiet " + before);
    }

    void leaveClosesBothSessionsWithOnePost()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        rig.addPublisher("bob", {"mic"});
        QVERIFY(rig.joined());
        const SfuRoomDiagnostics before = rig.room->diagnostics();
        QVERIFY(left(rig));

        const auto leaves = rig.server.requestsTo(FakeSfuState::leavePath.toString());
        QCOMPARE(leaves.size(), 1);
        QCOMPARE(leaves.first().jsonObject().value("session_ids").toArray(),
                 (QJsonArray{*before.publishSession, *before.receiveSession}));
        QCOMPARE(leaves.first().jsonObject().value("closing").toBool(), true);
        QVERIFY(rig.connections->closed(0));
        QVERIFY(rig.connections->closed(1));
        QVERIFY(rig.media.calls.contains("dispose"));
        const SfuRoomView& view = rig.room->view();
        QCOMPARE(view.phase, SfuRoomPhase::idle);
        QCOMPARE(view.roomId, QString());
        QVERIFY(view.participants.isEmpty());
        QVERIFY(!view.micPublished && !view.micPublishPending && !view.activeSpeaker);
        const SfuRoomDiagnostics after = rig.room->diagnostics();
        QVERIFY(!after.publishSession && !after.receiveSession);
        QVERIFY(after.subscriptions.isEmpty() && after.published.isEmpty());
        QVERIFY(rig.room->lastLeave());
        QVERIFY(!rig.room->lastLeave()->announce);

        // Nothing runs any more: no heartbeat, poll or level read.
        const int calls = rig.api->calls().size();
        const int journal = rig.connections->journal.size();
        rig.advance(SfuRoom::heartbeatMs * 2);
        QCOMPARE(rig.api->calls().size(), calls);
        QCOMPARE(rig.connections->journal.size(), journal);

        TaskProbe<> dispose(rig.room->dispose());
        QVERIFY(rig.finish(dispose));
        QCOMPARE(rig.server.requestsTo(FakeSfuState::leavePath.toString()).size(), 1);
    }

    void leaveWithoutSidesPostsNothing()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(left(rig));
        QCOMPARE(rig.api->count("leave"), 0);
        QVERIFY(!rig.views.isEmpty());
        QCOMPARE(rig.views.last().phase, SfuRoomPhase::idle);
        QVERIFY(!rig.room->lastLeave());
    }

    void leaveToleratesAFailedPost()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        rig.sfu->failNext(Op::leave, Fault::serverError());
        LogCapture logs;
        QVERIFY(left(rig));
        QCOMPARE(logs.linesContaining("离开房间时关会话失败（忽略）").size(), 1);
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::idle);
        QVERIFY(rig.connections->closed(0));
    }

    // The last one out is told to announce; that reply stays even when a
    // later leave of the same room does not announce.
    void lastLeaveIsNeverDowngraded()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        rig.prefs.clock.setNowMs(rig.prefs.clock.nowMs() + 125'000);
        QVERIFY(left(rig));
        QVERIFY(rig.room->lastLeave() && rig.room->lastLeave()->announce);
        QCOMPARE(rig.room->lastLeave()->duration, 125);
        QCOMPARE(rig.room->lastLeave()->participants, 1);
        QCOMPARE(rig.traceContaining("房间空了"),
                 QStringList{"房间空了：1 人 / 125 秒，记录由我落"});

        rig.addPublisher("bob", {"mic"});
        QVERIFY(rig.joined());
        QVERIFY(left(rig));
        QCOMPARE(rig.api->count("leave"), 2);
        QVERIFY(rig.room->lastLeave()->announce);
        QCOMPARE(rig.room->lastLeave()->duration, 125);
    }

    // After dispose nothing is published or emitted, and a step whose reply
    // comes back afterwards goes no further.
    void disposeEndsEverything()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        rig.addPublisher("bob", {"mic"});
        QVERIFY(rig.joined());
        const QPointer<FakeSfuPeerConnection> receive = rig.connections->at(1);
        rig.addPublisher("carol", {"mic"});
        rig.sfu->failNext(Op::room, Fault::held());
        TaskProbe<> refresh(rig.room->refreshRoomState());
        rig.settle();

        TaskProbe<> dispose(rig.room->dispose());
        QVERIFY(rig.finish(dispose));
        QVERIFY(rig.room->isDisposed());
        const int views = rig.views.size();
        const int calls = rig.api->calls().size();
        rig.server.releaseHeld();
        QVERIFY(rig.finish(refresh));
        rig.advance(SfuRoom::heartbeatMs);
        QCOMPARE(rig.api->calls().size(), calls);
        QCOMPARE(rig.api->count("subscribe"), 1);
        QCOMPARE(rig.views.size(), views);

        // Its connection closed and gone with the room's sides.
        QVERIFY(receive.isNull() || receive->isClosed());
        QVERIFY(rig.connections->closed(1));
        TaskProbe<> again(rig.room->dispose());
        QVERIFY(rig.finish(again));
        QCOMPARE(rig.api->count("leave"), 1);
    }

    // The hub refreshes the held room on its events and on reconnects.
    void hub_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("reads");
        QTest::newRow("same room, epoch seen") << "room g1 seen" << 0;
        QTest::newRow("same room, new epoch") << "room g1 next" << 1;
        QTest::newRow("same room, no epoch") << "room g1 none" << 1;
        QTest::newRow("another room") << "room g2 next" << 0;
        QTest::newRow("reconnect") << "reconnect" << 1;
        QTest::newRow("room released") << "released" << 0;
        QTest::newRow("another room released") << "released other" << 1;
    }

    void hub()
    {
        QFETCH(QString, event);
        QFETCH(int, reads);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        GroupCallHub hub;
        hub.setRoom(rig.room.get());
        const qint64 epoch = rig.room->view().epoch;
        const int before = rig.api->count("room");
        SfuRoomRig other;
        QVERIFY(other.start());

        std::optional<TaskProbe<>> probe;
        if (event.startsWith("room")) {
            const QString which = event.section(' ', 2);
            const std::optional<qint64> given =
                which == "none" ? std::nullopt
                                : std::optional<qint64>(which == "seen" ? epoch : epoch + 1);
            probe.emplace(hub.onRoomChanged(given, event.section(' ', 1, 1)));
        } else if (event == "reconnect") {
            probe.emplace(hub.onReconnected());
        } else {
            hub.release(event == "released" ? rig.room.get() : other.room.get());
            probe.emplace(hub.onReconnected());
        }
        QVERIFY(rig.finish(*probe));
        QVERIFY(probe->succeeded());
        QCOMPARE(rig.api->count("room") - before, reads);
    }

    void hubOnlyLogsFailures()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        GroupCallHub hub;
        hub.setRoom(rig.room.get());
        rig.sfu->failNext(Op::room, Fault::business(4004, "不让看"));
        LogCapture logs;
        TaskProbe<> probe(hub.onRoomChanged(std::nullopt, "g1"));
        QVERIFY(rig.finish(probe));
        QVERIFY(probe.succeeded());
        QCOMPARE(logs.linesContaining("推送对账失败（忽略，回查会补）：SfuFailure(unauthorized, "
                                      "code=4004, room): 不让看")
                     .size(),
                 1);

        // A room that goes is forgotten by the hub on its own.
        rig.room.reset();
        QCOMPARE(hub.room(), nullptr);
        TaskProbe<> after(hub.onReconnected());
        QVERIFY(after.succeeded());
    }
};

QTEST_GUILESS_MAIN(TestSfuRoomUpkeep)
#include "tst_sfu_room_upkeep.moc"
