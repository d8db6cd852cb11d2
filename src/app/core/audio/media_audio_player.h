#pragma once

#include "core/audio/audio_output_setting.h"
#include "core/audio/audio_player.h"
#include "core/audio/audio_wait.h"
#include "core/util/app_paths.h"

#include <QMediaPlayer>
#include <memory>
#include <optional>

class QAudioOutput;

namespace tessaro {

// AudioPlayer over QtMultimedia (QMediaPlayer and QAudioOutput). Sources are
// checked by resolveAudioSource before anything is opened.
//
// Waiting coroutines are resumed on a later turn of the event loop, never
// inside a signal of the media player, so a caller may drop the player as
// soon as its wait ends.
class MediaAudioPlayer final : public AudioPlayer {
    Q_OBJECT

public:
    MediaAudioPlayer(AppPaths paths, const AudioOutputSetting& output, QObject* parent = nullptr);
    ~MediaAudioPlayer() override;

    QCoro::Task<> setSource(QString source) override;
    [[nodiscard]] QString source() const override { return source_; }
    QCoro::Task<> setLoopMode(AudioLoopMode mode) override;
    QCoro::Task<> play() override;
    QCoro::Task<> stop() override;
    QCoro::Task<> pause() override;
    QCoro::Task<> seek(qint64 positionMs) override;
    QCoro::Task<> dispose() override;

    [[nodiscard]] qint64 durationMs() const override;
    [[nodiscard]] qint64 positionMs() const override;
    [[nodiscard]] AudioProcessingState processingState() const override { return state_; }
    [[nodiscard]] bool isPlaying() const override { return playing_; }

private:
    void onMediaStatus(QMediaPlayer::MediaStatus status);
    void onError(QMediaPlayer::Error error, const QString& text);
    void finishLoad(std::exception_ptr error);
    void finishPlay(std::exception_ptr error);
    void setState(AudioProcessingState state);
    void checkUsable() const;
    void release();

    AppPaths paths_;
    // Not children: they are deleted later, so that nothing is deleted inside
    // one of their own signals.
    std::unique_ptr<QMediaPlayer, void (*)(QMediaPlayer*)> player_;
    std::unique_ptr<QAudioOutput, void (*)(QAudioOutput*)> output_;
    QString source_;
    std::optional<AudioWait> load_;
    std::optional<AudioWait> play_;
    AudioProcessingState state_ = AudioProcessingState::idle;
    bool disposed_ = false;
    bool playing_ = false;
};

} // namespace tessaro
