// The group-call controller: the rows it shows, who it announces as gone,
// the microphone and screen controls, and the call record it writes once,
// over a real room of the fake SFU.
#include "domain/group_call/group_call_controller.h"
#include "domain/group_call/group_call_rows.h"
#include "domain/group_call/sfu_room_diagnostics.h"
#include "group_call_controller_rig.h"
#include "log_capture.h"

#include <QTest>

Q_DECLARE_METATYPE(tessaro::SfuRoomPhase)

using namespace tessaro;
using namespace tessaro::test;

namespace {

// "id:name:flags", flags M me, C in the call, m microphone, s sharing,
// k speaking.
QString rowText(const GroupCallMember& row)
{
    QString flags;
    flags += row.isMe ? "M" : "";
    flags += row.inCall ? "C" : "";
    flags += row.micOn ? "m" : "";
    flags += row.sharing ? "s" : "";
    flags += row.speaking ? "k" : "";
    return row.id + ':' + row.name + ':' + flags;
}

QStringList rowTexts(const QList<GroupCallMember>& rows)
{
    QStringList texts;
    for (const GroupCallMember& row : rows)
        texts << rowText(row);
    return texts;
}

// "a" is the user. "b+ms" is b with microphone and screen.
SfuRoomView roomOf(SfuRoomPhase phase, const QStringList& participants,
                   std::optional<QString> speaker = std::nullopt)
{
    SfuRoomView view;
    view.phase = phase;
    view.activeSpeaker = speaker;
    for (const QString& p : participants) {
        const QStringList parts = p.split('+');
        SfuParticipant participant;
        participant.userId = parts.first();
        participant.isMe = participant.userId == "a";
        const QString flags = parts.value(1);
        participant.micOn = flags.contains('m');
        participant.sharing = flags.contains('s');
        view.participants << participant;
    }
    return view;
}

GroupCallRoster rosterOf(const QStringList& names)
{
    QList<GroupMember> members;
    for (const QString& entry : names) {
        GroupMember m;
        m.id = entry.section('=', 0, 0);
        m.displayName = entry.section('=', 1);
        members << m;
    }
    GroupCallRoster roster;
    roster.replace(members);
    return roster;
}

// The user in the call while Bob shares his screen, its first stream on
// the stage; Bob's user id, or empty when that went wrong.
QString withBobOnStage(GroupCallControllerRig& rig, CallMediaStream** shown = nullptr)
{
    if (!rig.make())
        return {};
    const QString bob = rig.addPublisher("bob", {"screen"});
    rig.members = {rig.member(bob, "Bob")};
    if (!rig.started())
        return {};
    CallMediaStream* stream = rig.connections->at(1)->deliverTrack("0", "video");
    if (shown)
        *shown = stream;
    return rig.controller->view().screenMedia ? bob : QString();
}

} // namespace

class TestGroupCallController : public QObject {
    Q_OBJECT

private slots:
    void roomId_data()
    {
        QTest::addColumn<QString>("conversationId");
        QTest::addColumn<QString>("roomId");
        QTest::newRow("a group") << "group-123" << "123";
        QTest::newRow("already a room id") << "123" << "123";
        QTest::newRow("the prefix elsewhere") << "x-group-123" << "x-group-123";
        QTest::newRow("only the first prefix goes") << "group-group-1" << "group-1";
        QTest::newRow("not trimmed") << " group-1" << " group-1";
        QTest::newRow("the prefix alone") << "group-" << "";
    }

    void roomId()
    {
        QFETCH(QString, conversationId);
        QTEST(groupCallRoomId(conversationId), "roomId");
    }

