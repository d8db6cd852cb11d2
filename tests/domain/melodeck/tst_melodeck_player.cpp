/*
 * Drives the player through short text scripts on a test rig with a fake engine, clock, random
 * source and window ports, then compares what came out. A script step goes through runStep, which
 * calls the player or makes the fakes act, and keeps each task the player returns. What is
 * compared is the rig's text of the final state and the journals of window calls, engine commands,
 * log lines and media session entries. Time and position are separate inputs: "wait" moves the
 * clock, "tick" reports a position, and neither implies the other.
 */
#include "domain/melodeck/melodeck_player.h"
#include "log_capture.h"
#include "melodeck_player_rig.h"
#include "task_probe.h"

#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Builds a lyric from pairs of start time in ms and text, in the order given. With {0, "first
// line"} and {5000, "second line"}, position 4000 belongs to the first line and 6000 to the
// second.
MelodeckLyric timedLyric(const QList<std::pair<qint64, QString>>& lines)
{
    MelodeckLyric lyric;
    for (const auto& [ms, text] : lines)
        lyric.lines << LyricLine{ms, text};
    return lyric;
}

// One step of a script against the player:
//   "queue A,B,C" / "queue A,B,C @2"   playQueue (start index after @)
//   "song B" / "song B in X,A,B"       playSong, alone or inside a queue
//   "next" "previous" "toggle" "pause" "mode" "seek <ms>"
//   "tick <ms>"      the engine reports a position
//   "end"            the engine reaches the end of the source
//   "engine stops"   the engine stops playing by itself
//   "wait <ms>"      time passes
//   "set <ms>"       the wall clock is set by ms; no time passes
//   "hold"           loads wait until "release"
//   "fail A"         A's audio does not load
//   "voice fails"    stopping the voice message fails
//   "draw <n>"       the next random draw
void runStep(MelodeckPlayerRig& rig, const QString& step,
             std::vector<std::unique_ptr<TaskProbe<>>>& probes)
{
    // Missing words come back as empty strings, so one parse serves the short and long forms.
    // "queue A,B,C @2" gives words.value(2) = "@2", mid(1) = "2" and start index 2. Without the @
    // part the text is empty and toInt() gives 0.
    const QStringList words = step.split(QLatin1Char(' '));
    const QString verb = words.value(0);
    const QString arg = words.value(1);
    MelodeckPlayerNotifier& player = *rig.player;
    // The task must outlive this call: after "hold" it is still waiting for its load when the step
    // returns, and only a later "release" lets it go on. The caller's list keeps it alive and lets
    // the test ask at the end whether it failed.
    auto keep = [&](QCoro::Task<> task) {
        probes.push_back(std::make_unique<TaskProbe<>>(std::move(task)));
    };
    // Most branches look at the first word, but "engine stops" and "voice fails" are matched as
    // whole steps. "song" is tested twice: with exactly two words it plays alone, and any longer
    // form takes its queue from the fourth word. An unknown step ends in QFAIL, which marks the
    // test as failed but returns only from this helper, so the caller's loop goes on to the next
    // step.
    if (verb == QLatin1String("queue"))
        keep(player.playQueue(songsNamed(arg), QStringLiteral("Top"),
                              words.value(2).mid(1).toInt()));
    else if (verb == QLatin1String("song") && words.size() == 2)
        keep(player.playSong(songNamed(arg)));
    else if (verb == QLatin1String("song"))
        keep(player.playSong(songNamed(arg), songsNamed(words.value(3)), QStringLiteral("Top")));
    else if (verb == QLatin1String("next"))
        keep(player.next());
    else if (verb == QLatin1String("previous"))
        keep(player.previous());
    else if (verb == QLatin1String("toggle"))
        keep(player.toggle());
    else if (verb == QLatin1String("pause"))
        keep(player.pause());
    else if (verb == QLatin1String("seek"))
        keep(player.seek(arg.toLongLong()));
    else if (verb == QLatin1String("mode"))
        player.cycleMode();
    else if (verb == QLatin1String("tick"))
        rig.engine()->tick(arg.toLongLong());
    else if (verb == QLatin1String("end"))
        rig.engine()->complete();
    else if (step == QLatin1String("engine stops"))
        rig.engine()->setPlayingBySelf(false);
    else if (verb == QLatin1String("wait"))
        rig.wait(arg.toLongLong());
    else if (verb == QLatin1String("set"))
        rig.clock.setWallMs(rig.clock.nowMs() + arg.toLongLong());
    else if (verb == QLatin1String("hold"))
        rig.audio.holdLoads(true);
    else if (verb == QLatin1String("release"))
        rig.engine()->releaseLoad();
    else if (verb == QLatin1String("fail"))
        rig.audio.failSource(songNamed(arg).audioUrl, QStringLiteral("404 Not Found"));
    else if (step == QLatin1String("voice fails"))
        rig.ports->voiceFailure = QStringLiteral("voice player gone");
    else if (verb == QLatin1String("draw"))
        rig.ports->draws << arg.toInt();
    else
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
}

