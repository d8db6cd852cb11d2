/*
 * Tests SystemVoiceRecorder against a scripted platform recorder: the file name and settings it
 * passes on, the duration and size it reports, how it handles failures, and when it deletes files.
 * A test sets the fake's flags, calls the recorder through a Harness and then looks at the fake's
 * call list, the remembered path and the disk. The fake's tasks finish without suspending, so
 * probes are read right after the call and no event loop is run. Clock readings are set by hand,
 * which makes file names and durations exact.
 */
#include "core/audio/system_voice_recorder.h"
#include "fake_scheduler.h"
#include "task_probe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::TaskProbe;

namespace {

// The platform recorder as a script: what each call answers, and a record of
// the calls. start may write a file like a real recorder would.
class FakeAudioRecorder final : public AudioRecorder {
    Q_OBJECT
public:
    // The flags are read when a method runs, so a test can change them between two calls.
    bool permission = true;
    bool failStart = false;
    bool failStop = false;
    bool failCancel = false;
    bool writeFileOnStart = true;
    // What stop answers: the path it recorded to, or none.
    bool stopReturnsPath = true;

    // A call is noted before its failure flag is looked at, so failed calls appear here as well.
    QStringList calls;
    // Empty until a start succeeds; a failing start leaves this and lastPath as they were.
    std::optional<AudioRecordConfig> lastConfig;
    // Not cleared by stop or cancel, so a later stop would answer the same path again unless
    // stopReturnsPath is off.
    QString lastPath;

    QCoro::Task<bool> hasPermission() override
    {
        calls << QStringLiteral("hasPermission");
        co_return permission;
    }
    QCoro::Task<> start(AudioRecordConfig config, QString path) override
    {
        calls << QStringLiteral("start");
        // Thrown inside a coroutine, the exception is kept in the task and reaches whoever awaits
        // it, not the line that made the call. No file has been written at this point.
        if (failStart)
            throw std::runtime_error("no input device");
        lastConfig = config;
        lastPath = path;
        // The 1234 bytes are the size that the stop tests expect to find in the Recording.
        if (writeFileOnStart) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(QByteArray(1234, 'a'));
        }
        // The one coroutine keyword in this body: without it the function would be an ordinary one
        // with no Task to return.
        co_return;
    }
    QCoro::Task<std::optional<QString>> stop() override
    {
        calls << QStringLiteral("stop");
        if (failStop)
            throw std::runtime_error("encoder failed");
        if (!stopReturnsPath)
            co_return std::nullopt;
        co_return lastPath;
    }
    QCoro::Task<> cancel() override
    {
        calls << QStringLiteral("cancel");
        if (failCancel)
            throw std::runtime_error("already gone");
        co_return;
    }
};

struct Harness {
    // The starting time ends up in the file name, see expectedPath.
    FakeClock clock{1'700'000'123'456};
    QTemporaryDir dir;
    // Borrowed from recorder, which owns the fake; tests use it to set flags and read calls.
    FakeAudioRecorder* platform = nullptr;
    // Declared after clock and dir, which it works with, so it is destroyed first.
    std::unique_ptr<SystemVoiceRecorder> recorder;

    Harness()
    {
        auto fake = std::make_unique<FakeAudioRecorder>();
        // Has to be fetched before the move, which leaves fake empty.
        platform = fake.get();
        recorder = std::make_unique<SystemVoiceRecorder>(std::move(fake), clock, dir.path());
    }

    [[nodiscard]] QString expectedPath() const
    {
        // Built from the clock's starting value, so it holds for recordings started before a test
        // moves the clock.
        return QDir(dir.path()).filePath(QStringLiteral("qx_voice_1700000123456.m4a"));
    }
    bool start()
    {
        // True means finished without an error. Tests that need the error text use a probe of
        // their own.
        TaskProbe<> probe(recorder->start());
        return probe.succeeded();
    }
    std::optional<Recording> stop()
    {
        // A failed stop and a stop with nothing recorded both give an empty result; the warning
        // tells them apart in the test output.
        TaskProbe<std::optional<Recording>> probe(recorder->stop());
        if (!probe.succeeded())
            qWarning() << "stop failed:" << probe.errorText();
        return probe.succeeded() ? probe.value() : std::nullopt;
    }
};

} // namespace

