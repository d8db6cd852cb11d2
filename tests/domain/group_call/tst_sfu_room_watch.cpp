// The room's active speaker and stalled-screen watch, read from the receive
// connection's statistics on fake time.

#include "domain/group_call/sfu_room.h"
#include "log_capture.h"
#include "sfu_room_rig.h"

#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

using Levels = QHash<QString, double>;

namespace {

// The hold and the stall are lengths of time: the wall clock set an hour
// either way between two passes changes neither.
void addWallClockSteps()
{
    QTest::addColumn<qint64>("wallSetByMs");
    QTest::newRow("wall clock left alone") << qint64(0);
    QTest::newRow("wall clock set an hour forward") << qint64(3'600'000);
    QTest::newRow("wall clock set an hour back") << qint64(-3'600'000);
}

} // namespace

class TestSfuRoomWatch : public QObject {
    Q_OBJECT

private slots:
    // bob publishes "mic" (mid 0) and "screen-audio" (mid 1), carol "mic"
    // (mid 2). Each row: the levels of one pass and the speaker after it.
    void activeSpeaker_data()
    {
        QTest::addColumn<Levels>("levels");
        QTest::addColumn<QString>("speaker");
        QTest::newRow("a user counts with the later of its tracks")
            << Levels{{"0", 0.4}, {"1", 0.01}, {"2", 0.03}} << "carol";
        QTest::newRow("loudest") << Levels{{"0", 0.5}, {"1", 0.6}, {"2", 0.1}} << "bob";
        QTest::newRow("nobody loud enough") << Levels{{"0", 0.01}, {"2", 0.019}} << "-";
        QTest::newRow("a mid nobody holds is skipped") << Levels{{"9", 1.0}} << "-";
    }

    void activeSpeaker()
    {
        QFETCH(Levels, levels);
        QFETCH(QString, speaker);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        const QString bob = rig.addPublisher("bob", {"mic", "screen-audio"});
        const QString carol = rig.addPublisher("carol", {"mic"});
        QVERIFY(rig.joined());
        rig.connections->at(1)->levels = levels;
        rig.advance(SfuRoom::audioLevelPollMs);
        const QString expected = speaker == "bob" ? bob : speaker == "carol" ? carol : QString();
        QCOMPARE(rig.room->view().activeSpeaker.value_or(QString()), expected);
    }

    // Held for 1200 ms after the last loud pass, then cleared; a view only
    // when the speaker changes.
    void speakerHoldAndClear_data() { addWallClockSteps(); }
    void speakerHoldAndClear()
    {
        QFETCH(qint64, wallSetByMs);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        const QString bob = rig.addPublisher("bob", {"mic"});
        QVERIFY(rig.joined());
        auto* receive = rig.connections->at(1);
        receive->levels = {{"0", 0.3}};
        rig.advance(SfuRoom::audioLevelPollMs);
        QCOMPARE(rig.room->view().activeSpeaker, std::optional<QString>(bob));
        const int views = rig.views.size();

        receive->levels = {{"0", 0.3}};
        rig.advance(SfuRoom::audioLevelPollMs);
        rig.prefs.clock.setWallMs(rig.prefs.clock.nowMs() + wallSetByMs);
        receive->levels = {};
        rig.advance(SfuRoom::audioLevelPollMs); // 700 ms after last heard
        QCOMPARE(rig.room->view().activeSpeaker, std::optional<QString>(bob));
        QCOMPARE(rig.views.size(), views);
        rig.advance(SfuRoom::audioLevelPollMs); // 1400 ms
        QCOMPARE(rig.room->view().activeSpeaker, std::nullopt);
        QCOMPARE(rig.views.size(), views + 1);

        LogCapture logs;
        receive->failing.insert("audioLevels", "统计读不到");
        rig.advance(SfuRoom::audioLevelPollMs);
        QCOMPARE(logs.linesContaining("读音频能量失败（忽略）：统计读不到").size(), 1);
        QCOMPARE(rig.views.size(), views + 1);
    }

    // A frozen screen is dropped after 8 s without progress (at the first
    // 2 s pass from then), dropped again while it stays frozen, and handed
    // back once its frames move.
    void stalledScreen_data() { addWallClockSteps(); }
    void stalledScreen()
    {
        QFETCH(qint64, wallSetByMs);
        SfuRoomRig rig;
        QVERIFY(rig.start());
        const QString bob = rig.addPublisher("bob", {"screen"});
        QVERIFY(rig.joined());
        auto* receive = rig.connections->at(1);
        receive->deliverTrack("0", "video");
        QCOMPARE(rig.incoming.size(), 1);
        receive->counters = {{"0", 500}};

        // Passes at 2, 4, 6, 8 s: first seen at 2 s.
        rig.advance(3'000);
        rig.prefs.clock.setWallMs(rig.prefs.clock.nowMs() + wallSetByMs);
        rig.advance(6'950);
        QVERIFY(rig.dropped.isEmpty());
        rig.advance(50);
        QCOMPARE(rig.dropped.size(), 1);
        QCOMPARE(rig.dropped.first().userId, bob);
        QCOMPARE(rig.dropped.first().trackName, QString("screen"));
        QCOMPARE(
            rig.traceContaining("共享屏卡死"),
            QStringList{"共享屏卡死：" + bob + " 的 screen 连续 8 秒没有新帧 → 把画面放下来 ✗"});

        // Timed afresh from the pass after the drop: 12 s, dropped at 20 s.
        rig.advance(10'000);
        QCOMPARE(rig.dropped.size(), 2);

        receive->counters = {{"0", 501}};
        rig.advance(2'000);
        QCOMPARE(rig.incoming.size(), 2);
        QCOMPARE(rig.incoming.last().userId, bob);
        QCOMPARE(rig.traceContaining("又出帧了"),
                 QStringList{"共享屏又出帧了：" + bob + "/screen → 画面接回来"});
        rig.advance(6'000);
        QCOMPARE(rig.dropped.size(), 2);
    }

    // The watch runs only while a screen is subscribed.
    void closingTheLastScreenStopsTheWatch()
    {
        SfuRoomRig rig;
        QVERIFY(rig.start());
        const QString bob = rig.addPublisher("bob", {"screen"});
        QVERIFY(rig.joined());
        auto* receive = rig.connections->at(1);
        receive->deliverTrack("0", "video");
        receive->counters = {{"0", 500}};
        rig.advance(10'000);
        QCOMPARE(rig.dropped.size(), 1);

        rig.sfu->forgetSession(rig.sessionOf(bob));
        TaskProbe<> refresh(rig.room->refreshRoomState());
        QVERIFY(rig.finish(refresh));
        QVERIFY(rig.subscriptions().isEmpty());
        const int reads = rig.connections->callsOf("inboundVideoCounters").size();
        rig.advance(20'000);
        QCOMPARE(rig.connections->callsOf("inboundVideoCounters").size(), reads);
        QCOMPARE(rig.dropped.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSfuRoomWatch)
#include "tst_sfu_room_watch.moc"
