/*
 * Pins the value types and bookkeeping behind group calls without a network or a real clock:
 * copies of a room view, the pairing of subscribe answers with requests, the retry timing of
 * unanswered tracks, and the diagnostics text. The table-driven tests keep their rows short by
 * writing answers and tracks as small strings, which helpers turn into real values before the code
 * under test runs. Time is either a plain millisecond argument or a fake clock moved by hand, so
 * waits of minutes are checked at once and to the exact second.
 */
#include "domain/group_call/sfu_room_diagnostics.h"
#include "domain/group_call/sfu_room_view.h"
#include "domain/group_call/sfu_subscribe_pairing.h"
#include "domain/group_call/sfu_trace.h"
#include "domain/group_call/sfu_track_refusals.h"
#include "fake_scheduler.h"

#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// "mic:0" (a result with a mid), "mic:" (without), "screen::rejected" (refused).
QList<SfuTrackResult> resultsOf(const QStringList& items)
{
    // QString::section returns an empty string for a part that isn't there, so one parser serves
    // all three forms: "screen::rejected" splits into name "screen", empty mid and error
    // "rejected".
    QList<SfuTrackResult> results;
    for (const QString& item : items) {
        SfuTrackResult result;
        result.trackName = item.section(u':', 0, 0);
        const QString mid = item.section(u':', 1, 1);
        // The mid stays unset instead of becoming an empty string, so "mic:" stands for an answer
        // that carries no mid at all.
        if (!mid.isEmpty())
            result.mid = mid;
        result.errorCode = item.section(u':', 2, 2);
        results << result;
    }
    return results;
}

// Per requested track: its mid, "!<code>" for a refusal, "-" for no result.
QStringList pairedOf(const SfuSubscribePairing& pairing)
{
    // The order of the checks matters: a missing result must be caught before it is dereferenced,
    // and a refusal before the mid is read, or a refused track would show as "none" and lose its
    // code.
    QStringList paired;
    for (const auto& result : pairing.results) {
        if (!result)
            paired << "-";
        else if (result->failed())
            paired << "!" + result->errorCode;
        else
            paired << result->mid.value_or("none");
    }
    return paired;
}

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data first fills the
// table for the slot of the same name. The QFETCH names and types must match the addColumn calls
// exactly. Each test builds its own objects, so none depends on what another left behind.
class TestSfuRoomValues : public QObject {
    Q_OBJECT

private slots:
    void copyWithKeepsWhatIsNotGiven()
    {
        SfuRoomView view;
        view.phase = SfuRoomPhase::joined;
        view.roomId = "r1";
        view.participants = {SfuParticipant{"A", true, false, true}};
        view.epoch = 4;
        view.screenSharing = true;
        view.activeSpeaker = "B";
        view.error = "boom";

        // An empty set of changes must give back an equal view; the seven fields set above are
        // compared one by one, so a field that copyWith forgets shows up here.
        const SfuRoomView same = view.copyWith({});
        QCOMPARE(same.phase, SfuRoomPhase::joined);
        QCOMPARE(same.roomId, QString("r1"));
        QCOMPARE(same.participants, view.participants);
        QCOMPARE(same.epoch, 4);
        QVERIFY(same.screenSharing);
        QCOMPARE(same.activeSpeaker, std::optional<QString>("B"));
        QCOMPARE(same.error, QString("boom"));

        // The error is given as an empty string, which counts as given and overwrites "boom",
        // unlike leaving it out. Designated initialisers must follow the order in which the fields
        // are declared.
        const SfuRoomView changed =
            view.copyWith({.phase = SfuRoomPhase::failed, .epoch = 9, .error = QString()});
        QCOMPARE(changed.phase, SfuRoomPhase::failed);
        QCOMPARE(changed.epoch, 9);
        QCOMPARE(changed.error, QString());
        QCOMPARE(changed.activeSpeaker, std::optional<QString>("B"));
    }

    // The speaker is the one field where an explicit none clears.
    void copyWithActiveSpeaker()
    {
        SfuRoomView view;
        view.activeSpeaker = "B";
        // Both spellings of none must clear. With a plain optional inside an optional, a bare
        // nullopt would empty the outer one and read as "not given", keeping "B"; the field's type
        // has to tell the two apart.
        QCOMPARE(view.copyWith({.activeSpeaker = std::nullopt}).activeSpeaker, std::nullopt);
        QCOMPARE(view.copyWith({.activeSpeaker = std::optional<QString>()}).activeSpeaker,
                 std::nullopt);
        QCOMPARE(view.copyWith({.activeSpeaker = QString("C")}).activeSpeaker,
                 std::optional<QString>("C"));
        QCOMPARE(view.copyWith({.phase = SfuRoomPhase::joined}).activeSpeaker,
                 std::optional<QString>("B"));
    }

