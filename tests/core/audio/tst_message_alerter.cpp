/*
 * Drives RemoteSoundAlerter through scripted steps and compares the vibrations, player calls, log
 * lines and playing state they leave behind. The rows fix how vibration and sound relate:
 * vibration follows its own switch, while the sound is loaded once, not started twice at a time,
 * and after a failed load left alone for 60'000 ms. The fakes for player, haptics and clock let a
 * script decide when a load ends, a sound finishes or time passes. Two further tests cover the
 * provider's wiring and disposal.
 */
#include "core/audio/audio_player_factory.h"
#include "core/audio/remote_sound_alerter.h"
#include "core/config/app_config.h"
#include "core/platform/haptic_feedback.h"
#include "core/platform/window_container.h"
#include "fake_audio_player.h"
#include "fake_haptic_feedback.h"
#include "fake_scheduler.h"
#include "log_capture.h"
#include "task_probe.h"

#include <QTest>

using namespace tessaro;
using tessaro::test::FakeAudioPlayerFactory;
using tessaro::test::FakeClock;
using tessaro::test::FakeHapticFeedback;
using tessaro::test::LogCapture;
using tessaro::test::TaskProbe;

namespace {

// Also the key under which the fake factory makes loads fail or succeed; the expected journals
// shorten it to N.
const QString soundUrl = QStringLiteral("https://api.example/static/voice/notify.mp3");

// "both" sets the two switches, "sound" or "vibrate" just its own one. "none" matches no
// comparison and so leaves both off.
AppSetting settingOf(const QString& switches)
{
    return AppSetting{}.copyWith({.voiceStatus = switches == u"both" || switches == u"sound",
                                  .vibrateStatus = switches == u"both" || switches == u"vibrate"});
}

} // namespace

class TestMessageAlerter : public QObject {
    Q_OBJECT

private slots:
    // Steps: "alert both|sound|vibrate|none" (the switches that are on),
    // "ends" (the sound played out), "error" (a playback error),
    // "unreachable"/"reachable" (the server sound), "no motor" (the
    // vibration fails), "hold"/"release" (the load waits), "later <ms>"
    // (time passes), "set <ms>" (the wall clock is set by ms; no time
    // passes).
    void alerts_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("impacts");
        // Player calls in order, prefixed with the index of the player that received them.
        QTest::addColumn<QStringList>("journal");
        QTest::addColumn<QStringList>("logs");
        QTest::addColumn<bool>("playing");

