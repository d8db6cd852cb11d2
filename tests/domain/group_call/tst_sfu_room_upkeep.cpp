// The room's timers and its end: the snapshot poll and the reconcile retry
// series, the heartbeat, leave and dispose, and the hub's refreshes.

#include "domain/group_call/group_call_hub.h"
#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_room_diagnostics.h"
#include "log_capture.h"
#include "sfu_room_rig.h"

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