    void phaseTexts()
    {
        QCOMPARE(sfuRoomPhaseText(SfuRoomPhase::rebuilding), QString("SfuRoomPhase.rebuilding"));
        QCOMPARE(sfuRoomPhaseName(SfuRoomPhase::idle), QString("idle"));
    }

    void pairing_data()
    {
        // "stray" lists mids that were answered but matched to no request, in the order of the
        // results. "byPosition" is true only where the names of both lists agree place by place.
        QTest::addColumn<QStringList>("requested");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QStringList>("paired");
        QTest::addColumn<bool>("byPosition");
        QTest::addColumn<QStringList>("stray");

        // The name alone can't tell these two apart; only the position gives the first publisher
        // mid 0 and the second mid 1.
        QTest::newRow("two publishers' mic, in order")
            << QStringList{"mic", "mic"} << QStringList{"mic:0", "mic:1"} << QStringList{"0", "1"}
            << true << QStringList{};
        QTest::newRow("names line up")
            << QStringList{"mic", "screen", "mic"} << QStringList{"mic:0", "screen:1", "mic:2"}
            << QStringList{"0", "1", "2"} << true << QStringList{};
        // A refusal still carries its track name, so it fills its place and the pairing by
        // position holds.
        QTest::newRow("a refusal in its place")
            << QStringList{"mic", "screen"} << QStringList{"mic:0", "screen::rejected"}
            << QStringList{"0", "!rejected"} << true << QStringList{};
        QTest::newRow("other order, names requested once: by name")
            << QStringList{"mic", "screen"} << QStringList{"screen:1", "mic:0"}
            << QStringList{"0", "1"} << false << QStringList{};
        // The lists differ at the second place, so names decide: "screen" was asked for once and
        // gets mid 1, while mids 2 and 0 could belong to either "mic" and end up stray.
        QTest::newRow("other order, a name for two publishers: nobody can tell")
            << QStringList{"mic", "screen", "mic"} << QStringList{"mic:2", "mic:0", "screen:1"}
            << QStringList{"-", "1", "-"} << false << QStringList{"2", "0"};
        // One answer for two equal names might belong to either, so neither request gets it and
        // mid 0 is stray.
        QTest::newRow("fewer results than asked")
            << QStringList{"mic", "mic"} << QStringList{"mic:0"} << QStringList{"-", "-"} << false
            << QStringList{"0"};
        // Two results for one request rule out pairing by position; by name, mid 4 wins and the
        // replaced mid 3 is reported as stray.
        QTest::newRow("a later result of a name replaces the earlier")
            << QStringList{"screen"} << QStringList{"screen:3", "screen:4"} << QStringList{"4"}
            << false << QStringList{"3"};
        QTest::newRow("no result for a name")
            << QStringList{"mic", "screen"} << QStringList{"screen:1"} << QStringList{"-", "1"}
            << false << QStringList{};
        // Two empty lists agree trivially, hence true for "byPosition".
        QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{} << true
                                 << QStringList{};
    }

    void pairing()
    {
        QFETCH(QStringList, requested);
        QFETCH(QStringList, results);
        QFETCH(QStringList, paired);
        QFETCH(bool, byPosition);
        QFETCH(QStringList, stray);
        const SfuSubscribePairing pairing = pairSubscribeResults(requested, resultsOf(results));
        QCOMPARE(pairedOf(pairing), paired);
        QCOMPARE(pairing.byPosition, byPosition);
        QCOMPARE(pairing.strayMids, stray);
    }

    // Carol's microphone left unanswered alone twice (it waits its step)
    // and her screen asked for alone, both from her session s1; then
    // snapshots list these tracks, in turn ("mic@s1", …). What a snapshot no
    // longer lists is forgotten for good.
    void trackRefusals_data()
    {
        QTest::addColumn<QStringList>("snapshots");
        QTest::addColumn<bool>("micWaits");
        QTest::addColumn<bool>("screenAlone");

        QTest::newRow("listed as before, again and again")
            << QStringList{"mic@s1 screen@s1", "mic@s1 screen@s1"} << true << true;
        QTest::newRow("her microphone unpublished") << QStringList{"screen@s1"} << false << true;
        // The second snapshot lists the microphone under the same id again, yet the first has
        // already dropped its record, so it starts without a wait.
        QTest::newRow("her microphone unpublished, then published anew")
            << QStringList{"screen@s1", "mic@s1 screen@s1"} << false << true;
        QTest::newRow("her screen unpublished") << QStringList{"mic@s1"} << true << false;
        // The session is part of the id, so s2 doesn't match the records made under s1, and the
        // return of s1 doesn't bring them back.
        QTest::newRow("both from a new session")
            << QStringList{"mic@s2 screen@s2", "mic@s1 screen@s1"} << false << false;
        // One snapshot that lists nothing, not an empty list of snapshots: keepOnly still runs
        // once, with an empty set.
        QTest::newRow("she left") << QStringList{""} << false << false;
    }

