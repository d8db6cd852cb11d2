// Snapshots and the receive side's subscriptions: what a snapshot asks for,
// close-then-add, merged refreshes, pairing the subscribe results, tracks
// the SFU refuses, receive rebuilds and the dead m-line bound.

#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_room_diagnostics.h"
#include "domain/group_call/sfu_track_refusals.h"
#include "sfu_room_rig.h"

#include <QJsonArray>
#include <QTest>
#include <algorithm>

using namespace tessaro;
using namespace tessaro::test;
using Op = FakeSfuState::Operation;
using Fault = FakeSfuState::Fault;

namespace {

QJsonObject member(const QString& userId, const QString& session, const QStringList& tracks,
                   bool muted = false)
{
    return {{"user_id", userId},
            {"session_id", session},
            {"tracks", QJsonArray::fromStringList(tracks)},
            {"muted", muted}};
}

// From now on "room" answers this snapshot instead of the fake SFU's own.
void scriptRoom(SfuRoomRig& rig, qint64 epoch, const QJsonArray& members)
{
    rig.server.setReply(FakeSfuState::roomPath.toString(),
                        FakeReply::ok(QJsonObject{{"members", members}, {"epoch", epoch}}));
}

bool refreshed(SfuRoomRig& rig, std::optional<qint64> epoch = std::nullopt, bool quiet = false)
{
    TaskProbe<> probe(rig.room->refreshRoomState(epoch, quiet));
    return rig.finish(probe) && probe.succeeded();
}

// "<publisher session>/<track> → <mid>" of the room's subscriptions, sorted,
// to compare with what the SFU holds for the receive session.
QStringList heldAsServerLines(SfuRoomRig& rig)
{
    QStringList lines;
    for (const QString& line : rig.subscriptions()) {
        // "<user>|<track> → <mid>（发布者会话 <session>）"
        const QString track = line.section(u'|', 1).section(" → ", 0, 0);
        const QString mid = line.section(" → ", 1).section(u'（', 0, 0);
        const QString session = line.section("发布者会话 ", 1).chopped(1);
        lines << session + "/" + track + " → " + mid;
    }
    lines.sort();
    return lines;
}

QStringList sorted(QStringList lines)
{
    lines.sort();
    return lines;
}

// "<user>|<track>" of the room's subscriptions, sorted.
QStringList heldKeys(SfuRoomRig& rig)
{
    QStringList keys;
    for (const QString& line : rig.subscriptions())
        keys << line.section(" → ", 0, 0);
    return sorted(keys);
}

// Subscribes that asked for a track of this publisher session (that track
// only, when named).
int asksFor(SfuRoomRig& rig, const QString& publisherSession, const QString& trackName = {})
{
    int asks = 0;
    for (const auto& request : rig.server.requestsTo(FakeSfuState::subscribePath.toString())) {
        const QJsonArray tracks = request.jsonObject().value("tracks").toArray();
        asks += std::any_of(tracks.begin(), tracks.end(), [&](const QJsonValue& t) {
            const QJsonObject track = t.toObject();
            return track.value("session_id").toString() == publisherSession &&
                   (trackName.isEmpty() || track.value("track_name").toString() == trackName);
        });
    }
    return asks;
}

// The mid the room holds this track under; empty when it holds none.
QString heldMid(SfuRoomRig& rig, const QString& key)
{
    for (const QString& line : rig.subscriptions()) {
        if (line.section(" → ", 0, 0) == key)
            return line.section(" → ", 1).section(u'（', 0, 0);
    }
    return {};
}

} // namespace

class TestSfuRoomReconcile : public QObject {
    Q_OBJECT

private slots:
    // Every track of every other member with a publish session.
    void snapshotAsksForOtherPublishersTracks()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        const QString bob = rig.addPublisher("bob", {"mic", "screen"});
        const QString s1 = rig.sessionOf(bob);
        scriptRoom(rig, 3,
                   {member(rig.me, "", {"mic"}), member(bob, s1, {"mic", "screen"}),
                    member("carol", "", {"mic"})});
        QVERIFY(rig.joined());