class TestSystemVoiceRecorder : public QObject {
    Q_OBJECT

private slots:
    void recordsIntoATimedFileInTheTempFolder_data()
    {
        // The wall clock set while recording: the duration is a length of
        // time, which that does not change.
        QTest::addColumn<qint64>("wallSetByMs");
        QTest::newRow("wall clock left alone") << qint64(0);
        QTest::newRow("wall clock set an hour forward") << qint64(3'600'000);
        QTest::newRow("wall clock set an hour back") << qint64(-3'600'000);
    }
    void recordsIntoATimedFileInTheTempFolder()
    {
        QFETCH(qint64, wallSetByMs);
        Harness h;
        QVERIFY(h.dir.isValid());
        QVERIFY(h.start());
        QCOMPARE(h.platform->lastPath, h.expectedPath());
        QCOMPARE(h.recorder->currentPath().value_or(QString()), h.expectedPath());
        // value() throws if start never reached the platform, which ends the test instead of
        // comparing defaults.
        const AudioRecordConfig config = h.platform->lastConfig.value();
        QCOMPARE(config.bitRate, 24'000);
        QCOMPARE(config.sampleRate, 16'000);
        QCOMPARE(config.channels, 1);
        QCOMPARE(config.levelIntervalMs, 110);

        // The duration is the stopwatch's, from the end of start to stop.
        h.clock.passMs(1'000);
        // Shifts the wall clock alone, between two stretches of passed time. The sum stays 1'000 +
        // 1'345 = 2'345 ms, also when the clock is set an hour back, where a difference of wall
        // times would be negative.
        h.clock.setWallMs(h.clock.nowMs() + wallSetByMs);
        h.clock.passMs(1'345);
        const auto recording = h.stop();
        QVERIFY(recording);
        QCOMPARE(*recording, (Recording{h.expectedPath(), 2'345, 1234}));
        QCOMPARE(recording->toString(), QStringLiteral("Recording(") + h.expectedPath() +
                                            QStringLiteral(", 2345ms, 1234 B)"));
        // After stop the recorder forgets the path but leaves the file on disk; it now belongs to
        // the caller, who can hand it to discard.
        QVERIFY(!h.recorder->currentPath());
        QVERIFY(QFileInfo::exists(h.expectedPath()));
    }

    void stopFindsThePathOrNone_data()
    {
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("platformReturnsPath");
        QTest::addColumn<bool>("fileVanishes");
        QTest::addColumn<bool>("expectRecording");
        QTest::addColumn<qint64>("size");

        QTest::newRow("platform gives the path") << true << true << false << true << qint64(1234);
        // The fake answers nothing, so the path has to come from what the recorder remembered at
        // start.
        QTest::newRow("platform gives none: the remembered path")
            << true << false << false << true << qint64(1234);
        // The platform must answer none here too: with stopReturnsPath on, the fake would return
        // its empty lastPath as if it were a recording.
        QTest::newRow("nothing recorded, nothing remembered")
            << false << false << false << false << qint64(0);
        // A missing file is no error for stop: the recording is still returned, with size 0.
        QTest::newRow("the file vanished: size 0") << true << true << true << true << qint64(0);
    }
    void stopFindsThePathOrNone()
    {
        QFETCH(bool, started);
        QFETCH(bool, platformReturnsPath);
        QFETCH(bool, fileVanishes);
        QFETCH(bool, expectRecording);
        QFETCH(qint64, size);

        Harness h;
        h.platform->stopReturnsPath = platformReturnsPath;
        if (started)
            QVERIFY(h.start());
        if (fileVanishes)
            QVERIFY(QFile::remove(h.expectedPath()));
        // Moved after start and before stop, which makes 500 ms the expected duration.
        h.clock.setNowMs(h.clock.nowMs() + 500);

        TaskProbe<std::optional<Recording>> stop(h.recorder->stop());
        QVERIFY2(stop.succeeded(), qPrintable(stop.errorText()));
        QCOMPARE(stop.value().has_value(), expectRecording);
        if (expectRecording) {
            QCOMPARE(stop.value()->path, h.expectedPath());
            QCOMPARE(stop.value()->durationMs, qint64(500));
            QCOMPARE(stop.value()->size, size);
        }
        // Holds for the row without a start as well: the platform is asked even when the recorder
        // remembers nothing.
        QCOMPARE(h.platform->calls.last(), QStringLiteral("stop"));
    }

    void platformFailuresPropagateAndClearThePath()
    {
        Harness h;
        h.platform->failStart = true;
        TaskProbe<> start(h.recorder->start());
        QVERIFY(start.failed());
        QCOMPARE(start.errorText(), QStringLiteral("no input device"));
        // A failed start must not leave a path behind, or a later stop would report a recording
        // that was never made.
        QVERIFY(!h.recorder->currentPath());

        h.platform->failStart = false;
        QVERIFY(h.start());
        h.platform->failStop = true;
        TaskProbe<std::optional<Recording>> stop(h.recorder->stop());
        QVERIFY(stop.failed());
        QCOMPARE(stop.errorText(), QStringLiteral("encoder failed"));
        QVERIFY(!h.recorder->currentPath());
        // The path is forgotten: a second stop (platform now fine, it has
        // nothing) returns none.
        h.platform->failStop = false;
        // Needed because the fake still holds the path from the successful start and would answer
        // with it.
        h.platform->stopReturnsPath = false;
        QVERIFY(!h.stop());
    }

    void cancelAndDiscardDeleteTheFile_data()
    {
        QTest::addColumn<bool>("cancelFails");
        QTest::newRow("cancel succeeds") << false;
        QTest::newRow("cancel fails, ignored") << true;
    }
    void cancelAndDiscardDeleteTheFile()
    {
        QFETCH(bool, cancelFails);
        Harness h;
        // Stays set for the whole test, so the two later cancels run into the same platform
        // failure.
        h.platform->failCancel = cancelFails;
        QVERIFY(h.start());
        QVERIFY(QFileInfo::exists(h.expectedPath()));

        TaskProbe<> cancel(h.recorder->cancel());
        // The platform's exception is swallowed, and the file must be deleted in spite of it.
        QVERIFY2(cancel.succeeded(), qPrintable(cancel.errorText()));
        QVERIFY(!QFileInfo::exists(h.expectedPath()));
        QVERIFY(!h.recorder->currentPath());
        QCOMPARE(h.platform->calls.last(), QStringLiteral("cancel"));

        // Cancelling with nothing recorded, and with the file already gone.
        TaskProbe<> again(h.recorder->cancel());
        QVERIFY(again.succeeded());
        // The next start succeeds and remembers a path but writes nothing, so cancel finds no file
        // to delete.
        h.platform->writeFileOnStart = false;
        QVERIFY(h.start());
        TaskProbe<> noFile(h.recorder->cancel());
        QVERIFY(noFile.succeeded());
    }

    void discardDeletesAFinishedRecording()
    {
        Harness h;
        QVERIFY(h.start());
        const auto recording = h.stop();
        QVERIFY(recording);
        QVERIFY(QFileInfo::exists(recording->path));
        // The path comes from the recording passed in, since stop has already cleared the
        // remembered one.
        TaskProbe<> discard(h.recorder->discard(*recording));
        QVERIFY(discard.succeeded());
        QVERIFY(!QFileInfo::exists(recording->path));
        // A second discard of the same recording finds no file and is fine.
        TaskProbe<> twice(h.recorder->discard(*recording));
        QVERIFY(twice.succeeded());
    }

    void permissionIsThePlatforms_data()
    {
        QTest::addColumn<bool>("permission");
        QTest::newRow("allowed") << true;
        QTest::newRow("refused") << false;
    }
    void permissionIsThePlatforms()
    {
        QFETCH(bool, permission);
        Harness h;
        h.platform->permission = permission;
        // The answer is passed through unchanged, and a refusal is a plain false, not an error.
        TaskProbe<bool> probe(h.recorder->hasPermission());
        QVERIFY(probe.succeeded());
        QCOMPARE(probe.value(), permission);
    }

    void amplitudeMapsDbfs_data()
    {
        QTest::addColumn<double>("dbfs");
        QTest::addColumn<double>("amplitude");
        // The finite rows fit (dbfs + 50) / 50, held between 0 and 1: -60 gives -0.2 and becomes
        // 0, -25 gives 0.5, -10 gives 0.8, and +3 gives 1.06 and becomes 1.
        QTest::newRow("-60") << -60.0 << 0.0;
        QTest::newRow("-50") << -50.0 << 0.0;
        QTest::newRow("-25") << -25.0 << 0.5;
        QTest::newRow("-10") << -10.0 << 0.8;
        QTest::newRow("0") << 0.0 << 1.0;
        QTest::newRow("+3") << 3.0 << 1.0;
        // Minus infinity is the level of pure digital silence, the logarithm of zero.
        QTest::newRow("silence") << -std::numeric_limits<double>::infinity() << 0.0;
        // Comparisons with NaN are false, so a plain clamp could let it through; the result has to
        // be 0 all the same.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    }
    void amplitudeMapsDbfs()
    {
        QFETCH(double, dbfs);
        QFETCH(double, amplitude);
        QCOMPARE(SystemVoiceRecorder::amplitudeFromDbfs(dbfs), amplitude);

        // The stream carries the same mapping of the platform's readings.
        Harness h;
        // Attached before the reading is sent. The signal passes through directly, so the spy
        // holds it as soon as emit returns.
        QSignalSpy spy(h.recorder.get(), &VoiceRecorder::amplitude);
        emit h.platform->levelDbfs(dbfs);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().first().toDouble(), amplitude);
    }
};

QTEST_GUILESS_MAIN(TestSystemVoiceRecorder)
#include "tst_system_voice_recorder.moc"
