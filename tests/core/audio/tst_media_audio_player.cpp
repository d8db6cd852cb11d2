/*
 * Checks which source strings become a playable URL and which are refused or reported missing,
 * then plays real sounds with the audio output set to none. One set of folders, tone files and
 * links is made before the tests and shared by them. Data rows name the folders by placeholders,
 * which fill replaces at run time because the temporary paths are not known earlier. The playback
 * tests start a task, wait for it with runUntilDone and compare the states the player signalled on
 * the way.
 */
#include "core/audio/audio_source.h"
#include "core/audio/media_audio_player.h"
#include "task_probe.h"
#include "tone_wav.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <cmath>

using namespace tessaro;
using tessaro::test::TaskProbe;
using tessaro::test::toneWav;

namespace {

// A mono 16-bit WAV file of a 660 Hz tone.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // A failed write returns -1 and a short one a smaller count; both differ from the size and
    // make the result false.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Runs the event loop until the task ends (bounded, so a hang fails the test
// instead of stalling the suite).
template <typename T> bool runUntilDone(const TaskProbe<T>& probe)
{
    // The probe is polled every 5 ms. The locals captured by reference outlive exec, and both
    // timers are tied to loop, so neither can fire into a loop that is gone.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (probe.done())
            loop.quit();
    });
    poll.start(5);
    // After 30 seconds the loop quits by itself, and the function then returns false because the
    // probe is still not done.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!probe.done())
        loop.exec();
    // Asked again instead of returning true, since the loop may have ended through the time limit.
    return probe.done();
}

} // namespace

class TestMediaAudioPlayer : public QObject {
    Q_OBJECT

    QTemporaryDir root_;
    // A separate temporary folder, not one below root_, so that its files really lie outside the
    // paths the player may read.
    QTemporaryDir outside_;
    // Built from root_, which therefore has to be declared before it.
    AppPaths paths_ = AppPaths::under(root_.path());