QString url(const QString& name)
{
    return songNamed(name).audioUrl;
}

// The engine journal line expected when the named song is opened from its web address. The
// downloaded song D has its own line in its row, because it is opened from a file instead.
QString load(const QString& name)
{
    return QStringLiteral("0:setSource ") + url(name);
}

} // namespace

// Qt Test pairs a slot such as scripts() with scripts_data(), and runs it once for each row. The
// test bodies build their rig or state afresh, so nothing carries over from one row to the next
// and rows can be added or moved freely.
class TestMelodeckPlayer : public QObject {
    Q_OBJECT

private slots:
    void state_data()
    {
        QTest::addColumn<qint64>("positionMs");
        QTest::addColumn<qint64>("durationMs");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("hasSong");

        // Zero length must give progress 0 and not divide by zero, even when the position is
        // already 5000.
        QTest::newRow("unknown length") << qint64(5000) << qint64(0) << 0 << 0.0 << true;
        QTest::newRow("under a millisecond long") << qint64(0) << qint64(0) << 0 << 0.0 << true;
        QTest::newRow("half way") << qint64(1000) << qint64(2000) << 0 << 0.5 << true;
        // 3000 of 2000 would be 1.5, so progress is capped at 1.0. Index 1 is the last valid one
        // in the two-song queue that state() builds.
        QTest::newRow("past the end is full") << qint64(3000) << qint64(2000) << 1 << 1.0 << true;
        // With two songs in the queue, index 2 is one past the end and -1 means nothing chosen.
        // Both must read as no song, and current() must then be null rather than point outside the
        // list.
        QTest::newRow("index past the queue") << qint64(0) << qint64(10) << 2 << 0.0 << false;
        QTest::newRow("no song") << qint64(0) << qint64(10) << -1 << 0.0 << false;
    }
    void state()
    {
        QFETCH(qint64, positionMs);
        QFETCH(qint64, durationMs);
        QFETCH(int, index);
        QFETCH(double, progress);
        QFETCH(bool, hasSong);

        MelodeckPlayerState s;
        s.queue = songsNamed(QStringLiteral("A,B"));
        s.index = index;
        s.positionMs = positionMs;
        s.durationMs = durationMs;
        QCOMPARE(s.progress(), progress);
        QCOMPARE(s.hasSong(), hasSong);
        QCOMPARE(s.current() != nullptr, hasSong);

        // Equality has to reach into the songs of the queue, not just compare index and position.
        // The copy shares its list with s until the non-const [] detaches it, so the new name
        // lands in the copy alone.
        MelodeckPlayerState other = s;
        QCOMPARE(other, s);
        other.queue[0].name = QStringLiteral("changed");
        QVERIFY(!(other == s));
    }

    // The scripts rely on this order: a player starts in order mode, so one "mode" step gives
    // single, two give shuffle and three give order again.
    void modesCycle()
    {
        QCOMPARE(nextPlayMode(MelodeckPlayMode::order), MelodeckPlayMode::single);
        QCOMPARE(nextPlayMode(MelodeckPlayMode::single), MelodeckPlayMode::shuffle);
        QCOMPARE(nextPlayMode(MelodeckPlayMode::shuffle), MelodeckPlayMode::order);
    }