        const auto subscribes = rig.server.requestsTo(FakeSfuState::subscribePath.toString());
        QCOMPARE(subscribes.size(), 1);
        QCOMPARE(subscribes.first().jsonObject().value("tracks").toArray(),
                 (QJsonArray{QJsonObject{{"session_id", s1}, {"track_name", "mic"}},
                             QJsonObject{{"session_id", s1}, {"track_name", "screen"}}}));
        QCOMPARE(rig.subscriptions(), (QStringList{bob + "|mic → 0（发布者会话 " + s1 + "）",
                                                   bob + "|screen → 1（发布者会话 " + s1 + "）"}));
        QCOMPARE(rig.room->view().epoch, 3);
        QCOMPARE(rig.traceContaining("快照：").last(), "快照：3 人 / epoch 3 ｜ 我=" + rig.me +
                                                           " ｜ " + rig.me + "(我):mic ｜ " + bob +
                                                           ":mic+screen ｜ carol:mic");
    }

    // A publisher on a new session: the stale subscription is closed first,
    // then the track subscribed again from the new session.
    void publisherOnANewSession()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        const QString bob = rig.addPublisher("bob", {"mic"});
        const QString s1 = rig.sessionOf(bob);
        const QString s2 = rig.sessionOf(rig.addPublisher("bob2", {"mic"}));
        scriptRoom(rig, 1, {member(bob, s1, {"mic"})});
        QVERIFY(rig.joined());
        QCOMPARE(rig.subscriptions(), QStringList{bob + "|mic → 0（发布者会话 " + s1 + "）"});

        scriptRoom(rig, 2, {member(bob, s2, {"mic"})});
        const int before = rig.api->calls().size();
        QVERIFY(refreshed(rig));
        QStringList order;
        for (const auto& call : rig.api->calls().mid(before)) {
            if (call.operation == "close" || call.operation == "subscribe")
                order << call.operation;
        }
        QCOMPARE(order, (QStringList{"close", "subscribe"}));
        QCOMPARE(rig.traceContaining("对账").last(), QString("对账：新增 1 / 退订 1"));
        QCOMPARE(rig.subscriptions(), QStringList{bob + "|mic → 1（发布者会话 " + s2 + "）"});
        QCOMPARE(rig.serverSubscriptions(), QStringList{s2 + "/mic → 1"});
    }

    void nobodyPublishesClosesEverything()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        rig.addPublisher("bob", {"mic", "screen"});
        QVERIFY(rig.joined());
        QCOMPARE(rig.subscriptions().size(), 2);

        scriptRoom(rig, 9, {member(rig.me, "", {"mic"})});
        QVERIFY(refreshed(rig));
        QCOMPARE(rig.subscriptions(), QStringList());
        QCOMPARE(rig.serverSubscriptions(), QStringList());
        const auto closes = rig.server.requestsTo(FakeSfuState::closePath.toString());
        QCOMPARE(closes.size(), 1);
        QCOMPARE(closes.first().jsonObject().value("mids").toArray(), (QJsonArray{"0", "1"}));
        QCOMPARE(rig.room->trace().tally().closes, 1);
    }

    // Refreshes asked for while one runs return at once and make it run
    // exactly once more.
    void concurrentRefreshesRunOnceMore()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        rig.sfu->failNext(Op::room, Fault::held());
        TaskProbe<> running(rig.room->refreshRoomState());
        rig.settle();
        QVERIFY(!running.done());
        const int reads = rig.api->count("room");

        TaskProbe<> a(rig.room->refreshRoomState());
        TaskProbe<> b(rig.room->refreshRoomState(std::nullopt, true));
        TaskProbe<> c(rig.room->refreshRoomState(12345));
        QVERIFY(a.succeeded() && b.succeeded() && c.succeeded());
        QCOMPARE(rig.api->count("room"), reads);

        QCOMPARE(rig.server.releaseHeld(), 1);
        QVERIFY(rig.finish(running));
        rig.settle();
        QCOMPARE(rig.api->count("room"), reads + 1);
    }

    void quietRefreshRecordsOnlyChanges()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        const int entries = rig.traceContaining("快照：").size();
        QVERIFY(refreshed(rig, std::nullopt, true));
        QCOMPARE(rig.traceContaining("快照：").size(), entries);
        QVERIFY(refreshed(rig));
        QVERIFY(refreshed(rig));
        QCOMPARE(rig.traceContaining("快照：").size(), entries + 2);

        rig.addPublisher("bob", {"mic"});
        QVERIFY(refreshed(rig, std::nullopt, true));
        QCOMPARE(rig.traceContaining("快照：").size(), entries + 3);
    }

    // Two members' "mic" in one batch: each gets the mid the SFU gave to it.
    // Matching the results by name would give both the same mid.
    void twoPublishersMicGetTwoMids()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        const QString bob = rig.addPublisher("bob", {"mic"});
        const QString carol = rig.addPublisher("carol", {"mic"});
        QVERIFY(rig.joined());
        QCOMPARE(rig.api->count("subscribe"), 1);
        QCOMPARE(rig.subscriptions(),
                 (QStringList{bob + "|mic → 0（发布者会话 " + rig.sessionOf(bob) + "）",
                              carol + "|mic → 1（发布者会话 " + rig.sessionOf(carol) + "）"}));
        QCOMPARE(heldAsServerLines(rig), sorted(rig.serverSubscriptions()));

        // And the levels of the two mids go to the two members.
        rig.connections->at(1)->levels = {{"0", 0.1}, {"1", 0.6}};
        rig.advance(SfuRoom::audioLevelPollMs);
        QCOMPARE(rig.room->view().activeSpeaker, std::optional<QString>(carol));
    }

    // Results in an order that does not match the request: what a name
    // tells is kept, the rest is closed, and from then on each batch holds
    // one publisher.
    void untrustedOrderFallsBackToOnePublisherPerBatch()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        const QString bob = rig.addPublisher("bob", {"mic", "screen"});
        const QString carol = rig.addPublisher("carol", {"mic"});
        int subscribes = 0;
        rig.api->editExchange = [&subscribes](const QString& op, SfuExchangeResult& result) {
            if (op == "subscribe" && subscribes++ == 0)
                std::rotate(result.tracks.begin(), result.tracks.begin() + 1, result.tracks.end());
        };
        QVERIFY(rig.joined());
        QCOMPARE(rig.traceContaining("对不上位置").size(), 1);
        const auto closes = rig.server.requestsTo(FakeSfuState::closePath.toString());
        QCOMPARE(closes.size(), 1);
        QCOMPARE(closes.first().jsonObject().value("mids").toArray(), (QJsonArray{"2", "0"}));

        // The snapshot after the first publish asks again, one publisher a batch.
        const auto batches = rig.server.requestsTo(FakeSfuState::subscribePath.toString());
        QCOMPARE(batches.size(), 3);
        QCOMPARE(
            batches[1].jsonObject().value("tracks").toArray(),
            (QJsonArray{QJsonObject{{"session_id", rig.sessionOf(bob)}, {"track_name", "mic"}}}));
        QCOMPARE(
            batches[2].jsonObject().value("tracks").toArray(),
            (QJsonArray{QJsonObject{{"session_id", rig.sessionOf(carol)}, {"track_name", "mic"}}}));
        QCOMPARE(rig.subscriptions().size(), 3);
        QCOMPARE(heldAsServerLines(rig), sorted(rig.serverSubscriptions()));
    }

    void subscribeWithoutOfferHoldsNothing()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        const QString bob = rig.addPublisher("bob", {"mic"});
        rig.sfu->failNext(Op::subscribe, Fault::withoutOffer());
        QVERIFY(refreshed(rig));
        QCOMPARE(rig.subscriptions(), QStringList());
        QCOMPARE(rig.traceContaining("没返回 offer"),
                 QStringList{"订阅失败：SFU 没返回 offer（1 条） ✗"});
        rig.advance(SfuRoom::reconcileRetryFirstMs);
        QCOMPARE(rig.subscriptions(),
                 QStringList{bob + "|mic → 0（发布者会话 " + rig.sessionOf(bob) + "）"});
    }

    void refusedTrackIsNotHeld()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        const QString bob = rig.addPublisher("bob", {"mic", "screen"});
        rig.sfu->failNext(Op::subscribe, Fault::trackError("screen"));
        QVERIFY(refreshed(rig));
        QCOMPARE(rig.subscriptions(),
                 QStringList{bob + "|mic → 0（发布者会话 " + rig.sessionOf(bob) + "）"});
        QCOMPARE(rig.traceContaining("没成"),
                 QStringList{"订阅 " + bob + "/screen 没成：rejected ✗"});
    }

    // Carol's microphone cannot be given (she sleeps, still a member) while
    // Bob's can. Whatever way the SFU says so, Bob is held by the next
    // reconciliation, nothing asks again for Carol before time moves, and
    // once she can be given she is held too. A whole refusal of 4005 costs
    // the receive side: Carol, left unanswered again alone, waits her first
    // step before she is asked for again.
    void aTrackTheSfuCannotGiveHoldsUpNobody_data()
    {
        QTest::addColumn<int>("wholeCode");
        QTest::addColumn<int>("rebuilds");
        QTest::newRow("refused in the reply") << 0 << 0;
        QTest::newRow("the whole subscribe refused") << 4001 << 0;
        QTest::newRow("the whole subscribe refused, outcome unknown") << 4005 << 2;
    }

    void aTrackTheSfuCannotGiveHoldsUpNobody()
    {
        QFETCH(int, wholeCode);
        QFETCH(int, rebuilds);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        const QString bob = rig.addPublisher("bob", {"mic"});
        const QString carol = rig.addPublisher("carol", {"mic"});
        const QString carolSession = rig.sessionOf(carol);
        rig.sfu->refuseSubscribesTo(carolSession, "mic", wholeCode);

        TaskProbe<> refresh(rig.room->refreshRoomState());
        QVERIFY(rig.finish(refresh));
        rig.settle();
        const int asked = asksFor(rig, carolSession);
        rig.settle();
        QCOMPARE(asksFor(rig, carolSession), asked);

        rig.advance(SfuRoom::reconcileRetryFirstMs);
        QCOMPARE(heldKeys(rig), QStringList{bob + "|mic"});
        QCOMPARE(asksFor(rig, carolSession), 2);
        QCOMPARE(rig.room->trace().tally().rebuilds, rebuilds);
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);

        rig.sfu->allowSubscribesTo(carolSession, "mic");
        rig.advance(SfuTrackRefusals::retryStepsMs[0]);
        QCOMPARE(heldKeys(rig), sorted({bob + "|mic", carol + "|mic"}));
        QCOMPARE(asksFor(rig, carolSession), 3);
        QCOMPARE(rig.room->trace().tally().rebuilds, rebuilds);
        QCOMPARE(heldAsServerLines(rig), sorted(rig.serverSubscriptions()));
    }

    // Carol's microphone is never answered (4005, however it is asked for)
    // while Bob is held. It is asked for again all along, each time at the
    // cost of the receive side, and so of Bob's subscription: from the
    // second minute to the tenth at most once every 2 minutes, and Bob is
    // held again at once each time.
    void aTrackNeverAnsweredCostsTheOthersOneRebuildAStep()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        const QString bob = rig.addPublisher("bob", {"mic"});
        QVERIFY(rig.joined());
        QCOMPARE(heldKeys(rig), QStringList{bob + "|mic"});
        const QString carol = rig.addPublisher("carol", {"mic"});
        const QString carolSession = rig.sessionOf(carol);
        rig.sfu->refuseSubscribesTo(carolSession, "mic", SfuFailure::codeUnknownOutcome);

        // Seconds since Carol came, once per rebuild and per time she was
        // asked for, from the second minute on.
        QList<int> rebuiltAt;
        QList<int> askedAt;
        int rebuilds = rig.room->trace().tally().rebuilds;
        int asks = asksFor(rig, carolSession);
        for (int second = 1; second <= 600; ++second) {
            rig.advance(1000);
            const int rebuildsNow = rig.room->trace().tally().rebuilds;
            const int asksNow = asksFor(rig, carolSession);
            if (second > 120) {
                for (int i = rebuilds; i < rebuildsNow; ++i)
                    rebuiltAt << second;
                for (int i = asks; i < asksNow; ++i)
                    askedAt << second;
                QVERIFY2(heldKeys(rig) == QStringList{bob + "|mic"},
                         qPrintable(QString("Bob not held at %1 s").arg(second)));
            }
            rebuilds = rebuildsNow;
            asks = asksNow;
        }
        // Never given up: a step of 2 minutes has one ask in 8 minutes four
        // times over, each with its rebuild.
        QVERIFY2(askedAt.size() >= 4, qPrintable(QString::number(askedAt.size())));
        QCOMPARE(rebuiltAt, askedAt);
        for (qsizetype i = 1; i < rebuiltAt.size(); ++i)
            QVERIFY2(
                rebuiltAt[i] - rebuiltAt[i - 1] >= 120,
                qPrintable(
                    QString("rebuilt at %1 s and %2 s").arg(rebuiltAt[i - 1]).arg(rebuiltAt[i])));
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
        QCOMPARE(heldAsServerLines(rig), sorted(rig.serverSubscriptions()));
    }

    // The SFU answers every subscribe with 4005 (or an HTTP 500, an outcome
    // as unknown) for a while (so many in a row, or for so long) and then
    // recovers, while Bob and Carol publish throughout: both are held again
    // within 2 minutes of the recovery, each under the mid the SFU gave it,
    // and what arrives on it is theirs.
    void everyoneIsHeardAgainOnceTheSfuRecovers_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("serverError");
        QTest::addColumn<qint64>("outageMs");
        QTest::newRow("one 4005") << 1 << false << qint64(0);
        QTest::newRow("two in a row") << 2 << false << qint64(0);
        QTest::newRow("three in a row") << 3 << false << qint64(0);
        QTest::newRow("six in a row") << 6 << false << qint64(0);
        QTest::newRow("six HTTP 500 in a row") << 6 << true << qint64(0);
        QTest::newRow("for a minute") << 0 << false << qint64(60'000);
        QTest::newRow("for ten minutes") << 0 << false << qint64(600'000);
    }

    void everyoneIsHeardAgainOnceTheSfuRecovers()
    {
        QFETCH(int, failures);
        QFETCH(bool, serverError);
        QFETCH(qint64, outageMs);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        const QString bob = rig.addPublisher("bob", {"mic"});
        const QString carol = rig.addPublisher("carol", {"mic"});
        const QStringList sessions{rig.sessionOf(bob), rig.sessionOf(carol)};
        if (failures > 0) {
            rig.sfu->failNext(Op::subscribe,
                              serverError ? Fault::serverError()
                                          : Fault::business(SfuFailure::codeUnknownOutcome, "超时"),
                              failures);
            for (qint64 ms = 0; rig.sfu->pendingFaults(Op::subscribe) > 0; ms += 1000) {
                QVERIFY2(ms < 15 * 60'000, "the faults were never used up");
                rig.advance(1000);
            }
        } else {
            for (const QString& session : sessions)
                rig.sfu->refuseSubscribesTo(session, "mic", SfuFailure::codeUnknownOutcome);
            rig.advance(outageMs);
            QCOMPARE(rig.subscriptions(), QStringList());
            for (const QString& session : sessions)
                rig.sfu->allowSubscribesTo(session, "mic");
        }

        const QStringList everyone = sorted({bob + "|mic", carol + "|mic"});
        qint64 sinceRecoveryMs = 0;
        while (heldKeys(rig) != everyone && sinceRecoveryMs < 5 * 60'000) {
            rig.advance(1000);
            sinceRecoveryMs += 1000;
        }
        QVERIFY2(sinceRecoveryMs <= 120'000,
                 qPrintable(QString("held %1 s after the recovery").arg(sinceRecoveryMs / 1000)));
        QCOMPARE(heldKeys(rig), everyone);
        QCOMPARE(heldAsServerLines(rig), sorted(rig.serverSubscriptions()));
        for (const QString& user : {bob, carol}) {
            rig.connections->last()->deliverTrack(heldMid(rig, user + "|mic"), "audio");
            QCOMPARE(rig.incoming.last().userId, user);
        }
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
    }

    // Carol's microphone was left unanswered (4005) alone, so it waits its
    // step; meanwhile she unpublished it and published it again between
    // two looks of the room, so no snapshot lists her without it, and now
    // the SFU would give it. Where the room sees that it changed (a push,
    // or a snapshot with a new epoch) it asks for her at once; where nothing
    // shows it, within its step, at most 2 minutes. A snapshot without it
    // or a new session of hers is a new publish, asked for at once too.
    void aTrackPublishedAgainBetweenTwoLooksIsAskedForAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("pushed");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("published again, a push") << "again" << true << true;
        QTest::newRow("published again, the next snapshot") << "again" << false << true;
        QTest::newRow("published again, the epoch as it was") << "unseen" << false << false;
        QTest::newRow("a snapshot without it, then published again") << "gap" << true << true;
        QTest::newRow("published from a new session") << "session" << true << true;
    }

    void aTrackPublishedAgainBetweenTwoLooksIsAskedForAgain()
    {
        QFETCH(QString, change);
        QFETCH(bool, pushed);
        QFETCH(bool, atOnce);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        const QString mine = *rig.room->diagnostics().publishSession;
        const QString bob = rig.addPublisher("bob", {"mic"});
        const QString carol = rig.addPublisher("carol", {"mic"});
        const QString s1 = rig.sessionOf(carol);
        rig.sfu->refuseSubscribesTo(s1, "mic", SfuFailure::codeUnknownOutcome);
        qint64 epoch = 100;
        const auto carolIs = [&](const QJsonObject& carolAs, qint64 changes = 1) {
            epoch += changes;
            scriptRoom(
                rig, epoch,
                {member(rig.me, mine, {"mic"}), member(bob, rig.sessionOf(bob), {"mic"}), carolAs});
        };
        carolIs(member(carol, s1, {"mic"}));
        // Its batch refused, then itself alone; a snapshot after that.
        rig.advance(2 * SfuRoom::snapshotPollMs + SfuRoom::reconcileRetryFirstMs);
        QCOMPARE(heldKeys(rig), QStringList{bob + "|mic"});
        QCOMPARE(asksFor(rig, s1, "mic"), 2);
        const int rebuilds = rig.room->trace().tally().rebuilds;
        const int snapshots = rig.api->count("room");
        // From now on she could be given: only asking tells.
        rig.sfu->allowSubscribesTo(s1, "mic");

        QString session = s1;
        if (change == "again") {
            carolIs(member(carol, s1, {"mic"}), 2);
        } else if (change == "unseen") {
            carolIs(member(carol, s1, {"mic"}), 0);
        } else if (change == "gap") {
            carolIs(member(carol, s1, {}));
            QVERIFY(refreshed(rig, epoch));
            carolIs(member(carol, s1, {"mic"}));
        } else {
            session = rig.sfu->seedPublisher(SfuRoomRig::roomId.toString(), carol, {"mic"});
            carolIs(member(carol, session, {"mic"}), 2);
        }
        const auto asksNow = [&] {
            return asksFor(rig, s1, "mic") + (session == s1 ? 0 : asksFor(rig, session));
        };
        if (pushed) {
            QVERIFY(refreshed(rig, epoch));
        } else {
            // Until the next snapshot the room cannot know.
            while (rig.api->count("room") == snapshots)
                rig.advance(1000);
        }
        QCOMPARE(asksNow(), atOnce ? 3 : 2);
        QCOMPARE(heldMid(rig, carol + "|mic").isEmpty(), !atOnce);
        qint64 waitedMs = 0;
        while (heldMid(rig, carol + "|mic").isEmpty() && waitedMs < 5 * 60'000) {
            rig.advance(1000);
            waitedMs += 1000;
        }
        QVERIFY2(waitedMs <= 120'000, qPrintable(QString::number(waitedMs)));
        QCOMPARE(asksNow(), 3);
        rig.connections->last()->deliverTrack(heldMid(rig, carol + "|mic"), "audio");
        QCOMPARE(rig.incoming.last().userId, carol);
        QCOMPARE(rig.incoming.last().trackName, QString("mic"));

        // Held: nothing asks for her again, nothing is rebuilt for her.
        rig.advance(4 * SfuRoom::snapshotPollMaxMs);
        QCOMPARE(asksNow(), 3);
        QCOMPARE(rig.room->trace().tally().rebuilds, rebuilds);
        QCOMPARE(heldKeys(rig), sorted({bob + "|mic", carol + "|mic"}));
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
        QCOMPARE(heldAsServerLines(rig), sorted(rig.serverSubscriptions()));
    }

    // A lost receive session (4002), or a batch whose connection does not
    // come up within 10 s: the side is left and rebuilt and the whole
    // reconciliation runs again on the new one.
    void lostReceiveSideIsRebuilt_data()
    {
        QTest::addColumn<bool>("connectLimit");
        QTest::newRow("4002 on subscribe") << false;
        QTest::newRow("not connected within 10 s") << true;
    }

    void lostReceiveSideIsRebuilt()
    {
        QFETCH(bool, connectLimit);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        const QString bob = rig.addPublisher("bob", {"mic"});
        QVERIFY(rig.joined());
        const QString oldSession = *rig.room->diagnostics().receiveSession;
        const QString carol = rig.addPublisher("carol", {"mic"});
        if (connectLimit)
            rig.connections->at(1)->connects = false;
        else
            rig.sfu->failNext(Op::subscribe, Fault::business(4002, "会话没了"));
        rig.views.clear();

        TaskProbe<> refresh(rig.room->refreshRoomState());
        if (connectLimit) {
            rig.settle();
            QVERIFY(!refresh.done());
            rig.advance(SfuRoom::connectWaitMs);
        }
        QVERIFY(rig.finish(refresh));
        QVERIFY(refresh.succeeded());
        rig.settle();

        const QString newSession = *rig.room->diagnostics().receiveSession;
        QVERIFY(newSession != oldSession);
        QCOMPARE(rig.traceContaining("重建接收会话（旧"),
                 QStringList{"重建接收会话（旧 " + oldSession + "）"});
        QCOMPARE(rig.traceContaining("→ 重建接收会话").size(), 1);
        QCOMPARE(rig.room->trace().tally().rebuilds, 1);
        QVERIFY(std::any_of(rig.views.cbegin(), rig.views.cend(), [](const SfuRoomView& v) {
            return v.phase == SfuRoomPhase::rebuilding;
        }));
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
        QCOMPARE(rig.subscriptions(),
                 (QStringList{bob + "|mic → 0（发布者会话 " + rig.sessionOf(bob) + "）",
                              carol + "|mic → 1（发布者会话 " + rig.sessionOf(carol) + "）"}));
        QCOMPARE(heldAsServerLines(rig), sorted(rig.serverSubscriptions()));
        const auto leaves = rig.server.requestsTo(FakeSfuState::leavePath.toString());
        QCOMPARE(leaves.size(), 1);
        QCOMPARE(leaves.first().jsonObject().value("session_ids").toArray(),
                 QJsonArray{oldSession});
        QVERIFY(rig.connections->closed(1));
    }

    // Closed subscriptions leave dead m-lines on the receive connection;
    // past the bound the side is replaced and everything subscribed anew.
    void deadMidsRenewTheReceiveSide()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start(2));
        const QString bob = rig.addPublisher("bob", {"mic"});
        const QString s1 = rig.sessionOf(bob);
        const QJsonArray present{member(rig.me, "", {"mic"}), member(bob, s1, {"mic"})};
        const QJsonArray absent{member(rig.me, "", {"mic"})};
        qint64 epoch = 1;
        scriptRoom(rig, epoch, present);
        QVERIFY(rig.joined());
        const QString first = *rig.room->diagnostics().receiveSession;
        for (int round = 0; round < 2; ++round) {
            scriptRoom(rig, ++epoch, absent);
            QVERIFY(refreshed(rig));
            scriptRoom(rig, ++epoch, present);
            QVERIFY(refreshed(rig));
            QCOMPARE(*rig.room->diagnostics().receiveSession, first);
        }
        scriptRoom(rig, ++epoch, absent);
        QVERIFY(refreshed(rig));
        QCOMPARE(rig.traceContaining("废 m-line"),
                 QStringList{"接收会话的废 m-line 到了 3 条 → 换新会话"});

        scriptRoom(rig, ++epoch, present);
        QVERIFY(refreshed(rig));
        const QString renewed = *rig.room->diagnostics().receiveSession;
        QVERIFY(renewed != first);
        QCOMPARE(rig.subscriptions(), QStringList{bob + "|mic → 0（发布者会话 " + s1 + "）"});
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
    }

    void deadMidsRenewThePublishSide()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start(2));
        QVERIFY(rig.joined());
        const QString first = *rig.room->diagnostics().publishSession;
        rig.media.screenWithAudio = true;
        for (int round = 0; round < 2; ++round) {
            TaskProbe<> start(rig.room->startScreenShare(std::nullopt, true));
            QVERIFY(rig.finish(start));
            TaskProbe<> stop(rig.room->stopScreenShare());
            QVERIFY(rig.finish(stop));
            rig.settle();
        }
        QCOMPARE(rig.traceContaining("废 m-line"),
                 QStringList{"发布会话的废 m-line 到了 4 条 → 换新会话"});
        const QString renewed = *rig.room->diagnostics().publishSession;
        QVERIFY(renewed != first);
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
        QCOMPARE(rig.room->diagnostics().published, QStringList{"mic → 0"});
        const auto session = rig.sfu->session(renewed);
        QVERIFY(session);
        QCOMPARE(session->tracks.size(), 1);
        QCOMPARE(session->tracks.first().trackName, QString("mic"));
    }
};

QTEST_GUILESS_MAIN(TestSfuRoomReconcile)
#include "tst_sfu_room_reconcile.moc"