        // The second alert adds an impact but no journal entry, because the sound is still
        // running.
        QTest::newRow("two alerts while the sound plays: two vibrations, one sound")
            << QStringList{"alert both", "alert both"} << 2
            << QStringList{"0:setSource N", "0:play"} << QStringList{} << true;
        // The first alert asks for sound alone, so the single impact comes from the second. That
        // one arrives during the held load and must not queue another play.
        QTest::newRow("an alert while the sound loads plays no second sound")
            << QStringList{"hold", "alert sound", "alert both", "release"} << 1
            << QStringList{"0:setSource N", "0:play"} << QStringList{} << true;
        // One setSource and two plays: the finished sound is restarted without being loaded again.
        QTest::newRow("after the sound played out the next alert plays the loaded sound again")
            << QStringList{"alert both", "ends", "alert both"} << 2
            << QStringList{"0:setSource N", "0:play", "0:play"} << QStringList{} << true;
        QTest::newRow("the sound is loaded once for every later alert")
            << QStringList{"alert sound", "ends", "alert sound", "ends", "alert sound", "ends"} << 0
            << QStringList{"0:setSource N", "0:play", "0:play", "0:play"} << QStringList{}
            << false;
        QTest::newRow("both switches off: nothing")
            << QStringList{"alert none"} << 0 << QStringList{} << QStringList{} << false;
        QTest::newRow("vibration only")
            << QStringList{"alert vibrate"} << 1 << QStringList{} << QStringList{} << false;
        QTest::newRow("sound only")
            << QStringList{"alert sound"} << 0 << QStringList{"0:setSource N", "0:play"}
            << QStringList{} << true;
        // The server being reachable again starts nothing by itself; the second setSource comes
        // from the alert at exactly 60'000 ms.
        QTest::newRow("an unreachable sound is logged once and an alert a minute later retries")
            << QStringList{"unreachable", "alert both", "reachable", "later 60000", "alert both"}
            << 2 << QStringList{"0:setSource N", "0:setSource N", "0:play"}
            << QStringList{"[提醒] 提示音播放失败：connection refused"} << true;
        // The alerts come at 0, 100 and 200 ms. The last two fall within the waiting time, so they
        // vibrate but add neither a load nor a log line.
        QTest::newRow("a burst after a failed load: one load, one log, every alert vibrates")
            << QStringList{"unreachable", "alert both", "later 100", "alert both", "later 100",
                           "alert both"}
            << 3 << QStringList{"0:setSource N"}
            << QStringList{"[提醒] 提示音播放失败：connection refused"} << false;
        // With the row of 60'000 ms above this pins the limit: after 59'999 ms there is no retry,
        // although the server would answer.
        QTest::newRow("an alert just before the minute is up does not try again")
            << QStringList{"unreachable", "alert sound", "reachable", "later 59999", "alert sound"}
            << 0 << QStringList{"0:setSource N"}
            << QStringList{"[提醒] 提示音播放失败：connection refused"} << false;
        // The wall clock ends 3'659'999 ms ahead while just 59'999 ms have passed, so a wait
        // measured by the wall clock would retry too early.
        QTest::newRow("the wall clock set an hour forward does not cut the minute short")
            << QStringList{"unreachable", "alert sound", "reachable", "set 3600000",
                           "later 59999", "alert sound"}
            << 0 << QStringList{"0:setSource N"}
            << QStringList{"[提醒] 提示音播放失败：connection refused"} << false;
        // The wall clock ends 3'540'000 ms behind its start although 60'000 ms have passed, so the
        // retry is due and has to happen.
        QTest::newRow("the wall clock set an hour back does not stretch the minute")
            << QStringList{"unreachable", "alert both", "reachable", "set -3600000",
                           "later 60000", "alert both"}
            << 2 << QStringList{"0:setSource N", "0:setSource N", "0:play"}
            << QStringList{"[提醒] 提示音播放失败：connection refused"} << true;
        // The loads fail at 0 and 60'000 ms. The third alert, at 90'000 ms, is 30'000 ms after the
        // latest failure, so the wait counts from there and not from the first one.
        QTest::newRow("a retry that fails again waits another minute")
            << QStringList{"unreachable", "alert sound", "later 60000", "alert sound",
                           "later 30000", "alert sound"}
            << 0 << QStringList{"0:setSource N", "0:setSource N"}
            << QStringList{"[提醒] 提示音播放失败：connection refused",
                           "[提醒] 提示音播放失败：connection refused"}
            << false;
        // Unlike a failed load, a playback error brings no waiting time: the next alert loads the
        // source afresh at once and plays it.
        QTest::newRow("a playback error frees the alerter")
            << QStringList{"alert sound", "error", "alert sound"} << 0
            << QStringList{"0:setSource N", "0:play", "0:setSource N", "0:play"}
            << QStringList{"[提醒] 提示音播放失败：decoder error"} << true;
        // The failed attempt still counts as an impact, and its error goes to the log without
        // keeping the sound from playing.
        QTest::newRow("a vibration that fails still plays the sound")
            << QStringList{"no motor", "alert both"} << 1 << QStringList{"0:setSource N", "0:play"}
            << QStringList{"[提醒] 振动失败：no vibration motor"} << true;
    }
    void alerts()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, impacts);
        QFETCH(QStringList, journal);
        QFETCH(QStringList, logs);
        QFETCH(bool, playing);

        // The fakes are declared before the alerter that uses them, so they outlive it.
        FakeAudioPlayerFactory factory;
        FakeHapticFeedback haptics;
        FakeClock clock;
        RemoteSoundAlerter alerter(factory, haptics, clock, soundUrl);
        LogCapture log;
        // Holds the probe of each alert until the end, since an alert may still be waiting for a
        // load when the next step runs.
        std::vector<TaskProbe<>> probes;

        for (const QString& step : steps) {
            // "later 60000" splits into the verb "later" and the argument "60000". Steps without
            // an argument are compared as a whole, which "no motor" needs because its verb would
            // be just "no".
            const QString verb = step.section(u' ', 0, 0);
            if (verb == u"alert")
                probes.emplace_back(alerter.alert(settingOf(step.section(u' ', 1))));
            else if (step == u"ends")
                factory.player(0)->complete();
            else if (step == u"error")
                factory.player(0)->fail(QStringLiteral("decoder error"));
            else if (step == u"unreachable")
                factory.failSource(soundUrl, QStringLiteral("connection refused"));
            else if (step == u"reachable")
                factory.succeedSource(soundUrl);
            else if (step == u"no motor")
                haptics.setFailing(true);
            else if (step == u"hold")
                factory.holdLoads(true);
            else if (step == u"release")
                factory.player(0)->releaseLoad();
            else if (verb == u"later")
                clock.setNowMs(clock.nowMs() + step.section(u' ', 1).toLongLong());
            else if (verb == u"set")
                clock.setWallMs(clock.nowMs() + step.section(u' ', 1).toLongLong());
            else
                QFAIL(qPrintable("unknown step " + step));
        }

        QCOMPARE(haptics.impacts(), impacts);
        QStringList journalShort;
        // The loop variable is a copy, so shortening the address does not change the factory's
        // journal.
        for (QString line : factory.journal())
            journalShort << line.replace(soundUrl, QStringLiteral("N"));
        // Compares the full list, so an additional call or a changed order fails as well.
        QCOMPARE(journalShort, journal);
        // Limited to lines with the alerter's tag; log output from elsewhere does not disturb the
        // comparison.
        QCOMPARE(log.linesContaining(QStringLiteral("[提醒]")), logs);
        QCOMPARE(alerter.isPlaying(), playing);
        // No player is made when no sound was wanted, and later alerts share the first one.
        QVERIFY(factory.created() <= 1);
        // Failed loads and vibrations belong in the log, not in the alert's task. An alert that is
        // still unfinished passes too, so the check is for not failed.
        for (const auto& probe : probes)
            QVERIFY2(!probe.failed(), qPrintable(probe.errorText()));
    }

    // The provider takes the sound's address from the window's server and the
    // vibration from the platform adapter.
    void providerUsesTheServerSound()
    {
        FakeAudioPlayerFactory factory;
        FakeHapticFeedback haptics;
        WindowContainer container;
        // The overrides have to be in place before messageAlerterProvider is read, since the
        // alerter is built from what they supply.
        container.overrideInstance<AudioPlayerFactory>(audioPlayerFactoryProvider, factory);
        container.overrideInstance<HapticFeedback>(hapticFeedbackProvider, haptics);
        AppConfig config;
        config.scheme = QStringLiteral("http");
        config.host = QStringLiteral("127.0.0.1:8080");
        container.overrideValue(appConfigProvider, config);

        TaskProbe<> alerting(container.read(messageAlerterProvider).alert(AppSetting{}));
        // The default AppSetting has both switches on: this line sees the vibration and the next
        // one the sound.
        QCOMPARE(haptics.impacts(), 1);
        // Scheme, host with port, and a fixed path make up the address. value(0) gives an empty
        // string if nothing was recorded, so the comparison fails cleanly.
        QCOMPARE(factory.journal().value(0),
                 QStringLiteral("0:setSource http://127.0.0.1:8080/static/voice/notify.mp3"));
        container.dispose();
        // Disposing the container disposes the alerter's player too, after which the factory has
        // no player 0 to give.
        QVERIFY(!factory.player(0));
    }

    // Disposal releases the player; the sound that was playing ends with it.
    void disposeReleasesThePlayer()
    {
        FakeAudioPlayerFactory factory;
        FakeHapticFeedback haptics;
        FakeClock clock;
        RemoteSoundAlerter alerter(factory, haptics, clock, soundUrl);
        TaskProbe<> alerting(alerter.alert(AppSetting{}));
        TaskProbe<> disposing(alerter.dispose());
        QVERIFY(disposing.succeeded());
        // Being the last entry also shows that no call reaches the player after its disposal.
        QCOMPARE(factory.journal().last(), QStringLiteral("0:dispose"));
        // An alert whose sound is cut short by disposal counts as finished, not as failed.
        QVERIFY(alerting.succeeded());
        QVERIFY(!alerter.isPlaying());
    }
};

QTEST_GUILESS_MAIN(TestMessageAlerter)
#include "tst_message_alerter.moc"