    void rows_data()
    {
        QTest::addColumn<QStringList>("participants");
        QTest::addColumn<QStringList>("roster");
        QTest::addColumn<bool>("micOn");
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("the user, then the call, then the rest")
            << QStringList{"b+m", "a+m"} << QStringList{"b=Bo", "c=Cy"} << true << ""
            << QStringList{"a::MCm", "b:Bo:Cm", "c:Cy:"};
        QTest::newRow("a later entry of a user takes the earlier one's place")
            << QStringList{"b", "c+s", "b+ms"} << QStringList{"c=Cy", "b=Bo", "c=Cyril"} << true
            << "c" << QStringList{"b:Bo:Cms", "c:Cyril:Csk"};
        QTest::newRow("the switch off shows the user's microphone off")
            << QStringList{"a+m", "b+m"} << QStringList{} << false << "a"
            << QStringList{"a::MCk", "b::Cm"};
        QTest::newRow("the user out of the call still comes first")
            << QStringList{"b+m"} << QStringList{"b=Bo", "a=Me", "d=Di"} << true << ""
            << QStringList{"a:Me:M", "b:Bo:Cm", "d:Di:"};
        QTest::newRow("nobody in the call") << QStringList{} << QStringList{"c=Cy", "b=Bo"}
                                            << true << "" << QStringList{"c:Cy:", "b:Bo:"};
    }

    void rows()
    {
        QFETCH(QStringList, participants);
        QFETCH(QStringList, roster);
        QFETCH(bool, micOn);
        QFETCH(QString, speaker);
        const SfuRoomView room =
            roomOf(SfuRoomPhase::joined, participants,
                   speaker.isEmpty() ? std::nullopt : std::optional<QString>(speaker));
        QTEST(rowTexts(groupCallRows(room, rosterOf(roster), micOn, "a")), "rows");
    }

    // Snapshots in order, "phase:participants"; then who each one reports gone.
    void departures_data()
    {
        QTest::addColumn<QStringList>("snapshots");
        QTest::addColumn<QStringList>("gone");

        QTest::newRow("the first joined snapshot only records")
            << QStringList{"joining:a", "joined:a,b"} << QStringList{"", ""};
        QTest::newRow("a member leaves") << QStringList{"joined:a,b,c", "joined:a,c", "joined:a,c"}
                                         << QStringList{"", "b", ""};
        QTest::newRow("lost while rebuilding, told once joined again")
            << QStringList{"joined:a,b", "rebuilding:a", "rebuilding:a", "joined:a",
                           "joined:a"}
            << QStringList{"", "", "", "b", ""};
        QTest::newRow("the user is never reported") << QStringList{"joined:a,b", "joined:b"}
                                                    << QStringList{"", ""};
        QTest::newRow("leaving and idle are not joined")
            << QStringList{"joined:a,b", "leaving:a", "idle:", "joined:a"}
            << QStringList{"", "", "", "b"};
        QTest::newRow("a group member who was never in the call")
            << QStringList{"joined:a", "joined:a"} << QStringList{"", ""};
    }

    void departures()
    {
        QFETCH(QStringList, snapshots);
        QFETCH(QStringList, gone);
        const QHash<QString, SfuRoomPhase> phases{{"idle", SfuRoomPhase::idle},
                                                  {"joining", SfuRoomPhase::joining},
                                                  {"joined", SfuRoomPhase::joined},
                                                  {"rebuilding", SfuRoomPhase::rebuilding},
                                                  {"leaving", SfuRoomPhase::leaving}};
        const GroupCallRoster roster = rosterOf({"a=Me", "b=Bo", "c=Cy", "d=Di"});
        GroupCallDepartures watch;
        QStringList reported;
        for (const QString& snapshot : std::as_const(snapshots)) {
            const QStringList participants =
                snapshot.section(':', 1).split(',', Qt::SkipEmptyParts);
            QStringList left =
                watch.note(roomOf(phases.value(snapshot.section(':', 0, 0)), participants), roster, "a");
            left.sort();
            reported << left.join(',');
        }
        QCOMPARE(reported, gone);
    }

    // What the SFU answers the user's leave decides the record: only the
    // last one out writes it, and only when more than one member took part.
    // The hang-up and the dispose both try; never a second record.
    void callRecord_data()
    {
        QTest::addColumn<int>("others");
        QTest::addColumn<bool>("othersLeaveFirst");
        QTest::addColumn<bool>("hangsUp");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<int>("aloneLines");

        QTest::newRow("the user alone: announce, one participant")
            << 0 << false << true << QStringList{} << 1;
        QTest::newRow("three people for 75 s, the user last")
            << 2 << true << true << QStringList{"3/75"} << 0;
        QTest::newRow("others stay: no announce, and the dispose writes none either")
            << 2 << false << true << QStringList{} << 0;
        QTest::newRow("the user last, disposed without a hang-up")
            << 1 << true << false << QStringList{"2/75"} << 0;
    }