    void trackRefusals()
    {
        QFETCH(QStringList, snapshots);
        QFETCH(bool, micWaits);
        QFETCH(bool, screenAlone);
        // Turns "mic@s1" into the id of "carol|mic" in session "s1".
        const auto id = [](const QString& trackAtSession) {
            return SfuTrackRefusals::idOf("carol|" + trackAtSession.section(u'@', 0, 0),
                                          trackAtSession.section(u'@', 1));
        };
        SfuTrackRefusals refusals;
        // The first miss returns a wait of 0, so the track may be asked for again at once; the
        // second starts the first retry step.
        QCOMPARE(refusals.unanswered(id("mic@s1"), 0), qint64(0));
        QCOMPARE(refusals.unanswered(id("mic@s1"), 0), SfuTrackRefusals::retryStepsMs[0]);
        refusals.askAlone(id("screen@s1"));
        for (const QString& snapshot : std::as_const(snapshots)) {
            QSet<QString> listed;
            for (const QString& track : snapshot.split(u' ', Qt::SkipEmptyParts))
                listed.insert(id(track));
            refusals.keepOnly(listed);
        }
        // Time 1 ms lies well inside the first step, so the wait has ended only if the record was
        // forgotten.
        QCOMPARE(refusals.waits(id("mic@s1"), 1), micWaits);
        QCOMPARE(refusals.asksAlone(id("mic@s1")), micWaits);
        QCOMPARE(refusals.asksAlone(id("screen@s1")), screenAlone);
        QVERIFY(!refusals.waits(id("mic@s2"), 1));
        // The screen is asked for alone but has no wait of its own: with the microphone gone there
        // is no next time, even where the screen's record survives.
        QCOMPARE(refusals.nextAskMs(1).has_value(), micWaits);

        // Held at last: nothing of it is left.
        refusals.held(id("mic@s1"));
        QVERIFY(!refusals.waits(id("mic@s1"), 1));
        QVERIFY(!refusals.asksAlone(id("mic@s1")));
        QVERIFY(!refusals.nextAskMs(1));
    }

    // A track whose subscribe never gets an answer, asked for whenever it
    // may be (to the second); a snapshot is read every 5 s, and the room's
    // epoch moves at the given seconds. When it is asked for (seconds):
    // twice at first unless its batch had failed before, then after each
    // step (30 s, 1 min, then every 2 min), or as soon as a snapshot shows
    // the room changed, yet then not again before that step would have
    // ended: never more than a step apart, never more than twice a step.
    void unansweredTrackAsksAgain_data()
    {
        QTest::addColumn<bool>("batchFailedFirst");
        QTest::addColumn<QList<int>>("roomChangesAt");
        QTest::addColumn<QList<int>>("asks");

        QTest::newRow("the room as it was")
            << false << QList<int>{} << QList<int>{0, 0, 30, 90, 210, 330, 450, 570};
        QTest::newRow("its batch failed first")
            << true << QList<int>{} << QList<int>{0, 30, 90, 210, 330, 450, 570};
        // The change at 42 is read at 45 and cuts short the step due to end at 90. The ask at 45
        // starts the next step, 2 minutes, hence 165.
        QTest::newRow("the room changes once")
            << false << QList<int>{42} << QList<int>{0, 0, 30, 45, 165, 285, 405, 525};
        QTest::newRow("the room changes within a step of 2 minutes")
            << false << QList<int>{100} << QList<int>{0, 0, 30, 90, 100, 220, 340, 460, 580};
        // The first snapshot after the ask at 30 comes at 35 and already includes the change at
        // 33. It only sets the epoch to compare with, so the step runs on to 90.
        QTest::newRow("the room changes before the first snapshot after")
            << false << QList<int>{33} << QList<int>{0, 0, 30, 90, 210, 330, 450, 570};
        QList<int> often;
        for (int at = 8; at < 600; at += 10)
            often << at;
        // Each early ask may cut its step short, but not before the end of the step cut before it.
        // The ask at 10 cuts the step ending at 30 and opens one ending at 70; the ask at 30 cuts
        // that and opens one ending at 150; so the next come at 70 and 150.
        QTest::newRow("the room changes every 10 s")
            << false << often
            << QList<int>{0, 0, 10, 30, 70, 150, 190, 270, 310, 390, 430, 510, 550};
    }

