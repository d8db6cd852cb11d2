// The live group calls of the user's groups: the "sfuRoom" frames that make
// and end them, the invitation they offer, the 45 s check against the SFU,
// and the sync service that feeds both the tracker and the running room.
#include "core/ws/ws_router.h"
#include "domain/group_call/group_call_hub.h"
#include "domain/group_call/group_call_presence_tracker.h"
#include "domain/group_call/group_call_sync_service.h"
#include "domain/group_call/group_call_view.h"
#include "fake_scheduler.h"
#include "gate.h"
#include "log_capture.h"
#include "sfu_room_rig.h"
#include "task_probe.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace tessaro;
using namespace tessaro::test;

namespace {

QJsonObject frame(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// "conversation|room|call|name|starter|started or -|members or ?"
QString summary(const GroupCallLive& live)
{
    return QStringList{live.conversationId,
                       live.roomId,
                       live.callId,
                       live.name,
                       live.starter,
                       live.started ? QStringLiteral("started") : QStringLiteral("-"),
                       live.members ? QString::number(*live.members) : QStringLiteral("?")}
        .join(u'|');
}

QStringList summaries(const GroupCallPresenceTracker& tracker)
{
    QStringList lines;
    for (const GroupCallLive& live : tracker.liveCalls())
        lines << summary(live);
    return lines;
}

// The SFU's answers to "does this room have members": true unless a test
// says otherwise; a gate holds every check until the test opens it.
struct RoomChecks {
    QStringList asked;
    QHash<QString, std::optional<bool>> answers;
    Gate* gate = nullptr;
    bool throws = false;

    static QCoro::Task<std::optional<bool>> ask(RoomChecks* self, QString roomId)
    {
        self->asked << roomId;
        if (self->gate)
            co_await self->gate->wait();
        if (self->throws)
            throw std::runtime_error("the check broke");
        co_return self->answers.value(roomId, true);
    }

    GroupCallPresenceTracker::RoomCheck check()
    {
        return [this](QString roomId, QStringList) { return ask(this, std::move(roomId)); };
    }
};

struct TrackerRig {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    RoomChecks rooms;
    GroupCallPresenceTracker tracker{rooms.check(), scheduler};
    QSignalSpy changes{&tracker, &GroupCallPresenceTracker::changed};

    void live(const QString& roomId, const QString& callId, bool started = false)
    {
        tracker.onRoomEvent({{"room_id", roomId}, {"live", true}, {"call_id", callId},
                             {"started", started}},
                            {});
    }
    // Runs the 45 s check once and lets it finish.
    void verifyOnce()
    {
        scheduler.advance(GroupCallPresenceTracker::verifyIntervalMs);
    }
};

} // namespace

class TestGroupCallPresence : public QObject {
    Q_OBJECT

private slots:
    void idConversions_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("conversationOfRoom");
        QTest::addColumn<QString>("roomOfConversation");
        QTest::addColumn<QString>("callRoomId");

        QTest::newRow("a room id") << "123"
                                   << "group-123"
                                   << "123"
                                   << "123";
        QTest::newRow("a conversation id") << "group-123"
                                           << "group-123"
                                           << "123"
                                           << "123";
        QTest::newRow("group- elsewhere") << "x-group-1"
                                          << "group-x-group-1"
                                          << "x-group-1"
                                          << "x-group-1";
        // The controller's room id takes the id as it is; the converters of
        // the frames trim first.
        QTest::newRow("blanks around") << " group-7 "
                                       << "group-7"
                                       << "7"
                                       << " group-7 ";
        QTest::newRow("empty") << ""
                               << ""
                               << ""
                               << "";
        QTest::newRow("blank") << "  "
                               << ""
                               << ""
                               << "  ";
    }

    void idConversions()
    {
        QFETCH(QString, id);
        QTEST(groupConversationIdOfRoom(id), "conversationOfRoom");
        QTEST(groupRoomIdOfConversation(id), "roomOfConversation");
        QTEST(groupCallRoomId(id), "callRoomId");
    }

    void liveValue()
    {
        GroupCallLive live{"group-5", "5", "", "Team", "Ann", true, 2};
        QCOMPARE(live.inviteKey(), QString("group-5"));
        QCOMPARE(live.toString(), QString("GroupCallLive(group-5, call=, live=5, 刚开 Team)"));
        live.callId = "c1";
        live.started = false;
        live.name.clear();
        QCOMPARE(live.inviteKey(), QString("c1"));
        QCOMPARE(live.toString(), QString("GroupCallLive(group-5, call=c1, live=5)"));
        GroupCallLive other = live;
        QCOMPARE(qHash(other), qHash(live));
        other.members.reset();
        QVERIFY(other != live);
    }