    void callRecord()
    {
        QFETCH(int, others);
        QFETCH(bool, othersLeaveFirst);
        QFETCH(bool, hangsUp);
        GroupCallControllerRig rig;
        QVERIFY(rig.make());
        QList<SfuClient*> clients;
        for (int i = 0; i < others; ++i)
            clients << &rig.joinOther(QStringLiteral("other%1").arg(i), "Other");
        QVERIFY(rig.started());
        rig.advance(75'000);
        if (othersLeaveFirst) {
            for (SfuClient* client : std::as_const(clients))
                rig.leave(*client);
        }
        const int leaves = rig.sfu->callCount(FakeSfuState::Operation::leave);
        LogCapture logs;
        if (hangsUp) {
            QVERIFY(rig.run(rig.controller->hangup()));
            QCOMPARE(rig.controller->view().phase, SfuRoomPhase::idle);
        }
        rig.controller->dispose();
        rig.controller->dispose();
        rig.settle();
        QTEST(rig.records, "records");
        QTEST(int(logs.linesContaining("[群通话] 只有我一个人进过房间，不留通话记录").size()),
              "aloneLines");
        QCOMPARE(rig.sfu->callCount(FakeSfuState::Operation::leave), leaves + 1);
    }

    // The record lasts as long as the SFU's room or the writer's own time in
    // the call, whichever is longer: one who came late writes the room's
    // time, and after the SFU started again (a new room, counted from
    // nothing) the writer's time since first joining the call.
    void recordLength_data()
    {
        QTest::addColumn<qint64>("othersBeforeMs");
        QTest::addColumn<qint64>("restartAtMs");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("she came a minute late")
            << qint64(60'000) << qint64(0) << QStringList{"3/135"};
        QTest::newRow("the SFU started again after ten minutes")
            << qint64(0) << qint64(600'000) << QStringList{"3/900"};
    }

    void recordLength()
    {
        QFETCH(qint64, othersBeforeMs);
        QFETCH(qint64, restartAtMs);
        GroupCallControllerRig rig;
        QVERIFY(rig.make());
        SfuClient& bob = rig.joinOther("bob", "Bob");
        SfuClient& carol = rig.joinOther("carol", "Carol");
        rig.advance(othersBeforeMs);
        QVERIFY(rig.started());
        const qint64 joinedAt = rig.prefs.clock.nowMs();
        if (restartAtMs > 0) {
            rig.advance(restartAtMs);
            rig.sfu->forgetEverything();
            for (const SfuClient* other : {&bob, &carol})
                rig.sfu->seedPublisher(GroupCallControllerRig::roomId.toString(), other->userId,
                                       {"mic"});
            rig.advance(SfuRoom::snapshotPollMs);
            QCOMPARE(rig.controller->room()->view().phase, SfuRoomPhase::joined);
            QVERIFY(rig.inRoom(rig.me));
        }
        rig.advance(joinedAt + (restartAtMs > 0 ? 900'000 : 75'000) - rig.prefs.clock.nowMs());
        rig.leave(bob);
        rig.leave(carol);
        QVERIFY(rig.run(rig.controller->hangup()));
        QTEST(rig.records, "records");
    }

    // The user's time in the call is read from a clock nobody sets: the
    // wall clock set an hour either way 20 s into a call of three (a time
    // server's correction, or the user) changes neither the time the
    // screens show nor the record's.
    void theCallTimeIgnoresTheWallClock_data()
    {
        QTest::addColumn<qint64>("setByMs");
        QTest::newRow("set an hour forward") << qint64(3'600'000);
        QTest::newRow("set an hour back") << qint64(-3'600'000);
    }

    void theCallTimeIgnoresTheWallClock()
    {
        QFETCH(qint64, setByMs);
        GroupCallControllerRig rig;
        QVERIFY(rig.make());
        SfuClient& bob = rig.joinOther("bob", "Bob");
        SfuClient& carol = rig.joinOther("carol", "Carol");
        QVERIFY(rig.started());
        rig.advance(20'000);
        rig.prefs.clock.setWallMs(rig.prefs.clock.nowMs() + setByMs);
        rig.advance(20'000);
        QCOMPARE(rig.controller->elapsedMs(), qint64(40'000));
        rig.leave(bob);
        rig.leave(carol);
        QVERIFY(rig.run(rig.controller->hangup()));
        QCOMPARE(rig.records, QStringList{"3/40"});
    }

    // A record that cannot be sent is logged and never tried again.
    void aRecordThatFailsIsNotRetried()
    {
        GroupCallControllerRig rig;
        QVERIFY(rig.make());
        SfuClient& bob = rig.joinOther("bob", "Bob");
        rig.recordFails = true;
        QVERIFY(rig.started());
        rig.leave(bob);
        LogCapture logs;
        QVERIFY(rig.run(rig.controller->hangup()));
        QVERIFY(rig.run(rig.controller->hangup()));
        rig.controller->dispose();
        rig.controller->dispose();
        rig.settle();
        QCOMPARE(rig.records.size(), 1);
        QCOMPARE(logs.linesContaining(
                         "[群通话] 落通话记录失败（忽略）：the group refused the message")
                     .size(),
                 1);
    }

    // The join goes on without the member list, which only costs names;
    // a broken speaker route is only logged.
    void aMemberListThatFails()
    {
        GroupCallControllerRig rig;
        QVERIFY(rig.make());
        rig.membersFail = true;
        rig.scripted->speakerBreaks = true;
        const QString bob = rig.addPublisher("bob", {"mic"});
        LogCapture logs;
        QVERIFY(rig.started());
        QCOMPARE(logs.linesContaining(
                         "[群通话] 群成员名单取不到（只影响显示名字）：member list unavailable")
                     .size(),
                 1);
        QCOMPARE(logs.linesContaining("[群通话] 设置音频路由失败（忽略）：no speaker").size(), 1);
        QCOMPARE(rowTexts(rig.controller->view().members),
                 QStringList({rig.me + "::MCm", bob + "::Cm"}));
        QVERIFY(rig.controller->view().canShareScreen);
        QCOMPARE(rig.hub.room(), rig.controller->room());
    }

    // Names come from the group's list; a member who leaves is announced by
    // name, one the list does not know with none (the toast says "member").
    void departuresAreAnnounced()
    {
        GroupCallControllerRig rig;
        QVERIFY(rig.make());
        SfuClient& bob = rig.joinOther("bob", "Bob");
        SfuClient& carol = rig.joinOther("carol", "Carol");
        rig.members = {rig.member(rig.me, "Me"), rig.member(bob.userId, "Bob"),
                       rig.member("dave", "Dave")};
        QVERIFY(rig.started());
        QCOMPARE(rowTexts(rig.controller->view().members),
                 QStringList({rig.me + ":Me:MCm", bob.userId + ":Bob:Cm", carol.userId + "::Cm",
                              "dave:Dave:"}));
        QCOMPARE(rig.controller->view().inCallMembers().size(), 3);
        rig.leave(bob);
        rig.leave(carol);
        QCOMPARE(rig.notices, QStringList({"group.callMemberLeft:Bob", "group.callMemberLeft:"}));
    }

    // The switch answers at once in the user's row; a switch that breaks
    // keeps the state and says so.
    void microphone()
    {
        GroupCallControllerRig rig;
        QVERIFY(rig.make());
        QVERIFY(rig.started());
        const int mutes = rig.sfu->callCount(FakeSfuState::Operation::mute);
        QVERIFY(rig.run(rig.controller->toggleMicrophone()));
        QVERIFY(!rig.controller->view().micOn);
        QCOMPARE(rowTexts(rig.controller->view().members).first(), rig.me + "::MC");
        QCOMPARE(rig.sfu->callCount(FakeSfuState::Operation::mute), mutes + 1);

        rig.scripted->micBreaks = true;
        LogCapture logs;
        QVERIFY(rig.run(rig.controller->toggleMicrophone()));
        QVERIFY(!rig.controller->view().micOn);
        QCOMPARE(rig.notices, QStringList{"group.callMicFailed"});
        QCOMPARE(logs.linesContaining("[群通话] 开关麦克风失败：no microphone").size(), 1);
    }

    // One sharer per room: another member's share refuses before asking for
    // any permission; a refused or failed permission says so; the user's
    // own share starts and stops.
    void screenShare_data()
    {
        QTest::addColumn<bool>("otherShares");
        QTest::addColumn<QVariant>("permission");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("sharing");

        QTest::newRow("another member shares")
            << true << QVariant(true) << QStringList{"group.callShareTaken"} << 0 << false;
        QTest::newRow("permission refused")
            << false << QVariant(false) << QStringList{"call.shareRefused"} << 1 << false;
        QTest::newRow("permission request fails")
            << false << QVariant() << QStringList{"call.shareFailed"} << 1 << false;
        QTest::newRow("shared") << false << QVariant(true) << QStringList{} << 1 << true;
    }

    void screenShare()
    {
        QFETCH(bool, otherShares);
        QFETCH(QVariant, permission);
        GroupCallControllerRig rig;
        QVERIFY(rig.make());
        const QString bob = rig.addPublisher("bob", otherShares ? QStringList{"mic", "screen"}
                                                                : QStringList{"mic"});
        rig.members = {rig.member(bob, "Bob")};
        QVERIFY(rig.started());
        rig.scripted->permission =
            permission.isValid() ? std::optional<bool>(permission.toBool()) : std::nullopt;
        QVERIFY(rig.run(rig.controller->toggleScreenShare(QString("7"), false)));
        QTEST(rig.notices, "notices");
        QTEST(rig.scripted->permissionRequests, "requests");
        QTEST(rig.controller->view().screenSharing, "sharing");
        QCOMPARE(rig.controller->view().sharer.has_value(), otherShares);
        if (!rig.controller->view().screenSharing)
            return;
        QVERIFY(rig.media.calls.contains("startScreen 7"));
        QVERIFY(rig.run(rig.controller->toggleScreenShare(std::nullopt, false)));
        QVERIFY(!rig.controller->view().screenSharing);
        QCOMPARE(rig.scripted->permissionRequests, 1);
    }

    // The SFU refuses the first publish; the page's Retry joins again on a
    // publish session of its own, whose connection carries the microphone
    // once, and the refused session is given back.
    void aRetryAfterARefusedPublish()
    {
        GroupCallControllerRig rig;
        QVERIFY(rig.make());
        rig.sfu->failNext(FakeSfuState::Operation::publish, FakeSfuState::Fault::trackError("mic"));
        QVERIFY(rig.run(rig.controller->start()));
        QCOMPARE(rig.controller->view().phase, SfuRoomPhase::failed);
        const QString refused = rig.sessionOf(rig.me);

        QVERIFY(rig.started());
        FakeSfuPeerConnection* publishing = nullptr;
        for (int i = 0; i < rig.connections->count(); ++i) {
            FakeSfuPeerConnection* c = rig.connections->at(i);
            if (c && !c->isClosed() && !c->published().isEmpty())
                publishing = c;
        }
        QVERIFY(publishing);
        // Its first m-line, and its only one: mids are taken in order.
        QCOMPARE(publishing->published().size(), 1);
        QCOMPARE(publishing->published().first().name, QString("mic"));
        QCOMPARE(publishing->published().first().mid, QString("0"));
        const QString session = rig.sessionOf(rig.me);
        QVERIFY(session != refused);
        QVERIFY(!rig.sfu->session(refused));
        QCOMPARE(rig.sfu->session(session)->tracks.size(), 1);
        QVERIFY(rig.controller->view().micPublished);
    }

    // The SFU loses the publish session while a share starts, and refuses
    // the screen when the rebuilt session publishes it again: the share
    // failed, whatever became of the microphone.
    void aShareRefusedOnTheRebuiltSession_data()
    {
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<SfuRoomPhase>("phase");
        QTest::newRow("the screen") << QStringList{"screen"} << SfuRoomPhase::joined;
        QTest::newRow("every track") << QStringList{"mic", "screen"} << SfuRoomPhase::failed;
    }

    void aShareRefusedOnTheRebuiltSession()
    {
        QFETCH(QStringList, refused);
        GroupCallControllerRig rig;
        QVERIFY(rig.make());
        QVERIFY(rig.started());
        rig.sfu->failNext(FakeSfuState::Operation::publish, FakeSfuState::Fault::business(4002));
        FakeSfuState::Fault refusal;
        refusal.kind = FakeSfuState::Fault::Kind::trackErrors;
        for (const QString& track : refused)
            refusal.trackErrors.insert(track, "rejected");
        rig.sfu->failNext(FakeSfuState::Operation::publish, refusal);

        QVERIFY(rig.run(rig.controller->toggleScreenShare(std::nullopt, false)));
        QCOMPARE(rig.controller->room()->trace().tally().rebuilds, 1);
        QCOMPARE(rig.notices, QStringList{"call.shareFailed"});
        QVERIFY(!rig.controller->view().screenSharing);
        QVERIFY(!rig.media.hasScreen());
        QTEST(rig.controller->view().phase, "phase");
    }

    // The shown remote screen goes when its stream stalls, with a toast
    // naming the sharer; the drop of another member's screen changes
    // nothing.
    void aLostScreen()
    {
        GroupCallControllerRig rig;
        CallMediaStream* stream = nullptr;
        QVERIFY(!withBobOnStage(rig, &stream).isEmpty());
        auto* receive = rig.connections->at(1);
        QCOMPARE(rig.controller->view().screenMedia->stream.data(), stream);
        QCOMPARE(rig.controller->view().sharer->name, QString("Bob"));

        SfuIncomingMedia other{"carol", "screen", nullptr};
        emit rig.controller->room()->droppedMedia(other);
        QVERIFY(rig.controller->view().screenMedia);
        QVERIFY(rig.notices.isEmpty());

        receive->counters = {{"0", 500}};
        rig.advance(10'000);
        QCOMPARE(rig.controller->view().screenMedia, std::nullopt);
        QCOMPARE(rig.notices, QStringList{"group.callShareLost:Bob"});
        // Handed back once its frames move.
        receive->counters = {{"0", 501}};
        rig.advance(2'000);
        QVERIFY(rig.controller->view().screenMedia);
    }

    // The sharer publishes from a new session: the screen comes on a new
    // subscription, and its pictures do not come. The stage lets the old,
    // frozen picture go with the toast, and shows the new stream once it
    // arrives.
    void aScreenWhosePicturesStoppedOnANewSubscription()
    {
        GroupCallControllerRig rig;
        const QString bob = withBobOnStage(rig);
        QVERIFY(!bob.isEmpty());
        auto* receive = rig.connections->at(1);

        rig.sfu->seedPublisher(SfuRoomRig::roomId.toString(), bob, {"screen"});
        QVERIFY(rig.run(rig.controller->room()->refreshRoomState()));
        const QStringList held = rig.controller->room()->diagnostics().subscriptions;
        QCOMPARE(held.size(), 1);
        QVERIFY(held.first().startsWith(bob + "|screen → 1"));
        receive->counters = {{"1", 500}};
        rig.advance(10'000);
        QCOMPARE(rig.controller->view().screenMedia, std::nullopt);
        QCOMPARE(rig.notices, QStringList{"group.callShareLost:Bob"});
        QVERIFY(rig.controller->view().sharer);

        CallMediaStream* stream = receive->deliverTrack("1", "video");
        QVERIFY(rig.controller->view().screenMedia);
        QCOMPARE(rig.controller->view().screenMedia->stream.data(), stream);
    }

    // A dispose while the member list loads: no join, no post, no view.
    void disposedWhileLoading()
    {
        GroupCallControllerRig rig;
        QVERIFY(rig.make());
        Gate gate;
        rig.membersGate = &gate;
        TaskProbe<> start(rig.controller->start());
        QVERIFY(!start.done());
        rig.controller->dispose();
        gate.release();
        QVERIFY(rig.finish(start));
        QCOMPARE(rig.sfu->callCount(FakeSfuState::Operation::session), 0);
        QCOMPARE(rig.hub.room(), nullptr);
        int views = 0;
        connect(rig.controller.get(), &GroupCallController::viewChanged, [&] { ++views; });
        QVERIFY(rig.run(rig.controller->start()));
        QVERIFY(rig.run(rig.controller->toggleMicrophone()));
        QVERIFY(rig.run(rig.controller->hangup()));
        QCOMPARE(views, 0);
        QCOMPARE(rig.sfu->callCount(FakeSfuState::Operation::leave), 0);
    }
};

QTEST_GUILESS_MAIN(TestGroupCallController)
#include "tst_group_call_controller.moc"
