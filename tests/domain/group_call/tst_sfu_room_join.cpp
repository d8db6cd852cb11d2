// The room's join, publishing, mute, screen sharing and the hand-over of
// received tracks, over the fake SFU with scripted peer connections.

#include "domain/group_call/sfu_room.h"
#include "domain/group_call/sfu_room_diagnostics.h"
#include "log_capture.h"
#include "sfu_room_rig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using Op = FakeSfuState::Operation;
using Fault = FakeSfuState::Fault;

namespace {

// Body of the latest request to that path. With no request it is an empty object, so a caller's
// comparison fails instead of last() being called on an empty list.
QJsonObject lastBody(SfuRoomRig& rig, QStringView path)
{
    const auto requests = rig.server.requestsTo(path.toString());
    return requests.isEmpty() ? QJsonObject() : requests.last().jsonObject();
}

// Builds a publish fault that refuses the named tracks one by one rather than the whole request;
// tracks not named are still accepted, as the share with only its sound refused shows.
Fault refusing(const QStringList& tracks)
{
    Fault fault;
    fault.kind = Fault::Kind::trackErrors;
    for (const QString& track : tracks)
        fault.trackErrors.insert(track, "rejected");
    return fault;
}

} // namespace

class TestSfuRoomJoin : public QObject {
    Q_OBJECT

private slots:
    // The receive side is opened ahead of the first reconciliation; when
    // that fails, the reconciliation (or the poll after it) opens it again.
    void join_data()
    {
        QTest::addColumn<bool>("prewarmFails");
        QTest::addColumn<int>("sessions");
        // Two session calls: one for the publish side and one for the receive side. In the next
        // row the failed prewarm counts as a call too, which makes three.
        QTest::newRow("prewarmed receive side") << false << 2;
        QTest::newRow("prewarm failed") << true << 3;
    }

    void join()
    {
        QFETCH(bool, prewarmFails);
        QFETCH(int, sessions);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        const QString bob = rig.addPublisher("bob", {"mic"});
        if (prewarmFails) {
            rig.api->beforeCall = [&rig](const QString& op, int earlier) {
                // "earlier" is the number of session calls before this one, so 1 picks the second
                // call, the receive side. Arming the fault before the join would hit the publish
                // session instead.
                if (op == "session" && earlier == 1)
                    rig.sfu->failNext(Op::session, Fault::business(4001, "稍后再建"));
            };
        }
        LogCapture logs;
        QVERIFY(rig.joined());
        // Both rows pass one poll interval, since after a failed prewarm the receive side may not
        // be open before the poll.
        rig.advance(SfuRoom::snapshotPollMs);

        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
        QCOMPARE(rig.api->count("session"), sessions);
        QCOMPARE(logs.linesContaining("预建接收会话失败").size(), prewarmFails ? 1 : 0);
        QCOMPARE(rig.subscriptions(),
                 QStringList{bob + "|mic → 0（发布者会话 " + rig.sessionOf(bob) + "）"});
        // The same subscription seen from the server: the room's own list and the SFU's state must
        // agree on session, track and mid.
        QCOMPARE(rig.serverSubscriptions(), QStringList{rig.sessionOf(bob) + "/mic → 0"});
        const SfuRoomView& view = rig.room->view();
        QCOMPARE(view.roomId, QString("g1"));
        QCOMPARE(view.participants,
                 (QList<SfuParticipant>{{bob, true, false, false}, {rig.me, true, false, true}}));
        QVERIFY(view.micPublished);
        QVERIFY(!view.micPublishPending);
        QCOMPARE(rig.room->diagnostics().published, QStringList{"mic → 0"});
        QVERIFY(!rig.traceContaining("发布落地").isEmpty());
    }

    // Joined while the first publish still waits for its connection; the
    // flags follow the publish.
    void joinedBeforeTheFirstPublishLands()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        Gate connected;
        rig.connections->onMake = [&connected](FakeSfuPeerConnection& c) {
            // Connection 0 is the publish side; holding its waitConnected stops the join right
            // after the publish was sent.
            if (c.index() == 0)
                c.gates.insert("waitConnected", &connected);
        };
        TaskProbe<> join(rig.room->join());
        rig.settle();
        QVERIFY(!join.done());
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
        QVERIFY(rig.room->view().micPublishPending);

