/*
 * Drives AssetCallTones against fake audio players and checks what it asks of them, what it logs
 * and whether it counts as ringing. A table of step lists runs through one interpreter, which
 * starts the tasks, ends or fails playback by hand and then compares the factory's journal. Two
 * further tests cover when the hang-up request finishes and how the provider joins server address,
 * factory and container.
 */
#include "core/audio/asset_call_tones.h"
#include "core/audio/audio_player_factory.h"
#include "core/config/app_config.h"
#include "core/platform/window_container.h"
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

const QString hangUpUrl = QStringLiteral("https://api.example/static/voice/guaduan.mp3");

// Takes the text by value because QString::replace edits in place.
QString shorten(QString text)
{
    return text.replace(AssetCallTones::ringSource, QStringLiteral("RING"))
        .replace(hangUpUrl, QStringLiteral("HANGUP"));
}

} // namespace

// Qt Test calls sequences once for each row of sequences_data, and each run builds its own factory
// and tones, so no player carries over from row to row.
class TestCallTones : public QObject {
    Q_OBJECT

private slots:
    // Steps: "start", "stop", "hangup", "dispose"; "end" is how a call ends
    // (stopRing awaited, then playHangup); "ring ends"/"hangup ends" finish a
    // player's playback, "ring error" fails it; "no asset", "unreachable"
    // make the sources fail; "hold"/"release" hold the next loads.
    void sequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        // Each line is a player's number and the call it received. Numbers follow the order of
        // creation, so the hang-up player is 0 in a row that never rings and 1 after a ring.
        QTest::addColumn<QStringList>("journal");
        QTest::addColumn<QStringList>("logs");
        QTest::addColumn<bool>("ringing");

