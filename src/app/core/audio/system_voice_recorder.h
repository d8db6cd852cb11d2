#pragma once

#include "core/audio/audio_recorder.h"
#include "core/audio/voice_recorder.h"

#include <QString>
#include <memory>
#include <optional>

namespace tessaro {

class Clock;

// The voice recorder over the platform's audio recorder. Files go to the
// application's private temporary folder as "qx_voice_<ms>.m4a".
class SystemVoiceRecorder final : public VoiceRecorder {
    Q_OBJECT
public:
    static constexpr int amplitudeIntervalMs = 110;

    SystemVoiceRecorder(std::unique_ptr<AudioRecorder> recorder, Clock& clock, QString tempDir,
                        QObject* parent = nullptr);
    ~SystemVoiceRecorder() override;

    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> start() override;
    QCoro::Task<std::optional<Recording>> stop() override;
    QCoro::Task<> cancel() override;
    QCoro::Task<> discard(Recording recording) override;

    // (dbfs + 50) / 50 within 0..1: -50 dBFS and below give 0, 0 dBFS gives 1.
    [[nodiscard]] static double amplitudeFromDbfs(double dbfs);
    [[nodiscard]] static AudioRecordConfig recordConfig();

    [[nodiscard]] const std::optional<QString>& currentPath() const { return currentPath_; }

private:
    // Milliseconds since the stopwatch was started; 0 when it is not running.
    qint64 stopStopwatch();

    std::unique_ptr<AudioRecorder> recorder_;
    Clock& clock_;
    QString tempDir_;
    std::optional<QString> currentPath_;
    std::optional<qint64> stopwatchStartMs_;
};

} // namespace tessaro