        connected.release();
        QVERIFY(rig.finish(join));
        QVERIFY(join.succeeded());
        QVERIFY(!rig.room->view().micPublishPending);
        QVERIFY(rig.room->view().micPublished);
    }

    // Each row breaks the join at a different step and gives the exact text that the view must
    // show as its error.
    void joinFailures_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("error");
        QTest::newRow("no session id") << "empty session"
                                       << "服务端没有返回会话 id";
        QTest::newRow("microphone") << "microphone"
                                    << "麦克风打不开";
        // With the microphone as the sole track, one refusal already means that nothing was
        // accepted, and that fails the publish.
        QTest::newRow("every track refused")
            << "refused"
            << "上游没有接受任何一个 track（mic），别人听不到/看不到我";
        QTest::newRow("session conflict") << "conflict"
                                          << "会话不是你的";
    }

    void joinFailures()
    {
        QFETCH(QString, how);
        QFETCH(QString, error);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        if (how == "empty session")
            rig.sfu->failNext(Op::session, Fault::emptySessionId());
        if (how == "microphone")
            rig.media.microphoneError = "麦克风打不开";
        if (how == "refused")
            rig.sfu->failNext(Op::publish, refusing({"mic"}));
        if (how == "conflict")
            rig.sfu->failNext(Op::publish, Fault::business(4003, "会话不是你的"));

        TaskProbe<> join(rig.room->join());
        QVERIFY(rig.finish(join));
        QVERIFY(join.failed());
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::failed);
        QCOMPARE(rig.room->view().error, error);
        // The pending flag must drop on failure as well, or the view would show a publish that no
        // longer runs.
        QVERIFY(!rig.room->view().micPublishPending);
        if (how == "refused")
            QCOMPARE(rig.traceContaining("发布失败"),
                     QStringList{"track mic 发布失败：rejected refused by the SFU ✗"});
        // A refusal is not a lost session: nothing was rebuilt.
        QCOMPARE(rig.room->trace().tally().rebuilds, 0);
    }

    // A reply without per-track results counts as accepted.
    void publishWithoutTrackResults()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        // Empties the track results after the exchange, so the room sees a publish reply that says
        // nothing about "mic".
        rig.api->editExchange = [](const QString& op, SfuExchangeResult& result) {
            if (op == "publish")
                result.tracks.clear();
        };
        QVERIFY(rig.joined());
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
        // The trace counts 0 accepted tracks, yet the join holds: only an explicit refusal counts
        // against a track.
        QCOMPARE(rig.traceContaining("发布 1 条"),
                 QStringList{"发布 1 条：mic→0（上游接受了 0 条）"});
    }

    // The 10 s connection limit poisons the publish side: it is left and
    // rebuilt, and the republish stands for the first publish. A rebuilt
    // side that does not connect either is replaced in turn; when none
    // does, the join fails with the reason.
    void connectLimitRebuildsThePublishSide_data()
    {
        QTest::addColumn<int>("stalledRebuilds");
        QTest::addColumn<int>("rebuilds");
        // One stalled rebuild means that connection 2 never connects and connection 3 does, hence
        // two rebuilds.
        QTest::newRow("rebuilt side connects") << 0 << 1;
        QTest::newRow("the next rebuilt side connects") << 1 << 2;
        // When all of them stall, the rebuilds stop at publishRebuildAttempts, so both columns
        // hold the same number.
        QTest::newRow("no rebuilt side connects") << SfuRoom::publishRebuildAttempts
                                                  << SfuRoom::publishRebuildAttempts;
    }

    void connectLimitRebuildsThePublishSide()
    {
        QFETCH(int, stalledRebuilds);
        QFETCH(int, rebuilds);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        // Connection 0 publishes, 1 receives, 2 on are the rebuilt publish sides.
        rig.connections->onMake = [stalledRebuilds](FakeSfuPeerConnection& c) {
            // With stalledRebuilds = 1 this stalls connections 0 and 2. Connection 1 is left alone
            // because it receives, and a stall there would test something else.
            if (c.index() == 0 || (c.index() >= 2 && c.index() < 2 + stalledRebuilds))
                c.connects = false;
        };
        TaskProbe<> join(rig.room->join());
        rig.settle();
        const QString first = *rig.room->diagnostics().publishSession;
        // Stops 50 ms short of the limit to show that nothing is given up early: the join still
        // waits and there are just the two first sessions. The next 50 ms reach the limit and open
        // the third.
        rig.advance(SfuRoom::connectWaitMs - 50);
        QVERIFY(!join.done());
        QCOMPARE(rig.api->count("session"), 2);

        rig.advance(50);
        QCOMPARE(rig.api->count("session"), 3);
        // The rebuild starts inside the failing step, before the publish hears of it.
        QCOMPARE(rig.traceContaining("重建发布会话"),
                 (QStringList{"重建发布会话（旧 " + first + "）",
                              "publish 失败：publish（发布后 ICE 没能连通（可能要走 TURN））→ "
                              "重建发布会话 ✗"}));
        // The old publish session is left by id, with closing false because the call itself goes
        // on; the receive session is not in the list.
        const QJsonObject leaveBody = lastBody(rig, FakeSfuState::leavePath);
        QCOMPARE(leaveBody.value("session_ids").toArray(), QJsonArray{first});
        QCOMPARE(leaveBody.value("closing").toBool(), false);
        QVERIFY(rig.connections->closed(0));

        // Long enough for each rebuilt side to use up its own connection limit in turn, so the row
        // in which none connects also comes to its end.
        rig.advance(SfuRoom::connectWaitMs * SfuRoom::publishRebuildAttempts);
        QVERIFY(rig.finish(join));
        QCOMPARE(rig.room->trace().tally().rebuilds, rebuilds);
        // One publish and one receive session at the start, plus one for each rebuild: the second
        // row ends with 2 + 2 = 4.
        QCOMPARE(rig.api->count("session"), 2 + rebuilds);
        if (stalledRebuilds < SfuRoom::publishRebuildAttempts) {
            QVERIFY(join.succeeded());
            QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
            QVERIFY(rig.room->view().micPublished);
            QVERIFY(*rig.room->diagnostics().publishSession != first);
        } else {
            QVERIFY(join.failed());
            QCOMPARE(rig.room->view().phase, SfuRoomPhase::failed);
            QCOMPARE(rig.room->view().error, QString("发布后 ICE 没能连通（可能要走 TURN）"));
        }
    }

    // A failed mute post leaves the microphone off and the mute pending; the
    // next heartbeat sends it again, even with an unchanged epoch.
    void pendingMuteGoesOutWithTheHeartbeat()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        rig.sfu->failNext(Op::mute, Fault::serverError());
        // The task succeeds although the post fails: the microphone is switched off locally, and
        // the report to the SFU is left for later.
        TaskProbe<> mute(rig.room->setMicrophoneEnabled(false));
        QVERIFY(rig.finish(mute));
        QVERIFY(mute.succeeded());
        QVERIFY(!rig.media.microphoneOn());
        const QStringList failed = rig.traceContaining("静音态上报失败");
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.first().startsWith(
            "静音态上报失败（下次心跳再试）：SfuFailure(unknownOutcome, mute): "));
        // Baseline taken before both heartbeats; the last check needs at least one more room read
        // in that span.
        const int roomReads = rig.api->count("room");

        rig.advance(SfuRoom::heartbeatMs);
        QCOMPARE(rig.api->count("heartbeat"), 1);
        // The failed post and its repeat make two. The second heartbeat below must leave the count
        // there.
        QCOMPARE(rig.api->count("mute"), 2);
        QCOMPARE(rig.traceContaining("静音态已上报"), QStringList{"静音态已上报：静音中"});
        // Reads the member from the fake SFU's own state, so the mute is known to have arrived and
        // not merely to have been traced.
        const auto room = rig.sfu->room("g1");
        QVERIFY(room && room->members.size() == 1 && room->members.first().muted);

        // Nothing pending: the next heartbeat posts no mute.
        rig.advance(SfuRoom::heartbeatMs);
        QCOMPARE(rig.api->count("mute"), 2);
        QVERIFY(rig.api->count("room") > roomReads);
    }

    // Follows one share from publish to close. The microphone holds mid 0 throughout, so the
    // share's two tracks get mids 1 and 2, and only those may be closed.
    void screenShareStartAndStop()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        rig.media.screenWithAudio = true;
        TaskProbe<> start(rig.room->startScreenShare("7", true));
        QVERIFY(rig.finish(start));
        QVERIFY(start.succeeded());
        QVERIFY(rig.room->view().screenSharing);
        QCOMPARE(rig.room->diagnostics().published,
                 (QStringList{"mic → 0", "screen → 1", "screen-audio → 2"}));
        // The room listens to the media while it shares and must let go when the share ends, which
        // the count of 0 after the stop checks.
        QCOMPARE(rig.media.listenerCount(), 1);

        // A second start while the capture runs does nothing.
        TaskProbe<> again(rig.room->startScreenShare("8", false));
        QVERIFY(rig.finish(again));
        QCOMPARE(rig.media.calls.filter("startScreen").size(), 1);
        // One publish for the microphone and one for picture and sound together; the ignored
        // second start adds none.
        QCOMPARE(rig.api->count("publish"), 2);

        TaskProbe<> stop(rig.room->stopScreenShare());
        QVERIFY(rig.finish(stop));
        QVERIFY(stop.succeeded());
        QCOMPARE(rig.api->count("close"), 1);
        const QJsonObject close = lastBody(rig, FakeSfuState::closePath);
        // The mids are those listed as published for the share. The close is forced and carries no
        // SDP offer, even though the connection was asked to prepare one.
        QCOMPARE(close.value("mids").toArray(), (QJsonArray{"1", "2"}));
        QCOMPARE(close.value("force").toBool(), true);
        QVERIFY(!close.contains("sdp_offer"));
        QCOMPARE(rig.connections->callsOf("prepareClose"), QStringList{"#0 prepareClose 1,2"});
        QCOMPARE(rig.room->diagnostics().published, QStringList{"mic → 0"});
        QVERIFY(!rig.room->view().screenSharing);
        QCOMPARE(rig.media.listenerCount(), 0);

        // Without a capture a stop posts nothing.
        TaskProbe<> stopAgain(rig.room->stopScreenShare());
        QVERIFY(rig.finish(stopAgain));
        QCOMPARE(rig.api->count("close"), 1);
    }

    // A stop while the publish side is rebuilt ends the capture at once; the
    // close goes to the rebuilt side, with the mids the republish gave.
    void screenShareStoppedDuringARebuild()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        Gate republished;
        rig.connections->onMake = [&republished](FakeSfuPeerConnection& c) {
            // Connection 2 is the rebuilt publish side; the gate keeps the rebuild open long
            // enough for the stop to arrive in the middle of it.
            if (c.index() == 2)
                c.gates.insert("waitConnected", &republished);
        };
        QVERIFY(rig.joined());
        // Set after the join, so the microphone is already published and it is the share's publish
        // that runs into the connection limit.
        rig.connections->at(0)->connects = false;
        rig.media.screenWithAudio = true;
        TaskProbe<> start(rig.room->startScreenShare(std::nullopt, true));
        rig.advance(SfuRoom::connectWaitMs);
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::rebuilding);

        TaskProbe<> stop(rig.room->stopScreenShare());
        rig.settle();
        // Capture and view change at once, but the stop stays open: its close needs the mids of
        // the session still being built.
        QVERIFY(!rig.media.hasScreen());
        QVERIFY(!rig.room->view().screenSharing);
        QVERIFY(!stop.done());

        republished.release();
        QVERIFY(rig.finish(stop));
        QVERIFY(rig.finish(start));
        QVERIFY(stop.succeeded());
        QVERIFY(start.succeeded());
        const QString rebuilt = *rig.room->diagnostics().publishSession;
        // "#2" shows that the close was prepared on the rebuilt connection. The mids are 1 and 2
        // again because the republish carried the microphone and both share tracks.
        QCOMPARE(rig.connections->callsOf("prepareClose"), QStringList{"#2 prepareClose 1,2"});
        const QJsonObject close = lastBody(rig, FakeSfuState::closePath);
        QCOMPARE(close.value("session_id").toString(), rebuilt);
        QCOMPARE(close.value("mids").toArray(), (QJsonArray{"1", "2"}));
        QCOMPARE(rig.room->diagnostics().published, QStringList{"mic → 0"});
        QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
    }

    void screenShareRefusals_data()
    {
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<bool>("shares");
        // One accepted track is enough for the share to stand; the refused sound is only traced.
        QTest::newRow("sound refused, picture accepted") << QStringList{"screen-audio"} << true;
        QTest::newRow("both refused") << QStringList{"screen", "screen-audio"} << false;
    }

    void screenShareRefusals()
    {
        QFETCH(QStringList, refused);
        QFETCH(bool, shares);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        rig.media.screenWithAudio = true;
        rig.sfu->failNext(Op::publish, refusing(refused));
        TaskProbe<> start(rig.room->startScreenShare(std::nullopt, true));
        QVERIFY(rig.finish(start));
        QCOMPARE(start.succeeded(), shares);
        QCOMPARE(rig.room->view().screenSharing, shares);
        QCOMPARE(rig.media.hasScreen(), shares);
        // One trace line for each refused track, also when the share as a whole succeeds.
        QCOMPARE(rig.traceContaining("发布失败").size(), refused.size());
        // With nothing accepted the capture is released and its listener removed, but the phase
        // stays joined: a failed share does not end the call.
        if (!shares) {
            QCOMPARE(start.errorText(),
                     QString("SfuFailure(rejected, code=4001, publish): "
                             "上游没有接受任何一个 track（screen、screen-audio），"
                             "别人听不到/看不到我"));
            QCOMPARE(rig.media.listenerCount(), 0);
            QCOMPARE(rig.room->view().phase, SfuRoomPhase::joined);
        }
    }

    void screenShareCaptureFailure()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        rig.media.screenError = "屏幕流里没有画面";
        TaskProbe<> start(rig.room->startScreenShare(std::nullopt, false));
        QVERIFY(rig.finish(start));
        QCOMPARE(start.errorText(), QString("屏幕流里没有画面"));
        QVERIFY(!rig.room->view().screenSharing);
        // The one publish is the microphone's from the join; a capture that fails must not reach
        // the SFU.
        QCOMPARE(rig.api->count("publish"), 1);
    }

    // A capture rebuilt while sharing: kept tracks move to the new capture
    // on their senders, lost ones are closed, a capture gone ends the share.
    void screenCaptureReplaced()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.joined());
        rig.media.screenWithAudio = true;
        TaskProbe<> start(rig.room->startScreenShare(std::nullopt, true));
        QVERIFY(rig.finish(start));

        // The new capture still has sound, so both tracks are swapped in place on connection 0 and
        // keep their mids.
        rig.media.replaceScreen(true);
        rig.settle();
        QCOMPARE(
            rig.connections->callsOf("replaceTrackByName"),
            (QStringList{"#0 replaceTrackByName screen", "#0 replaceTrackByName screen-audio"}));
        QCOMPARE(rig.traceContaining("已换到新轨"),
                 (QStringList{"共享采集重建：screen 已换到新轨（mid 不变）",
                              "共享采集重建：screen-audio 已换到新轨（mid 不变）"}));

        // This capture comes without sound. Only mid 2 is closed, while microphone and picture
        // stay published.
        rig.media.replaceScreen(false);
        rig.settle();
        QCOMPARE(rig.traceContaining("少了几路"),
                 QStringList{"共享采集重建后少了几路：screen-audio → 关掉"});
        QCOMPARE(lastBody(rig, FakeSfuState::closePath).value("mids").toArray(), QJsonArray{"2"});
        QCOMPARE(rig.room->diagnostics().published, (QStringList{"mic → 0", "screen → 1"}));

        // With no capture left, the remaining picture is closed and the share ends without a call
        // to stopScreenShare.
        rig.media.loseScreen();
        rig.settle();
        QCOMPARE(rig.traceContaining("这一趟共享结束"),
                 QStringList{"共享采集重建失败：这一趟共享结束（关掉 screen） ✗"});
        QVERIFY(!rig.room->view().screenSharing);
        QCOMPARE(rig.room->diagnostics().published, QStringList{"mic → 0"});
        QCOMPARE(rig.media.listenerCount(), 0);
        // One close for the lost sound and one for the picture.
        QCOMPARE(rig.api->count("close"), 2);
    }

    // Received tracks are handed out under their subscription; others are
    // dropped, and the publish side's never count.
    void incomingTracks()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        const QString bob = rig.addPublisher("bob", {"mic"});
        QVERIFY(rig.joined());
        LogCapture logs;
        // Connections are made in the order publish, then receive, so index 1 is the side whose
        // tracks count.
        auto* receive = rig.connections->at(1);
        auto* publish = rig.connections->at(0);
        CallMediaStream* stream = receive->deliverTrack("0", "audio");
        // No subscription has mid 9, so the track is logged and dropped.
        receive->deliverTrack("9", "audio");
        // The same mid as bob's subscription but on the publish side: mids are only unique within
        // one connection, so matching by mid alone would hand this track out as bob's.
        publish->deliverTrack("0", "audio");
        QCOMPARE(rig.incoming.size(), 1);
        QCOMPARE(rig.incoming.first().userId, bob);
        QCOMPARE(rig.incoming.first().trackName, QString("mic"));
        QCOMPARE(rig.incoming.first().stream.data(), stream);
        QCOMPARE(logs.linesContaining("收到不认识的 mid(9)，先丢").size(), 1);
    }
};

// Runs the tests on a core application without a GUI. The moc include after it is needed because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestSfuRoomJoin)
#include "tst_sfu_room_join.moc"
