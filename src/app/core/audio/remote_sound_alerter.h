#pragma once

#include "core/audio/message_alerter.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace tessaro {

class AudioPlayer;
class AudioPlayerFactory;
class Clock;
class HapticFeedback;

// MessageAlerter with the server's new-message sound on one player, made on
// the first sound and reused. While a sound plays (from setting its source
// until it finished or failed) another alert only vibrates.
//
// The sound is loaded once and played again from the loaded player: setting
// the source builds a media pipeline and fetches the file, on the thread
// that delivers the messages. A sound whose load failed is not tried again
// until soundRetryMs after the failure (each message of a burst would pay
// for another fetch that fails the same way); alerts meanwhile only vibrate.
// A playback error leaves the source to be set again on the next alert.
class RemoteSoundAlerter final : public QObject, public MessageAlerter {
    Q_OBJECT

public:
    static constexpr qint64 soundRetryMs = 60'000;

    RemoteSoundAlerter(AudioPlayerFactory& factory, HapticFeedback& haptics, const Clock& clock,
                       QString soundUrl, QObject* parent = nullptr);
    ~RemoteSoundAlerter() override;

    QCoro::Task<> alert(AppSetting setting) override;
    // Releases the player; a failure reaches the caller.
    QCoro::Task<> dispose();

    [[nodiscard]] bool isPlaying() const { return playing_; }

private:
    AudioPlayerFactory& factory_;
    HapticFeedback& haptics_;
    const Clock& clock_;
    const QString soundUrl_;
    std::unique_ptr<AudioPlayer> player_;
    bool playing_ = false;
    // The player holds the sound, ready to play again.
    bool loaded_ = false;
    // When the last load failed; none once one succeeded.
    std::optional<qint64> loadFailedAtMs_;
};

} // namespace tessaro
