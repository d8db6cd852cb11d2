/*
 * Runs a voice message notifier on a fake player factory and checks everything it can be seen to
 * do. The main test is table driven: each row is a script of steps, and toggle() turns a step into
 * a notifier call or into an event of the fake player. The task returned by each call is kept in a
 * probe, while state signals, the factory's journal and the log are recorded alongside. After the
 * last step the recordings are compared with the row. Two further tests cover a player disposed
 * early and a container disposed during playback.
 */
#include "core/audio/audio_player_factory.h"
#include "core/audio/voice_player_notifier.h"
#include "core/platform/window_container.h"
#include "core/util/owner_guard.h"
#include "fake_audio_player.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QCoreApplication>
#include <QTest>

using namespace tessaro;
using tessaro::test::FakeAudioPlayerFactory;
using tessaro::test::LogCapture;
using tessaro::test::TaskProbe;

namespace {

const QString urlA = QStringLiteral("https://cdn.example/voice/a.m4a");
const QString urlB = QStringLiteral("https://cdn.example/voice/b.m4a");

// Turns the optional state into the short form used in the "seen" and "finalState" columns: no
// state gives "-", the two known URLs give "A" and "B". An unknown URL comes back whole, so a
// mismatch shows the real value.
QString stateText(const std::optional<QString>& state)
{
    return state ? (*state == urlA ? QStringLiteral("A") : *state == urlB ? QStringLiteral("B") : *state)
                 : QStringLiteral("-");
}

// Short names in the expectations: "A" and "B" for the two URLs.
QString shorten(QString text)
{
    // Replaces inside longer text too, so a journal line "0:setSource " followed by urlA becomes
    // "0:setSource A", and log lines shorten the same way.
    return text.replace(urlA, QStringLiteral("A")).replace(urlB, QStringLiteral("B"));
}

} // namespace