    QString fill(QString source) const
    {
        return source.replace(QStringLiteral("{temp}"), paths_.temp())
            .replace(QStringLiteral("{docs}"), paths_.documents())
            .replace(QStringLiteral("{downloads}"), paths_.downloads())
            .replace(QStringLiteral("{outside}"), outside_.path());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!paths_.prepare());
        // mkpath also succeeds when the folder is already there.
        QVERIFY(QDir().mkpath(paths_.downloads()));
        // The same bytes go into the allowed folders and the outside one, so a refusal of the
        // outside file cannot be blamed on its being absent or broken.
        const QByteArray wav = toneWav(300);
        QVERIFY(writeFile(paths_.temp() + "/tone.wav", wav));
        QVERIFY(writeFile(paths_.documents() + "/tone.wav", wav));
        QVERIFY(writeFile(paths_.downloads() + "/tone.wav", wav));
        QVERIFY(writeFile(outside_.path() + "/tone.wav", wav));
        // Links inside our folders that lead out of them.
        QVERIFY(QFile::link(outside_.path() + "/tone.wav", paths_.temp() + "/link.wav"));
        QVERIFY(QFile::link(outside_.path(), paths_.documents() + "/linked"));
    }

    // What a source becomes: a URL, "refused" (never opened) or "missing".
    void sources_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("outcome");

        // Web addresses come back unchanged. The test calls just the resolver for rows with a URL
        // as outcome, so no network is needed.
        QTest::newRow("https") << "https://cdn.example/v/a.mp3"
                               << "https://cdn.example/v/a.mp3";
        QTest::newRow("http") << "http://127.0.0.1:8080/static/voice/notify.mp3"
                              << "http://127.0.0.1:8080/static/voice/notify.mp3";
        // An asset address is mapped to the Qt resource of the same path.
        QTest::newRow("asset") << "asset:///assets/audio/calling.mp3"
                               << "qrc:/assets/audio/calling.mp3";
        // A plain absolute path is accepted as well and comes back as a file URL.
        QTest::newRow("file in temp") << "{temp}/tone.wav"
                                      << "file://{temp}/tone.wav";
        QTest::newRow("file url in documents") << "file://{docs}/tone.wav"
                                               << "file://{docs}/tone.wav";
        QTest::newRow("file in downloads") << "{downloads}/tone.wav"
                                           << "file://{downloads}/tone.wav";

        // "missing" means that the location is permitted but nothing is there; "refused" means
        // that the location itself is not permitted.
        QTest::newRow("missing asset") << "asset:///assets/audio/nothing.mp3"
                                       << "missing";
        QTest::newRow("missing file in temp") << "{temp}/gone.m4a"
                                              << "missing";

        QTest::newRow("file outside our folders") << "{outside}/tone.wav"
                                                  << "refused";
        QTest::newRow("file url outside our folders") << "file://{outside}/tone.wav"
                                                      << "refused";
        QTest::newRow("system file") << "/etc/hostname"
                                     << "refused";
        // The test makes no such file, yet the outcome is "refused" and not "missing": where a
        // path leads counts before whether it exists.
        QTest::newRow("dot-dot out of temp") << "{temp}/../../outside.wav"
                                             << "refused";
        // The path's text lies inside temp, so a comparison of prefixes would let it through. The
        // link has to be followed before the location is judged.
        QTest::newRow("link in temp to a file outside") << "{temp}/link.wav"
                                                        << "refused";
        // Here the link is a folder in the middle of the path and the last part is an ordinary
        // file, so checking just the last part for being a link is not enough.
        QTest::newRow("file behind a linked folder") << "{docs}/linked/tone.wav"
                                                     << "refused";
        // The folder is not a file below itself, so equality with an allowed folder is not enough.
        QTest::newRow("the temp folder itself") << "{temp}"
                                                << "refused";
        // The path behind the host leads to the existing tone file, with a doubled slash because
        // {temp} expands to an absolute path. The host is what has to get it refused.
        QTest::newRow("file url on another host") << "file://host/{temp}/tone.wav"
                                                  << "refused";
        QTest::newRow("relative path") << "tone.wav"
                                       << "refused";
        QTest::newRow("empty") << ""
                               << "refused";
        QTest::newRow("ftp") << "ftp://cdn.example/a.mp3"
                             << "refused";
        // Names the very resource that the asset row resolves to, but callers have to use the
        // asset form.
        QTest::newRow("qrc directly") << "qrc:/assets/audio/calling.mp3"
                                      << "refused";
        QTest::newRow("data url") << "data:audio/mpeg;base64,AAAA"
                                  << "refused";
        QTest::newRow("http without a host") << "http:///a.mp3"
                                             << "refused";
        QTest::newRow("asset outside the assets") << "asset:///qt/etc/qt.conf"
                                                  << "refused";
        // The text begins with the assets folder, but once the dot-dot is resolved it names
        // /i18n/en.json, outside of it.
        QTest::newRow("asset climbing out") << "asset:///assets/../i18n/en.json"
                                            << "refused";
        QTest::newRow("asset with a host") << "asset://x/assets/audio/calling.mp3"
                                           << "refused";
    }
    void sources()
    {
        QFETCH(QString, source);
        QFETCH(QString, outcome);
        source = fill(source);
        outcome = fill(outcome);

        QString got;
        try {
            // AudioSourceRefused also counts as an AudioPlayerError, as the probe checks below
            // require, so it has to be caught first; the other order would turn each refusal into
            // "missing".
            got = resolveAudioSource(source, paths_).toString();
        } catch (const AudioSourceRefused&) {
            got = QStringLiteral("refused");
        } catch (const AudioPlayerError&) {
            got = QStringLiteral("missing");
        }
        QCOMPARE(got, outcome);

        // The player refuses the same sources before it opens anything.
        if (outcome == u"refused" || outcome == u"missing") {
            MediaAudioPlayer player(paths_, {.kind = AudioOutputSetting::Kind::none});
            TaskProbe<> loading(player.setSource(source));
            // No event loop has run: a bad source has to fail within the call itself.
            QVERIFY(loading.done());
            // An exact match in both directions: a missing file must not be reported as refused.
            QCOMPARE(loading.failedWith<AudioSourceRefused>(), outcome == u"refused");
            QVERIFY(loading.failedWith<AudioPlayerError>());
            // A rejected source leaves the player as it was built, without passing on to loading.
            QCOMPARE(player.processingState(), AudioProcessingState::idle);
        }
    }

    // The real player on this machine, without a sound device: the embedded
    // ring tone and a short local file load and play to their end. (The
    // length is known once playback has started.)
    void playsForReal_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<qint64>("minDurationMs");
        QTest::newRow("embedded ring tone") << "asset:///assets/audio/calling.mp3" << qint64(1500);
        QTest::newRow("local file") << "{temp}/tone.wav" << qint64(200);
    }
    void playsForReal()
    {
        QFETCH(QString, source);
        QFETCH(qint64, minDurationMs);
        MediaAudioPlayer player(paths_, {.kind = AudioOutputSetting::Kind::none});
        QList<AudioProcessingState> states;
        // Connected before setSource, because the first state expected below, loading, is
        // signalled during that call.
        connect(&player, &AudioPlayer::processingStateChanged, this,
                [&](AudioProcessingState s) { states << s; });

        TaskProbe<> loading(player.setSource(fill(source)));
        QVERIFY(runUntilDone(loading));
        QVERIFY2(loading.succeeded(), qPrintable(loading.errorText()));
        QCOMPARE(player.processingState(), AudioProcessingState::ready);

        // The play task ends when the sound has ended, not when it starts, which is why the last
        // state can be checked right after it.
        TaskProbe<> playing(player.play());
        QVERIFY(runUntilDone(playing));
        QVERIFY2(playing.succeeded(), qPrintable(playing.errorText()));
        QCOMPARE(states.first(), AudioProcessingState::loading);
        QCOMPARE(states.last(), AudioProcessingState::completed);
        // A lower bound is enough, since decoders may report a slightly different length.
        QVERIFY2(player.durationMs() >= minDurationMs,
                 qPrintable(QString::number(player.durationMs())));
    }

    // A sound played to its end plays again, from its start, on play()
    // alone: the new-message alert replays its loaded sound this way.
    void playsAgainAfterTheEndWithoutANewSource()
    {
        MediaAudioPlayer player(paths_, {.kind = AudioOutputSetting::Kind::none});
        TaskProbe<> loading(player.setSource(paths_.temp() + "/tone.wav"));
        QVERIFY(runUntilDone(loading));
        QVERIFY2(loading.succeeded(), qPrintable(loading.errorText()));
        TaskProbe<> first(player.play());
        QVERIFY(runUntilDone(first));
        QVERIFY2(first.succeeded(), qPrintable(first.errorText()));
        QCOMPARE(player.processingState(), AudioProcessingState::completed);

        // These observers are attached after the first pass, so what they collect belongs to the
        // second one.
        QList<AudioProcessingState> states;
        bool startedAgain = false;
        connect(&player, &AudioPlayer::processingStateChanged, this,
                [&](AudioProcessingState s) { states << s; });
        // The or-assignment keeps the flag set when playing turns false again at the end of the
        // sound.
        connect(&player, &AudioPlayer::playingChanged, this,
                [&](bool playing) { startedAgain |= playing; });
        TaskProbe<> again(player.play());
        QVERIFY(runUntilDone(again));
        QVERIFY2(again.succeeded(), qPrintable(again.errorText()));
        QVERIFY(startedAgain);
        QVERIFY(!states.isEmpty());
        QCOMPARE(states.last(), AudioProcessingState::completed);
        // The player gives back the source as it was passed in, a plain path here, not the file
        // URL it resolves to.
        QCOMPARE(player.source(), paths_.temp() + "/tone.wav");
    }

    // stop() ends an endless loop: the play request completes.
    void stopEndsALoopingPlayback()
    {
        MediaAudioPlayer player(paths_, {.kind = AudioOutputSetting::Kind::none});
        TaskProbe<> loading(player.setSource(paths_.temp() + "/tone.wav"));
        QVERIFY(runUntilDone(loading));
        QVERIFY(loading.succeeded());
        // Set before play, so that the first pass already loops.
        TaskProbe<> looping(player.setLoopMode(AudioLoopMode::one));
        TaskProbe<> playing(player.play());
        bool passedOnce = false;
        // The comparison binds tighter than the or-assignment, so one completed state is enough to
        // keep the flag true.
        connect(&player, &AudioPlayer::processingStateChanged, this, [&](AudioProcessingState s) {
            passedOnce |= s == AudioProcessingState::completed;
        });
        QEventLoop loop;
        // The zero timer ends the loop after it has handled pending events, which gives the player
        // a turn before the request is checked to be still open.
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(!playing.done());
        TaskProbe<> stopping(player.stop());
        QVERIFY(stopping.succeeded());
        // stop itself is done at once, while the play request it ends may need the event loop to
        // finish.
        QVERIFY(runUntilDone(playing));
        QVERIFY(playing.succeeded());
        // Checked last so that it also covers stop: ending a loop must not be reported as reaching
        // the end of the sound.
        QVERIFY(!passedOnce);
    }

    // A file that is ours but not audio fails the load instead of hanging.
    void unreadableFileFailsTheLoad()
    {
        // The path is allowed and the file exists, so the source resolves; the error has to come
        // from the decoding of these 4096 equal bytes.
        QVERIFY(writeFile(paths_.temp() + "/noise.mp3", QByteArray(4096, 'x')));
        MediaAudioPlayer player(paths_, {.kind = AudioOutputSetting::Kind::none});
        TaskProbe<> loading(player.setSource(paths_.temp() + "/noise.mp3"));
        QVERIFY(runUntilDone(loading));
        QVERIFY(loading.failedWith<AudioPlayerError>());
    }
};

QTEST_GUILESS_MAIN(TestMediaAudioPlayer)
#include "tst_media_audio_player.moc"