        QTest::newRow("a second start while ringing does nothing")
            << QStringList{"start", "start"}
            << QStringList{"0:setSource RING", "0:loop one", "0:play"} << QStringList{} << true;
        QTest::newRow("stop without a start makes no player and logs nothing")
            << QStringList{"stop"} << QStringList{} << QStringList{} << false;
        QTest::newRow("start after stop reuses the player and its source")
            << QStringList{"start", "stop", "start"}
            << QStringList{"0:setSource RING", "0:loop one", "0:play",
                           "0:stop",           "0:loop one", "0:play"}
            << QStringList{} << true;
        // The second stop still reaches the player because one exists by then; with no player
        // made, as in the row on stop without a start, the journal stays empty.
        QTest::newRow("a stop while idle stops the ring player again")
            << QStringList{"start", "stop", "stop"}
            << QStringList{"0:setSource RING", "0:loop one", "0:play", "0:stop", "0:stop"}
            << QStringList{} << false;
        QTest::newRow("the end of a call stops the ring, then plays the hang-up tone")
            << QStringList{"start", "end"}
            << QStringList{"0:setSource RING", "0:loop one",         "0:play",
                           "0:stop",           "1:setSource HANGUP", "1:play"}
            << QStringList{} << false;
        // Unlike the ring, whose source survives a stop, the hang-up tone has its source set again
        // before each play, though player 0 serves both times.
        QTest::newRow("the hang-up player is reused")
            << QStringList{"hangup", "hangup ends", "hangup"}
            << QStringList{"0:setSource HANGUP", "0:play", "0:setSource HANGUP", "0:play"}
            << QStringList{} << false;
        // The first start fails at setSource but leaves ringing on, so the second start does
        // nothing and the journal holds a single setSource.
        QTest::newRow("a missing ring tone is logged and ringing stays on")
            << QStringList{"no asset", "start", "start"} << QStringList{"0:setSource RING"}
            << QStringList{"[通话] 铃声播放失败：missing asset"} << true;
        QTest::newRow("a ring that fails while playing is logged")
            << QStringList{"start", "ring error"}
            << QStringList{"0:setSource RING", "0:loop one", "0:play"}
            << QStringList{"[通话] 铃声播放失败：device lost"} << true;
        QTest::newRow("an unreachable hang-up tone is logged")
            << QStringList{"unreachable", "hangup"} << QStringList{"0:setSource HANGUP"}
            << QStringList{"[通话] 挂断音播放失败：connection refused"} << false;
        // The stop arrives while setSource is still pending. Once the load is released the loop
        // mode is still set, but the ringing state is off by then, so the journal ends without a
        // play.
        QTest::newRow("a stop while the ring tone loads keeps it from starting")
            << QStringList{"hold", "start", "stop", "release"}
            << QStringList{"0:setSource RING", "0:stop", "0:loop one"} << QStringList{} << false;
        // The stop after dispose must add nothing to the journal, which ends with one dispose for
        // each player.
        QTest::newRow("dispose releases both players")
            << QStringList{"start", "hangup", "dispose", "stop"}
            << QStringList{"0:setSource RING", "0:loop one", "0:play",   "1:setSource HANGUP",
                           "1:play",           "0:dispose",  "1:dispose"}
            << QStringList{} << false;
    }
    void sequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, journal);
        QFETCH(QStringList, logs);
        QFETCH(bool, ringing);

        FakeAudioPlayerFactory factory;
        AssetCallTones tones(factory, hangUpUrl);
        LogCapture log;
        // Keeps the task of each step until the end of the row, since a later step may be what
        // lets it finish.
        std::vector<TaskProbe<>> probes;
        // Player 0 is made first; which one rings depends on the steps.
        const auto ringPlayer = [&] {
            // Searches by source because the numbers vary between rows. The result is null until a
            // player has the ring source, so a row must place "start" before "ring error".
            for (const auto& p : factory.players())
                if (p && p->source() == AssetCallTones::ringSource)
                    return p.data();
            return static_cast<test::FakeAudioPlayer*>(nullptr);
        };
        const auto hangUpPlayer = [&] {
            for (const auto& p : factory.players())
                if (p && p->source() == hangUpUrl)
                    return p.data();
            return static_cast<test::FakeAudioPlayer*>(nullptr);
        };
        // "hold" and the failing sources act on the factory, so a row lists them before the step
        // they affect. "release" frees the load of player 0 only, which has to be the held one.
        for (const QString& step : steps) {
            if (step == u"start")
                probes.emplace_back(tones.startRing());
            else if (step == u"stop")
                probes.emplace_back(tones.stopRing());
            else if (step == u"hangup")
                probes.emplace_back(tones.playHangup());
            else if (step == u"dispose")
                probes.emplace_back(tones.dispose());
            else if (step == u"end") {
                // The stop has to be finished before the hang-up tone starts; with the fakes it
                // completes at once, without an event loop.
                TaskProbe<> stopping(tones.stopRing());
                QVERIFY(stopping.succeeded());
                probes.emplace_back(tones.playHangup());
            } else if (step == u"ring ends")
                ringPlayer()->complete();
            else if (step == u"ring error")
                ringPlayer()->fail(QStringLiteral("device lost"));
            else if (step == u"hangup ends")
                hangUpPlayer()->complete();
            else if (step == u"no asset")
                factory.failSource(AssetCallTones::ringSource, QStringLiteral("missing asset"));
            else if (step == u"unreachable")
                factory.failSource(hangUpUrl, QStringLiteral("connection refused"));
            else if (step == u"hold")
                factory.holdLoads(true);
            else if (step == u"release")
                factory.player(0)->releaseLoad();
            else
                QFAIL(qPrintable("unknown step " + step));
        }

        QStringList journalShort;
        for (const QString& line : factory.journal())
            journalShort << shorten(line);
        QCOMPARE(journalShort, journal);
        // Only lines with the call tag are compared, so a row with an empty list demands that the
        // tones logged nothing under it.
        QCOMPARE(log.linesContaining(QStringLiteral("[通话]")), logs);
        QCOMPARE(tones.isRinging(), ringing);
        // Asks for no failure rather than for completion: a hang-up whose tone was never ended, as
        // in the "end" row, is still pending here. Rows with failing sources also pass through
        // this, so a playback error must be logged and not thrown to the caller.
        for (const auto& probe : probes)
            QVERIFY2(!probe.failed(), qPrintable(probe.errorText()));
    }

    // The hang-up request finishes once the tone has played out.
    void hangUpWaitsForTheToneToPlayOut()
    {
        FakeAudioPlayerFactory factory;
        AssetCallTones tones(factory, hangUpUrl);
        TaskProbe<> hangingUp(tones.playHangup());
        // The fake player ends its playback only when told to, so the task has to be waiting at
        // this point.
        QVERIFY(!hangingUp.done());
        factory.player(0)->complete();
        QVERIFY(hangingUp.succeeded());
    }

    // The provider takes the hang-up address from the window's server and
    // releases the players with the container.
    void providerUsesTheServerAndReleasesWithTheContainer()
    {
        FakeAudioPlayerFactory factory;
        WindowContainer container;
        // Both overrides come before the read of callTonesProvider, so the tones are built on the
        // fake factory and this server.
        container.overrideInstance<AudioPlayerFactory>(audioPlayerFactoryProvider, factory);
        AppConfig config;
        config.scheme = QStringLiteral("http");
        config.host = QStringLiteral("127.0.0.1:8080");
        container.overrideValue(appConfigProvider, config);

        CallTones& tones = container.read(callTonesProvider);
        TaskProbe<> ringing(tones.startRing());
        TaskProbe<> hangingUp(tones.playHangup());
        // Starting the ring writes entries 0 to 2 (setSource, loop one, play), so entry 3 is the
        // first call on the hang-up player. The host value carries its port into the address.
        QCOMPARE(factory.journal().at(3),
                 QStringLiteral("1:setSource http://127.0.0.1:8080/static/voice/guaduan.mp3"));

        container.dispose();
        QVERIFY(!factory.player(0) && !factory.player(1));
        // No event loop runs in this test, so posted events are delivered by hand. The pending
        // hang-up must then be done although its tone never played out; otherwise a caller
        // awaiting it would hang after the window is gone.
        QCoreApplication::sendPostedEvents();
        QVERIFY(hangingUp.done());
    }
};

// Creates a QCoreApplication without a GUI, which is enough because the players are fakes.
QTEST_GUILESS_MAIN(TestCallTones)
#include "tst_call_tones.moc"