    // A state text reads song@index, playing or paused, position/length in ms, mode, and the queue
    // in brackets. "B@1 playing 0/200000 order [A,B]" is the second of two songs at its start, and
    // "-@-1" stands for no song. Window calls and engine commands are kept in separate lists, so a
    // row fixes the order within each list but not between them.
    void scripts_data()
    {
        // Rows stream their values in the order of these columns, so a new column needs a value at
        // the same place in every row.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("finalState");
        // What the player asked of its window: voice, reports.
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("engine");
        QTest::addColumn<QStringList>("logs");

        const QString a = load(QStringLiteral("A"));
        const QString b = load(QStringLiteral("B"));
        const QString c = load(QStringLiteral("C"));
        const QString play = QStringLiteral("0:play");
        const QString pause = QStringLiteral("0:pause");
        const QString seek0 = QStringLiteral("0:seek 0");

        // Songs without audio are taken out before anything else happens. With none left, the
        // player returns early, and the missing stopVoice shows that a running voice message is
        // not cut off for nothing.
        QTest::newRow("a queue without audio changes nothing and leaves the voice alone")
            << QStringList{"queue X,Y"} << "-@-1 paused 0/0 order []" << QStringList{}
            << QStringList{} << QStringList{};
        QTest::newRow("a song alone is a queue of one")
            << QStringList{"song A"} << "A@0 playing 0/200000 order [A]"
            << QStringList{"stopVoice", "reportPlay A"} << QStringList{a, play} << QStringList{};
        // The 50 in the report is in seconds and comes from the 50000 ms of "wait", not from the
        // tick. Restarting the only song is a seek and a play, with no second setSource and no
        // second reportPlay.
        QTest::newRow("one song: next restarts it and reports the time listened")
            << QStringList{"song A", "wait 50000", "tick 50000", "next"}
            << "A@0 playing 0/200000 order [A]"
            << QStringList{"stopVoice", "reportPlay A", "reportPlayTime A 50"}
            << QStringList{a, play, seek0, play} << QStringList{};
        // The clock jumps an hour forward or back between two waits of 20 s and 30 s, and the
        // report must still be 50. Measured by the wall clock it would come out as 3650 or -3550,
        // so listening time needs a clock that cannot be set.
        for (const char* const set : {"set 3600000", "set -3600000"}) {
            QTest::addRow("the time listened ignores the wall clock (%s)", set)
                << QStringList{"song A", "wait 20000", set, "wait 30000", "tick 50000", "next"}
                << "A@0 playing 0/200000 order [A]"
                << QStringList{"stopVoice", "reportPlay A", "reportPlayTime A 50"}
                << QStringList{a, play, seek0, play} << QStringList{};
        }
        // At 2900 ms previous goes to the song before, which in a queue of one is the same song,
        // hence the seek and the play. No "wait" took place, so no listening time is reported
        // although the position moved.
        QTest::newRow("one song: previous restarts it")
            << QStringList{"song A", "tick 2900", "previous"} << "A@0 playing 0/200000 order [A]"
            << QStringList{"stopVoice", "reportPlay A"} << QStringList{a, play, seek0, play}
            << QStringList{};
        // The number of "mode" steps doubles as the index into names, so that array must keep the
        // order in which nextPlayMode() cycles.
        for (const int modes : {0, 1, 2}) {
            QStringList steps{"song A"};
            for (int i = 0; i < modes; ++i)
                steps << "mode";
            steps << "tick 200000" << "end";
            const char* const names[] = {"order", "single", "shuffle"};
            QTest::addRow("one song: its end restarts it in %s mode", names[modes])
                << steps
                << QStringLiteral("A@0 playing 0/200000 %1 [A]").arg(QLatin1String(names[modes]))
                << QStringList{"stopVoice", "reportPlay A"} << QStringList{a, play, seek0, play}
                << QStringList{};
        }
        // The index counts the songs that remain. B is third in X,A,B,C but ends at index 1,
        // because X has no audio and is dropped.
        QTest::newRow("a song inside a queue starts there past songs without audio")
            << QStringList{"song B in X,A,B,C"} << "B@1 playing 0/200000 order [A,B,C]"
            << QStringList{"stopVoice", "reportPlay B"} << QStringList{b, play} << QStringList{};
        // Index 2 pointed at X. After X is dropped two songs are left, so the start is limited to
        // the last valid index, 1.
        QTest::newRow("a start past the last song with audio takes the last one")
            << QStringList{"queue A,B,X @2"} << "B@1 playing 0/200000 order [A,B]"
            << QStringList{"stopVoice", "reportPlay B"} << QStringList{b, play} << QStringList{};
        QTest::newRow("a downloaded song plays from its file without an audio link")
            << QStringList{"queue X,D"} << "D@0 playing 0/90000 order [D]"
            << QStringList{"stopVoice", "reportPlay D"}
            << QStringList{"0:setSource " + downloadedFileOfD(), play} << QStringList{};
        // From 3000 ms on, previous only seeks to 0: the song stays the same and goes on playing,
        // so there is no play command. The 3 s listened so far are not reported either, as the
        // song has not been left.
        QTest::newRow("previous at 3.0 s goes back to the start of the song")
            << QStringList{"queue A,B,C @1", "wait 3000", "tick 3000", "previous"}
            << "B@1 playing 0/200000 order [A,B,C]" << QStringList{"stopVoice", "reportPlay B"}
            << QStringList{b, play, seek0} << QStringList{};
        // 2999 is the last millisecond below the limit, so previous changes the song. From index 0
        // it wraps round to index 2.
        QTest::newRow("previous at 2.9 s of the first song goes to the last")
            << QStringList{"queue A,B,C", "tick 2999", "previous"}
            << "C@2 playing 0/200000 order [A,B,C]"
            << QStringList{"stopVoice", "reportPlay A", "reportPlay C"}
            << QStringList{a, play, c, play} << QStringList{};
        // From index 2 of three songs the step wraps to 0. Moving within a queue does not stop the
        // voice again: stopVoice appears once, for the queue itself.
        QTest::newRow("order: next after the last song is the first")
            << QStringList{"queue A,B,C @2", "next"} << "A@0 playing 0/200000 order [A,B,C]"
            << QStringList{"stopVoice", "reportPlay C", "reportPlay A"}
            << QStringList{c, play, a, play} << QStringList{};
        QTest::newRow("order: the end of a song plays the next")
            << QStringList{"queue A,B,C", "end"} << "B@1 playing 0/200000 order [A,B,C]"
            << QStringList{"stopVoice", "reportPlay A", "reportPlay B"}
            << QStringList{a, play, b, play} << QStringList{};
        // Going round again closes the first listening, so 200 s are reported, but it does not
        // count as a new play. The source stays open and is only sought back to 0.
        QTest::newRow("single: the end restarts the song without a new play report")
            << QStringList{"queue A,B", "mode", "wait 200000", "tick 200000", "end"}
            << "A@0 playing 0/200000 single [A,B]"
            << QStringList{"stopVoice", "reportPlay A", "reportPlayTime A 200"}
            << QStringList{a, play, seek0, play} << QStringList{};
        // Single mode affects only what happens at the end of a song. A next asked for by the user
        // goes from index 0 to 1 as in order mode.
        QTest::newRow("single: next by hand moves on")
            << QStringList{"queue A,B", "mode", "next"} << "B@1 playing 0/200000 single [A,B]"
            << QStringList{"stopVoice", "reportPlay A", "reportPlay B"}
            << QStringList{a, play, b, play} << QStringList{};
        // A draw equal to the current index moves one further, so shuffle never repeats the song
        // by chance. At index 0 a draw of 0 becomes 1, which is B; at index 1 the same draw is not
        // the current song and gives 0, which is A.
        QTest::newRow("shuffle: drawing the current song takes the one after it")
            << QStringList{"queue A,B,C", "mode", "mode", "draw 0", "next", "draw 0", "next"}
            << "A@0 playing 0/200000 shuffle [A,B,C]"
            << QStringList{"stopVoice", "reportPlay A", "reportPlay B", "reportPlay A"}
            << QStringList{a, play, b, play, a, play} << QStringList{};
        // The first toggle pauses at 200000 of 200000. The second finds the position at the end
        // and must seek to 0 before playing, as there would be nothing left to play.
        QTest::newRow("toggle at the end of a paused song plays it from the start")
            << QStringList{"queue A", "tick 200000", "toggle", "toggle"}
            << "A@0 playing 0/200000 order [A]" << QStringList{"stopVoice", "reportPlay A"}
            << QStringList{a, play, pause, seek0, play} << QStringList{};
        // At 5000 of 200000 there is still something to play, so the journal has no seek between
        // pause and play and the position is kept.
        QTest::newRow("toggle in the middle goes on where it was")
            << QStringList{"queue A", "tick 5000", "toggle", "toggle"}
            << "A@0 playing 5000/200000 order [A]" << QStringList{"stopVoice", "reportPlay A"}
            << QStringList{a, play, pause, play} << QStringList{};
        // The 900 ms before the pause are dropped, not saved up. The next stretch of 1500 ms is
        // reported as 1 whole second; had the 900 been added, 2400 ms would have given 2.
        QTest::newRow("a pause under a second reports nothing and adds nothing later")
            << QStringList{"queue A,B", "wait 900", "pause", "toggle", "wait 1500", "next"}
            << "B@1 playing 0/200000 order [A,B]"
            << QStringList{"stopVoice", "reportPlay A", "reportPlayTime A 1", "reportPlay B"}
            << QStringList{a, play, pause, play, b, play} << QStringList{};
        // Only a new queue discards listening time like this: the 30 s of A never show up in a
        // report. It also asks for the voice to stop again, which next and previous do not.
        QTest::newRow("a new queue drops the running time without a report")
            << QStringList{"queue A", "wait 30000", "queue B"} << "B@0 playing 0/200000 order [B]"
            << QStringList{"stopVoice", "reportPlay A", "stopVoice", "reportPlay B"}
            << QStringList{a, play, b, play} << QStringList{};
        QTest::newRow("cycling the mode three times changes nothing else")
            << QStringList{"queue A", "mode", "mode", "mode"} << "A@0 playing 0/200000 order [A]"
            << QStringList{"stopVoice", "reportPlay A"} << QStringList{a, play} << QStringList{};
        // The journal holds a single pause command for two "pause" steps, so the second one never
        // reaches the engine.
        QTest::newRow("pause pauses a playing player and leaves a paused one alone")
            << QStringList{"queue A", "pause", "pause"} << "A@0 paused 0/200000 order [A]"
            << QStringList{"stopVoice", "reportPlay A"} << QStringList{a, play, pause}
            << QStringList{};
        QTest::newRow("seek moves the position and keeps playing")
            << QStringList{"queue A", "seek 61000"} << "A@0 playing 61000/200000 order [A]"
            << QStringList{"stopVoice", "reportPlay A"} << QStringList{a, play, "0:seek 61000"}
            << QStringList{};
        // With no song each command must end without touching the engine or the window, and the
        // seek must not leave a position of 100 in the state.
        QTest::newRow("without a song nothing moves")
            << QStringList{"next", "previous", "seek 100", "toggle", "pause"}
            << "-@-1 paused 0/0 order []" << QStringList{} << QStringList{} << QStringList{};
        // The state follows what the engine reports. The journal has no pause, since the player
        // gave no such command, and song and position are kept.
        QTest::newRow("the engine stopping by itself shows as paused")
            << QStringList{"queue A", "engine stops"} << "A@0 paused 0/200000 order [A]"
            << QStringList{"stopVoice", "reportPlay A"} << QStringList{a, play} << QStringList{};
        // Both loads are pending when B replaces A. After the release only B may play and be
        // reported, so a start has to check after its wait that it is still the latest one. The
        // single play and the missing "reportPlay A" prove it.
        QTest::newRow("a stale load after a newer queue changes nothing")
            << QStringList{"hold", "queue A", "queue B", "release"}
            << "B@0 playing 0/200000 order [B]"
            << QStringList{"stopVoice", "stopVoice", "reportPlay B"} << QStringList{a, b, play}
            << QStringList{};
        // Play and reportPlay come after a successful load, so A has neither. The player logs the
        // failure itself and its task still succeeds, which scripts() checks for each probe.
        QTest::newRow("audio that fails to load: the error line, the song stays, next plays")
            << QStringList{"fail A", "queue A,B", "next"} << "B@1 playing 0/200000 order [A,B]"
            << QStringList{"stopVoice", "reportPlay B"} << QStringList{a, b, play}
            << QStringList{"[曲匣] 播放失败：404 Not Found"};
        // The length stays 0 because the load failed. Position 0 of length 0 must not count as the
        // end of the song, or the toggle would seek first. No play is reported for this toggle.
        QTest::newRow("after a failed start toggle plays without opening again")
            << QStringList{"fail A", "queue A", "toggle"} << "A@0 playing 0/0 order [A]"
            << QStringList{"stopVoice"} << QStringList{a, play}
            << QStringList{"[曲匣] 播放失败：404 Not Found"};
        // stopVoice is in the calls because it was asked for, and its failure must not keep the
        // music from starting.
        QTest::newRow("the voice that will not stop is logged and the queue plays")
            << QStringList{"voice fails", "queue A"} << "A@0 playing 0/200000 order [A]"
            << QStringList{"stopVoice", "reportPlay A"} << QStringList{a, play}
            << QStringList{"[曲匣] 停语音失败：voice player gone"};
    }
    void scripts()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, finalState);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, engine);
        QFETCH(QStringList, logs);

        // Locals go in reverse order: first the probes with their tasks, then the rig with the
        // player those tasks run on, and last the log capture. Keep the probes below the rig, so
        // that no task outlives its player.
        LogCapture log;
        MelodeckPlayerRig rig;
        std::vector<std::unique_ptr<TaskProbe<>>> probes;
        for (const QString& step : steps)
            runStep(rig, step, probes);

        QCOMPARE(rig.stateText(), finalState);
        QCOMPARE(rig.calls, calls);
        QCOMPARE(rig.audio.journal(), engine);
        // Only lines with the player's tag are compared, so other output does not break a row.
        // Rows without a log entry thereby also prove that the player logged nothing.
        QCOMPARE(log.linesContaining(QStringLiteral("[曲匣]")), logs);
        for (const auto& probe : probes)
            QVERIFY2(probe->succeeded(), qPrintable(probe->errorText()));
    }

    // Starting a song shows it at once as playing, before its source has
    // loaded; a stale load never turns it off in between.
    void playingBeforeTheLoad()
    {
        MelodeckPlayerRig rig;
        QStringList seen;
        // Each signal adds one text, so the comparison below fixes the number of changes as well
        // as their order. A brief paused state between A and B would show up as an extra entry.
        connect(rig.player.get(), &MelodeckPlayerNotifier::stateChanged, this,
                [&] { seen << rig.stateText(); });
        std::vector<std::unique_ptr<TaskProbe<>>> probes;
        // "hold" has to come before the queues. Otherwise A would finish loading at once and there
        // would be no stale load to test.
        for (const QString& step : QStringList{"hold", "queue A", "queue B", "release"})
            runStep(rig, step, probes);
        // The queue is set before the start marks it playing.
        QCOMPARE(seen, (QStringList{"A@0 paused 0/0 order [A]", "A@0 playing 0/0 order [A]",
                                    "B@0 playing 0/0 order [B]",
                                    "B@0 playing 0/200000 order [B]"}));
    }

    // With two songs the result does not depend on the draw: drawing the other song takes it, and
    // drawing the current one moves on to the other. That is why no "draw" step is needed.
    void shuffleOfTwoAlternates()
    {
        MelodeckPlayerRig rig;
        std::vector<std::unique_ptr<TaskProbe<>>> probes;
        runStep(rig, QStringLiteral("queue A,B"), probes);
        rig.player->cycleMode();
        rig.player->cycleMode();
        // Turns 3, 6, 9 and 12 reach the end of the song and the others use next, so both ways go
        // through shuffle. Starting at index 0, odd turns must land on 1 and even turns on 0.
        for (int turn = 1; turn <= 12; ++turn) {
            runStep(rig, turn % 3 ? QStringLiteral("next") : QStringLiteral("end"), probes);
            QCOMPARE(rig.player->state().index, turn % 2);
        }
    }

    void sessionPublications_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("published");

        // Queue and state are published twice for one start: first with length 0 while the source
        // loads, then with 200000 once the length is known. The "idle" entry comes before any
        // song.
        const QStringList startA{"idle",          "queue A,B @0", "state @0 playing 0/0",
                                 "queue A,B @0", "state @0 playing 0/200000"};
        QTest::newRow("a start shows the song at once, then its length and lyric line")
            << QStringList{"queue A,B"} << startA + QStringList{"lyric first line"};
        // 1000 and 4000 stay in the line that starts at 0, while 5000 and 6000 both belong to the
        // one that starts at 5000. Four ticks therefore add one entry, and none of them publishes
        // a state.
        QTest::newRow("ticks publish lyric lines only when the line changes")
            << QStringList{"queue A,B", "tick 1000", "tick 4000", "tick 5000", "tick 6000"}
            << startA + QStringList{"lyric first line", "lyric second line"};
        // The only line of C starts at 8000, so neither the start nor 1000 ms has a line to show.
        QTest::newRow("a position before the first line publishes nothing")
            << QStringList{"queue C", "tick 1000"}
            << QStringList{"idle", "queue C @0", "state @0 playing 0/0", "queue C @0",
                           "state @0 playing 0/200000"};
        // The quick lyric of B has text but no times, so it cannot follow the song. The timed one
        // starts at 2000, which is why "bee" appears with the tick at 3000 and not at the start.
        QTest::newRow("an untimed quick lyric falls back to the timed one")
            << QStringList{"queue B", "tick 3000"}
            << QStringList{"idle",       "queue B @0",         "state @0 playing 0/0",
                           "queue B @0", "state @0 playing 0/200000", "lyric bee"};
        // The seek works while paused and publishes the line for 7000 ms before the state. The
        // mode step adds no entry, as the session is not told about modes.
        QTest::newRow("pause, seek and the mode")
            << QStringList{"queue A,B", "pause", "seek 7000", "mode"}
            << startA + QStringList{"lyric first line", "state @0 paused 0/200000",
                                    "lyric second line", "state @0 paused 7000/200000"};
    }
    void sessionPublications()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, published);

        MelodeckPlayerRig rig;
        // Lyrics are looked up by song id and have to be in place before the first step. B gets
        // both kinds, so that the fallback from plain text to timed lines can be seen.
        rig.ports->quickLyrics.insert(songNamed(QStringLiteral("A")).id,
                                      timedLyric({{0, QStringLiteral("first line")}, {5000, QStringLiteral("second line")}}));
        rig.ports->quickLyrics.insert(songNamed(QStringLiteral("B")).id, MelodeckLyric::ofText(QStringLiteral("bee")));
        rig.ports->timelineLyrics.insert(songNamed(QStringLiteral("B")).id, timedLyric({{2000, QStringLiteral("bee")}}));
        rig.ports->quickLyrics.insert(songNamed(QStringLiteral("C")).id, timedLyric({{8000, QStringLiteral("late")}}));
        std::vector<std::unique_ptr<TaskProbe<>>> probes;
        for (const QString& step : steps)
            runStep(rig, step, probes);
        QCOMPARE(rig.handler->journal, published);
    }

    void nowPlaying()
    {
        // Without a media handler the player shows its state through the now-playing port.
        // Position and length are in seconds there: 1500 ms reads 1.5 and 200000 ms reads 200. The
        // tick alone adds no entry; its position appears with the pause.
        MelodeckPlayerRig rig(false);
        rig.ports->recordNowPlaying = true;
        std::vector<std::unique_ptr<TaskProbe<>>> probes;
        for (const QString& step : QStringList{"queue A", "tick 1500", "pause"})
            runStep(rig, step, probes);
        QCOMPARE(rig.calls,
                 (QStringList{"stopVoice", "now A playing 0/0", "now A playing 0/200",
                              "reportPlay A", "now A paused 1.5/200"}));
    }

    // The media keys and the system media session drive the player built last.
    // The media keys drive the player built last: through the media-session
    // handler where the window has one (which then owns the system's card
    // alone, so each state is shown once), else through the now-playing keys.
    void remoteControls_data()
    {
        QTest::addColumn<bool>("withHandler");
        QTest::newRow("the main window's media session") << true;
        QTest::newRow("a window without one") << false;
    }
    void remoteControls()
    {
        QFETCH(bool, withHandler);
        MelodeckPlayerRig rig(withHandler);
        rig.ports->recordNowPlaying = true;
        std::vector<std::unique_ptr<TaskProbe<>>> probes;
        runStep(rig, QStringLiteral("queue A,B,C"), probes);
        // These are copies of the callbacks, so they can still be called after the player is gone,
        // which the end of this test needs. The handler is read only in the row that has one.
        const MelodeckMediaHandler::Callbacks session =
            withHandler ? rig.handler->callbacks : MelodeckMediaHandler::Callbacks{};
        const SystemMediaSession::Buttons keys = rig.ports->buttons;
        // Exactly one of the two routes may be wired up. With both, one key press would act twice
        // and each state would be shown twice.
        QCOMPARE(bool(keys.onPlay), !withHandler);
        QCOMPARE(rig.calls.filter(QStringLiteral("now ")).isEmpty(), withHandler);
        // Choosing the functions here lets the same steps run over either route.
        const std::function<void()> pause = withHandler ? session.pause : keys.onPause;
        const std::function<void()> play = withHandler ? session.play : keys.onPlay;
        const std::function<void()> next = withHandler ? session.next : keys.onNext;
        const std::function<void()> previous = withHandler ? session.previous : keys.onPrevious;

        pause();
        QCOMPARE(rig.stateText(), QStringLiteral("A@0 paused 0/200000 order [A,B,C]"));
        play();
        QCOMPARE(rig.stateText(), QStringLiteral("A@0 playing 0/200000 order [A,B,C]"));
        next();
        QCOMPARE(rig.player->state().index, 1);
        // Seeking is tried only through the session. At 42000 ms previous is past the 3 s limit,
        // so it returns to the start of B instead of going to A.
        if (withHandler) {
            session.seek(42000);
            QCOMPARE(rig.player->state().positionMs, 42000);
            previous();
            QCOMPARE(rig.stateText(), QStringLiteral("B@1 playing 0/200000 order [A,B,C]"));
        }
        next();
        QCOMPARE(rig.player->state().index, 2);
        // The position is 0 here, under the 3 s limit, so this previous really changes the song,
        // from index 2 back to 1.
        previous();
        QCOMPARE(rig.player->state().index, 1);

        // A released player ignores the keys and reports nothing.
        rig.wait(20000);
        // B has just been playing for 20 s without a report. If the old callbacks still reached a
        // player, next would report "reportPlayTime B 20", which is the entry looked for below.
        rig.player.reset();
        next();
        pause();
        QVERIFY(!rig.calls.contains(QStringLiteral("reportPlayTime B 20")));
        // The engine must go with its player, or the sound could carry on with nobody left to
        // control it.
        QVERIFY(rig.audio.player(0) == nullptr);
    }
};

// The fakes need no window system, so a core application is enough. The moc include has to stay
// below the class, because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestMelodeckPlayer)
#include "tst_melodeck_player.moc"