    // Frames in order, the room of the call the user is in, then the live
    // calls held and how many times the tracker told its listeners.
    void frames_data()
    {
        QTest::addColumn<QList<QJsonObject>>("frames");
        QTest::addColumn<QString>("currentRoom");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("changes");

        const auto row = [](const char* name, QList<QJsonObject> frames, const char* current,
                            QStringList expected, int changes) {
            QTest::newRow(name) << frames << QString(current) << expected << changes;
        };
        row("a room id gets the group prefix",
            {frame(R"({"room_id":" 5 ","live":true,"call_id":" c1 ","name":" Team ","starter":"Ann","members":2})")},
            "", {"group-5|5|c1|Team|Ann|-|2"}, 1);
        row("a number as the room id", {frame(R"({"room_id":5,"live":1})")}, "",
            {"group-5|5||||-|?"}, 1);
        row("a prefixed room id is not prefixed twice",
            {frame(R"({"room_id":"group-5","live":"TRUE"})")}, "", {"group-5|group-5||||-|?"}, 1);
        row("live as the text 0 ends the call",
            {frame(R"({"room_id":"5","live":true})"), frame(R"({"room_id":"5","live":" 0 "})")},
            "", {}, 2);
        row("an unreadable live changes nothing",
            {frame(R"({"room_id":"5","live":true,"call_id":"c1"})"),
             frame(R"({"room_id":"5","live":"yes","call_id":"c2"})"),
             frame(R"({"room_id":"5","live":null})"), frame(R"({"room_id":"5","live":[true]})"),
             frame(R"({"room_id":"5"})")},
            "", {"group-5|5|c1|||-|?"}, 1);
        row("no room id", {frame(R"({"live":true})"), frame(R"({"room_id":"  ","live":true})")},
            "", {}, 0);
        row("the end of a call nobody knew", {frame(R"({"room_id":"5","live":false})")}, "", {},
            0);
        row("the room of the user's own call",
            {frame(R"({"room_id":"5","live":true})"), frame(R"({"room_id":"group-5","live":true})")},
            "5", {}, 0);
        row("the user's call seen from its conversation id",
            {frame(R"({"room_id":"5","live":true})")}, "group-5", {}, 0);
        row("a started call stays started for its later frames",
            {frame(R"({"room_id":"5","live":true,"call_id":"c1","started":"1","name":"Team","starter":"Ann"})"),
             frame(R"({"room_id":"5","live":true,"call_id":"c1","name":"","members":3})")},
            "", {"group-5|5|c1|Team|Ann|started|3"}, 2);
        row("a new call in the room is not started without saying so",
            {frame(R"({"room_id":"5","live":true,"call_id":"c1","started":true,"members":3})"),
             frame(R"({"room_id":"5","live":true,"call_id":"c2","name":"Team 2"})")},
            "", {"group-5|5|c2|Team 2||-|?"}, 2);
        row("no count keeps the same call's",
            {frame(R"({"room_id":"5","live":true,"call_id":"c1","members":4})"),
             frame(R"({"room_id":"5","live":true,"call_id":"c1"})")},
            "", {"group-5|5|c1|||-|4"}, 2);
        row("zero members is a count",
            {frame(R"({"room_id":"5","live":true,"call_id":"c1","members":4})"),
             frame(R"({"room_id":"5","live":true,"call_id":"c1","members":0})")},
            "", {"group-5|5|c1|||-|0"}, 2);
        row("a count as text", {frame(R"({"room_id":"5","live":true,"members":" 7 "})")}, "",
            {"group-5|5||||-|7"}, 1);
        row("a negative count keeps the same call's",
            {frame(R"({"room_id":"5","live":true,"call_id":"c1","members":2})"),
             frame(R"({"room_id":"5","live":true,"call_id":"c1","members":-3})")},
            "", {"group-5|5|c1|||-|2"}, 2);
        row("a count past 64 bits is none",
            {frame(R"({"room_id":"5","live":true,"members":1e30})"),
             frame(R"({"room_id":"6","live":true,"members":"99999999999999999999"})")},
            "", {"group-5|5||||-|?", "group-6|6||||-|?"}, 2);
        row("a huge count that fits is kept",
            {frame(R"({"room_id":"5","live":true,"members":5000000000})")}, "",
            {"group-5|5||||-|5000000000"}, 1);
        row("a replaced call keeps its place",
            {frame(R"({"room_id":"5","live":true})"), frame(R"({"room_id":"6","live":true})"),
             frame(R"({"room_id":"5","live":true,"call_id":"c9"})")},
            "", {"group-5|5|c9|||-|?", "group-6|6||||-|?"}, 3);
    }