class TestVoicePlayerNotifier : public QObject {
    Q_OBJECT

private slots:
    // Steps: "toggle A", "toggle B", "toggle -" (empty), "stop", "complete"
    // (the player reaches the end), "error" (a playback error), "hold" (loads
    // wait), "release" (the held load finishes), "unreachable A".
    void toggle_data()
    {
        // "seen" holds one entry per stateChanged signal, and "calls" one entry per toggle or stop
        // step only. "toggle A", "complete" therefore expects a single word in "calls".
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("finalState");
        QTest::addColumn<QStringList>("seen");
        QTest::addColumn<QStringList>("journal");
        QTest::addColumn<QStringList>("logs");
        // One word per awaited call, in order: done or pending.
        QTest::addColumn<QStringList>("calls");

        // The first call stays open while A plays, so the second toggle finishes both: itself and
        // the playback it stopped.
        QTest::newRow("the playing message again stops it")
            << QStringList{"toggle A", "toggle A"} << "-" << QStringList{"A", "-"}
            << QStringList{"0:setSource A", "0:play", "0:stop"}
            << QStringList{"[语音] 开始播放：A（时长 1200ms）"} << QStringList{"done", "done"};
        // The switch passes through "-" before B appears, so listeners see the old message end
        // first. The last call is pending because B is still playing when the row ends.
        QTest::newRow("another message switches to it")
            << QStringList{"toggle A", "toggle B"} << "B" << QStringList{"A", "-", "B"}
            << QStringList{"0:setSource A", "0:play", "0:stop", "0:setSource B", "0:play"}
            << QStringList{"[语音] 开始播放：A（时长 1200ms）", "[语音] 开始播放：B（时长 0ms）"}
            << QStringList{"done", "pending"};
        // No "0:stop" is expected, because the player reached the end by itself.
        QTest::newRow("a message played to its end clears the state")
            << QStringList{"toggle A", "complete"} << "-" << QStringList{"A", "-"}
            << QStringList{"0:setSource A", "0:play"}
            << QStringList{"[语音] 开始播放：A（时长 1200ms）", "[语音] 播完：A"}
            << QStringList{"done"};
        // The stop is journaled even though A has already ended: the existing player is stopped
        // before it is given a new source.
        QTest::newRow("the next message after one that ended")
            << QStringList{"toggle A", "complete", "toggle B"} << "B"
            << QStringList{"A", "-", "B"}
            << QStringList{"0:setSource A", "0:play", "0:stop", "0:setSource B", "0:play"}
            << QStringList{"[语音] 开始播放：A（时长 1200ms）", "[语音] 播完：A",
                           "[语音] 开始播放：B（时长 0ms）"}
            << QStringList{"done", "pending"};
        // The source is set but play is never reached, so there is no start line. The call still
        // ends as "done", since the failure goes to the log and not to the caller.
        QTest::newRow("an unreachable message is logged and cleared")
            << QStringList{"unreachable A", "toggle A"} << "-" << QStringList{"A", "-"}
            << QStringList{"0:setSource A"} << QStringList{"[语音] 播放失败：connection refused"}
            << QStringList{"done"};
        QTest::newRow("a playback error is logged and cleared")
            << QStringList{"toggle A", "error"} << "-" << QStringList{"A", "-"}
            << QStringList{"0:setSource A", "0:play"}
            << QStringList{"[语音] 开始播放：A（时长 1200ms）", "[语音] 播放失败：decoder error"}
            << QStringList{"done"};
        // With loads held, A is still loading when B replaces it, and A's call then fails. That
        // late failure must not clear the state: "seen" ends with B and has no further "-".
        QTest::newRow("a failure of an earlier message keeps the newer one")
            << QStringList{"hold", "toggle A", "toggle B", "release"} << "B"
            << QStringList{"A", "-", "B"}
            << QStringList{"0:setSource A", "0:stop", "0:setSource B", "0:play"}
            << QStringList{"[语音] 播放失败：replaced by another source",
                           "[语音] 开始播放：B（时长 0ms）"}
            << QStringList{"done", "pending"};
        QTest::newRow("stop ends the playing message")
            << QStringList{"toggle A", "stop"} << "-" << QStringList{"A", "-"}
            << QStringList{"0:setSource A", "0:play", "0:stop"}
            << QStringList{"[语音] 开始播放：A（时长 1200ms）"} << QStringList{"done", "done"};
        // The empty address creates no signal, journal entry or log line, and the following stop
        // has nothing to stop yet still finishes.
        QTest::newRow("an empty address does nothing")
            << QStringList{"toggle -", "stop"} << "-" << QStringList{} << QStringList{}
            << QStringList{} << QStringList{"done", "done"};
    }
    void toggle()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, finalState);
        QFETCH(QStringList, seen);
        QFETCH(QStringList, journal);
        QFETCH(QStringList, logs);
        QFETCH(QStringList, calls);

        FakeAudioPlayerFactory factory;
        // Only A gets a duration, which is why the expected log lines show 1200ms for A and 0ms
        // for B.
        factory.setDuration(urlA, 1200);
        VoicePlayerNotifier notifier(factory);
        QStringList seenStates;
        // Reading the state inside the handler records its value at the moment of each signal.
        // This catches the "-" between two messages, which a check of the final state would miss.
        connect(&notifier, &VoicePlayerNotifier::stateChanged, this,
                [&] { seenStates << stateText(notifier.state()); });
        LogCapture log;
        // Keeps every returned task until the checks, so a playback that is still awaited can be
        // reported as pending.
        std::vector<TaskProbe<>> probes;

        const auto urlOf = [](const QString& name) {
            return name == u"A" ? urlA : name == u"B" ? urlB : QString();
        };
        for (const QString& step : steps) {
            // "toggle A" splits into the verb "toggle" and the argument "A"; a step without a
            // blank, such as "stop", has an empty argument.
            const QString verb = step.section(u' ', 0, 0);
            const QString arg = step.section(u' ', 1);
            // The steps "complete", "error" and "release" use player 0, so a row must toggle a
            // message before them. "hold" and "unreachable" set up the factory and have to come
            // before the toggle they affect.
            if (verb == u"toggle")
                probes.emplace_back(notifier.toggle(urlOf(arg)));
            else if (verb == u"stop")
                probes.emplace_back(notifier.stop());
            else if (verb == u"complete")
                factory.player(0)->complete();
            else if (verb == u"error")
                factory.player(0)->fail(QStringLiteral("decoder error"));
            else if (verb == u"hold")
                factory.holdLoads(true);
            else if (verb == u"release")
                factory.player(0)->releaseLoad();
            else if (verb == u"unreachable")
                factory.failSource(urlOf(arg), QStringLiteral("connection refused"));
            else
                QFAIL(qPrintable("unknown step " + step));
        }

        QCOMPARE(stateText(notifier.state()), finalState);
        QCOMPARE(seenStates, seen);
        QStringList journalShort;
        for (const QString& line : factory.journal())
            journalShort << shorten(line);
        QCOMPARE(journalShort, journal);
        QStringList voiceLines;
        // Filtering on the tag keeps unrelated log output from breaking the comparison.
        for (const QString& line : log.linesContaining(QStringLiteral("[语音]")))
            voiceLines << shorten(line);
        QCOMPARE(voiceLines, logs);
        QStringList outcomes;
        for (const auto& probe : probes) {
            // A table row knows only "done" and "pending", so a call that failed is reported here
            // with its own error text.
            QVERIFY2(!probe.failed(), qPrintable(probe.errorText()));
            outcomes << (probe.done() ? QStringLiteral("done") : QStringLiteral("pending"));
        }
        QCOMPARE(outcomes, calls);
        // One player serves all messages of a row. The bound is not an exact 1 because the row
        // with the empty address need not create one.
        QVERIFY(factory.created() <= 1);
    }

    // stop() lets a failure of the player's stop reach the caller.
    void stopOfADisposedPlayerFails()
    {
        FakeAudioPlayerFactory factory;
        VoicePlayerNotifier notifier(factory);
        TaskProbe<> playing(notifier.toggle(urlA));
        // Disposes the player directly, without the notifier's knowledge. The awaited playback
        // ends normally, while the later stop() fails with AudioPlayerError and still leaves no
        // state behind.
        TaskProbe<> disposing(factory.player(0)->dispose());
        QVERIFY(playing.succeeded());
        TaskProbe<> stopping(notifier.stop());
        QVERIFY(stopping.failedWith<AudioPlayerError>());
        QVERIFY(!notifier.state());
    }

    // The container owns the notifier; when it goes, the player goes with it and
    // a playback still awaited ends quietly instead of touching the notifier.
    void disposedWithTheContainer()
    {
        FakeAudioPlayerFactory factory;
        WindowContainer container;
        // Must precede the read below, so that the notifier is built on the fake factory.
        container.overrideInstance<AudioPlayerFactory>(audioPlayerFactoryProvider, factory);
        // A reference into the container: it must not be used after dispose().
        auto& notifier = container.read(voicePlayingProvider);
        TaskProbe<> playing(notifier.toggle(urlA));
        QCOMPARE(notifier.state(), std::optional<QString>(urlA));
        QVERIFY(!playing.done());

        container.dispose();
        QVERIFY(factory.player(0) == nullptr);
        // Delivers queued events first, so the end of the awaited call may arrive through the
        // event queue. It then fails with OwnerGone instead of staying pending.
        QCoreApplication::sendPostedEvents();
        QVERIFY(playing.failedWith<OwnerGone>());
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc include that follows
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestVoicePlayerNotifier)
#include "tst_voice_player_notifier.moc"