    void unansweredTrackAsksAgain()
    {
        QFETCH(bool, batchFailedFirst);
        QFETCH(QList<int>, roomChangesAt);
        QFETCH(QList<int>, asks);
        const QString id = SfuTrackRefusals::idOf("carol|mic", "s1");
        SfuTrackRefusals refusals;
        if (batchFailedFirst)
            refusals.askAlone(id);
        QList<int> asked;
        qint64 epoch = 1;
        // Within a second the order is fixed: the room changes, then a snapshot may read the
        // epoch, then the track is asked for. That is why a change at 100 already leads to an ask
        // at 100.
        for (int second = 0; second < 600; ++second) {
            const qint64 nowMs = qint64(second) * 1000;
            epoch += roomChangesAt.count(second);
            if (second % 5 == 0)
                refusals.sawEpoch(epoch);
            // The limit of 3 leaves room for the two asks at second 0 and ends the loop if a wait
            // never starts; the check after it then fails instead of the test hanging.
            for (int ask = 0; ask < 3 && !refusals.waits(id, nowMs); ++ask) {
                asked << second;
                const qint64 waitMs = refusals.unanswered(id, nowMs);
                QVERIFY(waitMs <= SfuTrackRefusals::retryStepsMs.back());
            }
            QVERIFY(refusals.waits(id, nowMs));
            const std::optional<qint64> next = refusals.nextAskMs(nowMs);
            QVERIFY(next && *next > nowMs);
        }
        QCOMPARE(asked, asks);
    }

    void summaryOfARoomWithoutSides()
    {
        FakeClock clock;
        SfuTrace trace(clock);
        SfuRoomDiagnostics d;
        d.roomId = "r1";
        // Only a pointer is handed over, so the trace must outlive the call to summary().
        d.trace = &trace;
        QCOMPARE(d.summary(), QString("群通话诊断\n"
                                      "房间：r1（epoch 0，阶段 idle）\n"
                                      "发布会话：（未建）\n"
                                      "接收会话：（未建）\n"
                                      "我发布：（无）\n"
                                      "订阅：（无）\n"
                                      "说话人：（没人说话）\n"
                                      "发布 0 · 订阅 0 · 重协商 0 · 关闭 0 · 重建 0 · 失败 0 · "
                                      "心跳 0（失败 0）\n"
                                      "时间线：\n"));
    }

    void summaryOfARunningRoom()
    {
        FakeClock clock;
        SfuTrace trace(clock);
        trace.record("进房间（房间 r1）");
        trace.increment(&SfuTraceCounters::publishes);
        // 12,345 ms after the first entry, printed with one decimal as +12.3s.
        clock.setNowMs(clock.nowMs() + 12'345);
        // The flag marks the entry as failed: it adds the mark at the end of its line and is the
        // sole source of the failure count of 1, as no counter is raised for it here. The
        // heartbeat failures stay at 0.
        trace.record("静音态上报失败（下次心跳再试）：x", true);

        SfuRoomDiagnostics d;
        d.roomId = "r1";
        d.phase = SfuRoomPhase::joined;
        d.epoch = 7;
        d.publishSession = "pub-1";
        d.receiveSession = "rcv-1";
        d.published = {"mic → 0", "screen → 1"};
        // An empty mid is written out as not yet received, so the line doesn't end in a bare
        // arrow.
        d.subscriptions = {sfuSubscriptionLine("B|mic", "0", "s1"),
                           sfuSubscriptionLine("B|screen", "", "s1")};
        d.activeSpeaker = "B";
        d.trace = &trace;
        QCOMPARE(
            d.summary(),
            QString(
                "群通话诊断\n"
                "房间：r1（epoch 7，阶段 joined）\n"
                "发布会话：pub-1\n"
                "接收会话：rcv-1\n"
                "我发布：mic → 0、screen → 1\n"
                "订阅：B|mic → 0（发布者会话 s1）、B|screen → （还没收到 mid）（发布者会话 s1）\n"
                "说话人：B\n"
                "发布 1 · 订阅 0 · 重协商 0 · 关闭 0 · 重建 0 · 失败 1 · 心跳 0（失败 0）\n"
                "时间线：\n"
                "  +0.0s 进房间（房间 r1）\n"
                "  +12.3s 静音态上报失败（下次心跳再试）：x  ← 失败\n"));
    }
};

// Runs without a GUI application. The .moc include is needed because the Q_OBJECT class is defined
// in a .cpp file.
QTEST_GUILESS_MAIN(TestSfuRoomValues)
#include "tst_sfu_room_values.moc"