    void frames()
    {
        QFETCH(QList<QJsonObject>, frames);
        QFETCH(QString, currentRoom);
        TrackerRig rig;
        for (const QJsonObject& data : std::as_const(frames))
            rig.tracker.onRoomEvent(data, currentRoom);
        QTEST(summaries(rig.tracker), "expected");
        QTEST(int(rig.changes.size()), "changes");
        // The check runs exactly while a call is held.
        QCOMPARE(rig.tracker.verifying(), !rig.tracker.liveCalls().isEmpty());
    }

    // The newest started call whose invitation was not dismissed; a dismissed
    // call stays live, joining one removes it, and a new call in a dismissed
    // call's group is offered again.
    void invitations()
    {
        TrackerRig rig;
        QCOMPARE(rig.tracker.pendingInvite(), std::nullopt);
        rig.live("1", "c1", true);
        rig.live("2", "c2", true);
        rig.live("3", "c3", false);
        QCOMPARE(rig.tracker.pendingInvite()->callId, QString("c2"));

        const int before = rig.changes.size();
        rig.tracker.dismiss(*rig.tracker.pendingInvite());
        QCOMPARE(rig.changes.size(), before + 1);
        rig.tracker.dismiss(*rig.tracker.liveIn("group-2"));
        QCOMPARE(rig.changes.size(), before + 1);
        QVERIFY(rig.tracker.liveIn("group-2"));
        QCOMPARE(rig.tracker.pendingInvite()->callId, QString("c1"));

        // A replaced call keeps its place: group-1 is still the older one.
        rig.live("1", "c1", false);
        QCOMPARE(rig.tracker.pendingInvite()->callId, QString("c1"));

        rig.tracker.onJoinedRoom("group-1");
        QCOMPARE(rig.tracker.liveIn("group-1"), std::nullopt);
        QCOMPARE(rig.tracker.pendingInvite(), std::nullopt);
        // A frame after the join brings the same call back, not its invitation.
        rig.live("1", "c1", true);
        QCOMPARE(rig.tracker.pendingInvite(), std::nullopt);
        rig.live("2", "c4", true);
        QCOMPARE(rig.tracker.pendingInvite()->callId, QString("c4"));
    }

    // Every 45 s while a call is held, each room one after another: an
    // empty room ends its call, a failed or broken check keeps it.
    void verification()
    {
        TrackerRig rig;
        rig.live("1", "c1");
        rig.live("2", "c2");
        rig.live("3", "c3");
        rig.rooms.answers.insert("1", false);
        rig.rooms.answers.insert("2", std::nullopt);
        rig.scheduler.advance(GroupCallPresenceTracker::verifyIntervalMs - 1);
        QVERIFY(rig.rooms.asked.isEmpty());
        rig.scheduler.advance(1);
        QCOMPARE(rig.rooms.asked, QStringList({"1", "2", "3"}));
        QCOMPARE(summaries(rig.tracker), QStringList({"group-2|2|c2|||-|?", "group-3|3|c3|||-|?"}));

        LogCapture logs;
        rig.rooms.throws = true;
        rig.verifyOnce();
        QCOMPARE(logs.linesContaining("[群通话] 回查房间失败（保持原状）：the check broke").size(), 2);
        QCOMPARE(rig.tracker.liveCalls().size(), 2);

        rig.rooms.throws = false;
        rig.rooms.answers.insert("2", false);
        rig.rooms.answers.insert("3", false);
        const int before = rig.changes.size();
        rig.verifyOnce();
        QVERIFY(rig.tracker.liveCalls().isEmpty());
        QCOMPARE(rig.changes.size(), before + 2);
        // The last call gone, the check stops.
        QVERIFY(!rig.tracker.verifying());
        QCOMPARE(rig.scheduler.pending(), std::size_t(0));
    }

