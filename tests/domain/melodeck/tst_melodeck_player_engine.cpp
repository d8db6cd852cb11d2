/*
 * Plays one song end to end through the real multimedia engine, streamed from a local fake
 * service, to check what a scripted engine cannot: that loading, progress, seeking and pausing
 * really arrive in the player's state. The steps run in order on one player, and each waits for
 * the event loop until its effect shows.
 */
#include "core/audio/media_audio_player_factory.h"
#include "core/util/app_paths.h"
#include "core/util/clock.h"
#include "domain/melodeck/melodeck_player.h"
#include "fake_melodeck_service.h"
#include "fake_messaging_server.h"
#include "melodeck_player_rig.h"
#include "task_probe.h"
#include "tone_wav.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

// The player over the real engine (QtMultimedia with a muted output) and a
// song the fake music service streams: it loads, plays on, and seeks.
class TestMelodeckPlayerEngine : public QObject {
    Q_OBJECT

private slots:
    void playsAndSeeksAStreamedSong()
    {
        // The service is built on the server, and the player uses the factory, clock and call list
        // declared before it. Locals are destroyed in reverse, so the player goes first.
        FakeMessagingServer server;
        QVERIFY(server.start());
        FakeMelodeckService music(server);
        MelodeckSong song = songNamed(QStringLiteral("A"));
        song.audioUrl = music.setAudio(song.id, toneWav(6000), "audio/wav");

        QTemporaryDir root;
        MediaAudioPlayerFactory engines(AppPaths::under(root.path()),
                                        {.kind = AudioOutputSetting::Kind::none});
        SystemClock clock;
        QStringList calls;
        MelodeckPlayerNotifier player(engines, clock, std::make_unique<FakePlayerPorts>(calls),
                                      nullptr);
        QList<bool> playing;
        // The state also changes with each position update, so only changes of the playing flag
        // are recorded.
        connect(&player, &MelodeckPlayerNotifier::stateChanged, this, [&] {
            if (playing.isEmpty() || playing.last() != player.state().playing)
                playing << player.state().playing;
        });

        TaskProbe<> start(player.playQueue({song}, QStringLiteral("Top")));
        // Results come in asynchronously, so the checks are lower bounds with a limit of 30 s
        // each. Exact values would depend on the decoder and on the load of the machine.
        QVERIFY(QTest::qWaitFor([&] { return start.done(); }, 30000));
        QVERIFY2(start.succeeded(), qPrintable(start.errorText()));
        QVERIFY(QTest::qWaitFor([&] { return player.state().durationMs >= 5000; }, 30000));
        QVERIFY(QTest::qWaitFor([&] { return player.state().positionMs >= 300; }, 30000));
        QVERIFY(player.state().playing);
        QCOMPARE(calls, (QStringList{"stopVoice", "reportPlay A"}));

        TaskProbe<> seek(player.seek(4000));
        QVERIFY(QTest::qWaitFor([&] { return seek.done(); }, 30000));
        // A finished seek task does not by itself prove that the engine has moved, so its own
        // position is awaited before the player's state is checked.
        QVERIFY(QTest::qWaitFor([&] { return player.engine()->positionMs() >= 4000; }, 30000));
        QVERIFY(player.state().positionMs >= 4000);

        TaskProbe<> pause(player.pause());
        // Both conditions are needed: the command has ended, and the engine's stop has reached the
        // state.
        QVERIFY(QTest::qWaitFor([&] { return pause.done() && !player.state().playing; }, 30000));
        QVERIFY(!player.engine()->isPlaying());
        // Set paused with the queue, playing from the start, paused again
        // only by the pause.
        QCOMPARE(playing, (QList<bool>{false, true, false}));
    }
};

// Unlike the scripted test, this one does not limit itself to a core application, and its event
// loop delivers the engine's signals.
QTEST_MAIN(TestMelodeckPlayerEngine)
#include "tst_melodeck_player_engine.moc"
