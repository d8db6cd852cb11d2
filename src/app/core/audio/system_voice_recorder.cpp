/*
 * Records a voice message through the platform recorder it owns and turns the result into a
 * Recording. start() names a file in the temporary folder and starts the stopwatch; stop() and
 * cancel() both end the stopwatch and forget the path, but only stop() can return a Recording,
 * whose file discard() deletes. Levels coming from the recorder are passed on as amplitudes
 * between 0 and 1.
 */
#include "core/audio/system_voice_recorder.h"

#include "core/audio/gst_audio_recorder.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/util/app_paths.h"
#include "core/util/clock.h"
#include "core/util/owner_guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace tessaro {
namespace {

// A failed delete leaves a file in our private temporary folder, which is
// harmless; the caller must not fail for it.
void removeQuietly(const QString& path)
{
    if (QFileInfo::exists(path))
        QFile::remove(path);
}

} // namespace

SystemVoiceRecorder::SystemVoiceRecorder(std::unique_ptr<AudioRecorder> recorder, Clock& clock,
                                         QString tempDir, QObject* parent)
    : VoiceRecorder(parent), recorder_(std::move(recorder)), clock_(clock),
      tempDir_(std::move(tempDir))
{
    connect(recorder_.get(), &AudioRecorder::levelDbfs, this,
            [this](double dbfs) { emit amplitude(amplitudeFromDbfs(dbfs)); });
}

SystemVoiceRecorder::~SystemVoiceRecorder() = default;

double SystemVoiceRecorder::amplitudeFromDbfs(double dbfs)
{
    // Silence is reported as minus infinity; a broken reading as NaN.
    if (std::isnan(dbfs))
        return 0.0;
    // Linear between the limits: -25 dBFS gives 25 / 50 = 0.5. Minus infinity survives the sum and
    // is clamped to 0. NaN has to be caught above, because clamp() compares and would hand it
    // through unchanged.
    return std::clamp((dbfs + 50.0) / 50.0, 0.0, 1.0);
}

AudioRecordConfig SystemVoiceRecorder::recordConfig()
{
    AudioRecordConfig config;
    config.bitRate = 24'000;
    config.sampleRate = 16'000;
    config.channels = 1;
    config.levelIntervalMs = amplitudeIntervalMs;
    return config;
}

qint64 SystemVoiceRecorder::stopStopwatch()
{
    if (!stopwatchStartMs_)
        return 0;
    // The exchange empties the start time while reading it, so a second call returns 0 instead of
    // measuring the same recording again.
    const qint64 elapsed = clock_.monotonicMs() - *std::exchange(stopwatchStartMs_, std::nullopt);
    return std::max<qint64>(0, elapsed);
}

QCoro::Task<bool> SystemVoiceRecorder::hasPermission()
{
    OwnerGuard guard(this);
    const bool allowed = co_await guard(recorder_->hasPermission());
    co_return allowed;
}

QCoro::Task<> SystemVoiceRecorder::start()
{
    OwnerGuard guard(this);
    // nowMs() supplies the number in the name, 1234 giving qx_voice_1234.m4a, while the duration
    // is measured with the monotonic clock.
    const QString path =
        QDir(tempDir_).filePath(QStringLiteral("qx_voice_%1.m4a").arg(clock_.nowMs()));
    co_await guard(recorder_->start(recordConfig(), path));
    // Path and stopwatch are set only once the recorder has started: a start that throws leaves
    // both as they were, and the time spent starting is not counted.
    currentPath_ = path;
    stopwatchStartMs_ = clock_.monotonicMs();
}

QCoro::Task<std::optional<Recording>> SystemVoiceRecorder::stop()
{
    OwnerGuard guard(this);
    // Read before the wait, so the time the recorder takes to finish the file does not lengthen
    // the recording.
    const qint64 elapsedMs = stopStopwatch();
    // Cleared before the platform call, so a failing stop leaves no stale path.
    const std::optional<QString> remembered = std::exchange(currentPath_, std::nullopt);
    std::optional<QString> path = co_await guard(recorder_->stop());
    // The path the recorder reports wins; the one remembered from start() stands in when it
    // reports none. With neither, nothing was recorded.
    if (!path)
        path = remembered;
    if (!path)
        co_return std::nullopt;
    const QFileInfo file(*path);
    // A path without a file still yields a Recording, with size 0.
    const qint64 size = file.exists() ? file.size() : 0;
    co_return Recording{*path, elapsedMs, size};
}

QCoro::Task<> SystemVoiceRecorder::cancel()
{
    OwnerGuard guard(this);
    stopStopwatch();
    // Held in a local so that the file can still be deleted after the recorder's cancel() has
    // failed.
    const std::optional<QString> path = std::exchange(currentPath_, std::nullopt);
    try {
        co_await guard(recorder_->cancel());
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        // The recording is thrown away either way.
    }
    if (path)
        removeQuietly(*path);
}

QCoro::Task<> SystemVoiceRecorder::discard(Recording recording)
{
    removeQuietly(recording.path);
    co_return;
}

const Provider<VoiceRecorder> voiceRecorderProvider{
    QStringLiteral("voiceRecorder"), [](WindowContainer& c) {
        auto recorder = std::make_unique<GstAudioRecorder>(
            QString::fromLatin1(GstAudioRecorder::microphoneSource), c.read(schedulerProvider));
        return std::make_unique<SystemVoiceRecorder>(std::move(recorder), c.read(clockProvider),
                                                     c.read(appPathsProvider).temp());
    }};

} // namespace tessaro