    // An empty room says nothing about a newer call of that group announced
    // while the check was on its way: only the call it checked goes.
    void aNewerCallSurvivesTheCheckOfTheOldOne()
    {
        TrackerRig rig;
        Gate gate;
        rig.rooms.gate = &gate;
        rig.rooms.answers.insert("5", false);
        rig.live("5", "old");
        TaskProbe<> verify(rig.tracker.verify());
        QCOMPARE(rig.rooms.asked, QStringList{"5"});
        rig.live("5", "new", true);
        gate.release();
        QVERIFY(verify.succeeded());
        QCOMPARE(summaries(rig.tracker), QStringList{"group-5|5|new|||started|?"});
        QCOMPARE(rig.tracker.pendingInvite()->callId, QString("new"));

        // The same call, checked again, goes.
        TaskProbe<> again(rig.tracker.verify());
        QVERIFY(again.succeeded());
        QVERIFY(rig.tracker.liveCalls().isEmpty());
    }

    // The user's own call ended: the SFU is asked whether the others talk
    // on, and only such a room is live again, as a running call (no
    // invitation). A frame, a join or a reset while the answer is on its
    // way wins over the answer.
    void leavingARoomAsksWhetherTheOthersTalkOn_data()
    {
        QTest::addColumn<std::optional<bool>>("othersThere");
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QStringList>("live");
        const QStringList running{"group-7|7||||-|?"};
        QTest::newRow("the others talk on") << std::optional<bool>(true) << "" << running;
        QTest::newRow("nobody is left") << std::optional<bool>(false) << "" << QStringList();
        QTest::newRow("the SFU cannot tell") << std::optional<bool>() << "" << QStringList();
        QTest::newRow("the call ended meanwhile") << std::optional<bool>(true) << "ended" << QStringList();
        QTest::newRow("joined again meanwhile") << std::optional<bool>(true) << "joined" << QStringList();
        QTest::newRow("signed out meanwhile") << std::optional<bool>(true) << "reset" << QStringList();
    }
    void leavingARoomAsksWhetherTheOthersTalkOn()
    {
        QFETCH(std::optional<bool>, othersThere);
        QFETCH(QString, meanwhile);
        QFETCH(QStringList, live);
        TrackerRig rig;
        Gate gate;
        rig.rooms.gate = &gate;
        rig.rooms.answers.insert("7", othersThere);
        rig.live("7", "c7", true);
        rig.tracker.onJoinedRoom("group-7");
        TaskProbe<> left(rig.tracker.onLeftRoom("group-7", rig.tracker.generation()));
        QCOMPARE(rig.rooms.asked, QStringList{"7"});
        if (meanwhile == u"ended")
            rig.tracker.onRoomEvent({{"room_id", "7"}, {"live", false}}, {});
        else if (meanwhile == u"joined")
            rig.tracker.onJoinedRoom("group-7");
        else if (meanwhile == u"reset")
            rig.tracker.reset();
        gate.release();
        QVERIFY(left.succeeded());
        QCOMPARE(summaries(rig.tracker), live);
        QVERIFY(!rig.tracker.pendingInvite());
        QCOMPARE(rig.tracker.verifying(), !live.isEmpty());
    }

    // The session ended while the call's end was on its way: the SFU is not
    // asked under the next one.
    void aCallLeftAfterAResetAsksNothing()
    {
        TrackerRig rig;
        const quint64 before = rig.tracker.generation();
        rig.tracker.reset();
        TaskProbe<> left(rig.tracker.onLeftRoom("group-7", before));
        QVERIFY(left.succeeded());
        QVERIFY(rig.rooms.asked.isEmpty());
        QVERIFY(rig.tracker.liveCalls().isEmpty());
    }

    void resetting()
    {
        TrackerRig rig;
        rig.tracker.reset();
        QCOMPARE(rig.changes.size(), 0);

        rig.live("1", "c1", true);
        rig.tracker.dismiss(*rig.tracker.liveIn("group-1"));
        rig.tracker.onJoinedRoom("group-1");
        const int before = rig.changes.size();
        rig.tracker.reset();
        QCOMPARE(rig.changes.size(), before + 1);
        // The dismissed key went too: the same call may be offered again.
        rig.live("1", "c1", true);
        QCOMPARE(rig.tracker.pendingInvite()->callId, QString("c1"));
        rig.tracker.reset();
        QVERIFY(!rig.tracker.verifying());
        QCOMPARE(rig.scheduler.pending(), std::size_t(0));
    }
};

QTEST_GUILESS_MAIN(TestGroupCallPresence)
#include "tst_group_call_presence.moc"
