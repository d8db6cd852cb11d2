// The room-event sync: every "sfuRoom" frame reaches the presence tracker and
// the room of the running call, and each time the socket comes back the room
// reads a fresh snapshot and the tracker checks its calls.
#include "core/ws/ws_router.h"
#include "domain/group_call/group_call_hub.h"
#include "domain/group_call/group_call_presence_tracker.h"
#include "domain/group_call/group_call_sync_service.h"
#include "log_capture.h"
#include "sfu_room_rig.h"

#include <QJsonDocument>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

struct SyncRig : SfuRoomRig {
    QStringList checked;
    std::unique_ptr<GroupCallPresenceTracker> tracker;
    GroupCallHub hub;
    WsRouter router;
    std::function<void(WsStatus)> status;
    std::unique_ptr<GroupCallSyncService> sync;

    static QCoro::Task<std::optional<bool>> check(QStringList* checked, QString roomId)
    {
        checked->append(roomId);
        co_return true;
    }

    bool startJoined()
    {
        if (!start() || !joined())
            return false;
        tracker = std::make_unique<GroupCallPresenceTracker>(
            [this](QString roomId, QStringList) { return check(&checked, std::move(roomId)); },
            prefs.scheduler);
        hub.setRoom(room.get());
        GroupCallSyncService::Parts parts;
        parts.router = [this]() -> WsRouter& { return router; };
        parts.followStatus = [this](QObject*, std::function<void(WsStatus)> listener) {
            status = std::move(listener);
            // The stream opens with the current status.
            status(WsStatus::idle);
        };
        parts.hub = &hub;
        parts.presence = tracker.get();
        sync = std::make_unique<GroupCallSyncService>(std::move(parts));
        sync->start();
        settle();
        return true;
    }

    void deliver(const QJsonObject& data)
    {
        WsEvent event;
        event.type = "sfuRoom";
        event.data = data;
        event.object = {{"type", "sfuRoom"}, {"data", data}};
        TaskProbe<> probe(router.dispatch(event));
        finish(probe);
    }

    [[nodiscard]] int snapshots() const { return api->count("room"); }
};

} // namespace

class TestGroupCallSync : public QObject {
    Q_OBJECT

private slots:
    // Only a change into connected counts; the stream's first status counts
    // as a change from idle.
    void reconnects_data()
    {
        QTest::addColumn<QList<WsStatus>>("statuses");
        QTest::addColumn<int>("refreshes");

        using S = WsStatus;
        QTest::newRow("idle, connecting, connected, reconnecting, connected")
            << QList<S>{S::connecting, S::connected, S::reconnecting, S::connected} << 2;
        QTest::newRow("connected twice in a row") << QList<S>{S::connected, S::connected} << 1;
        QTest::newRow("never connected") << QList<S>{S::connecting, S::closed, S::idle} << 0;
    }

    void reconnects()
    {
        QFETCH(QList<WsStatus>, statuses);
        QFETCH(int, refreshes);
        SyncRig rig;
        QVERIFY(rig.startJoined());
        rig.tracker->onRoomEvent({{"room_id", "7"}, {"live", true}}, {});
        const int snapshots = rig.snapshots();
        for (WsStatus status : std::as_const(statuses)) {
            rig.status(status);
            rig.settle();
        }
        QCOMPARE(rig.snapshots() - snapshots, refreshes);
        QCOMPARE(int(rig.checked.size()), refreshes);
    }

    void aSocketAlreadyUpCounts()
    {
        SyncRig rig;
        QVERIFY(rig.start() && rig.joined());
        GroupCallHub hub;
        hub.setRoom(rig.room.get());
        WsRouter router;
        GroupCallSyncService::Parts parts;
        parts.router = [&router]() -> WsRouter& { return router; };
        parts.followStatus = [](QObject*, std::function<void(WsStatus)> listener) {
            listener(WsStatus::connected);
        };
        parts.hub = &hub;
        GroupCallSyncService sync(std::move(parts));
        const int snapshots = rig.snapshots();
        sync.start();
        sync.start();
        rig.settle();
        QCOMPARE(rig.snapshots(), snapshots + 1);
        QVERIFY(router.hasHandler("sfuRoom"));
    }

    // A frame of another room changes presence only; a frame of the running
    // call's room refreshes that room (unless it saw that epoch) and leaves
    // presence alone; a frame without a room id is logged and dropped.
    void frames()
    {
        SyncRig rig;
        QVERIFY(rig.startJoined());
        const qint64 epoch = rig.room->view().epoch;
        int snapshots = rig.snapshots();

        rig.deliver({{"room_id", 8}, {"live", true}, {"call_id", "c8"}, {"epoch", 99}});
        QVERIFY(rig.tracker->liveIn("group-8"));
        QCOMPARE(rig.snapshots(), snapshots);

        rig.deliver({{"room_id", "g1"}, {"live", true}, {"epoch", QString::number(epoch + 5)}});
        QCOMPARE(rig.tracker->liveIn("group-g1"), std::nullopt);
        QCOMPARE(rig.snapshots(), ++snapshots);

        rig.deliver({{"room_id", "g1"}, {"live", true}, {"epoch", rig.room->view().epoch}});
        QCOMPARE(rig.snapshots(), snapshots);

        LogCapture logs;
        rig.deliver({{"live", true}, {"epoch", 200}});
        rig.deliver({{"room_id", ""}, {"live", false}});
        QCOMPARE(logs.linesContaining("[群通话] sfuRoom 事件没有 room_id：").size(), 2);
        QVERIFY(logs.linesContaining(R"({"data":{"epoch":200,"live":true},"type":"sfuRoom"})")
                    .size() == 1);
        QCOMPARE(rig.snapshots(), snapshots);
        QCOMPARE(rig.tracker->liveCalls().size(), 1);

        // Once the call is over the room's frames are presence again.
        rig.hub.release(rig.room.get());
        rig.deliver({{"room_id", "g1"}, {"live", true}});
        QVERIFY(rig.tracker->liveIn("group-g1"));
    }
};

QTEST_GUILESS_MAIN(TestGroupCallSync)
#include "tst_group_call_sync.moc"
