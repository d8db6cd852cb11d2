#pragma once

#include "core/audio/message_alerter.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tessaro {

class AudioPlayer;
class AudioPlayerFactory;
class HapticFeedback;

// MessageAlerter with the server's new-message sound on one player, made on
// the first sound and reused. While a sound plays (from setting its source
// until it finished or failed) another alert only vibrates.
class RemoteSoundAlerter final : public QObject, public MessageAlerter {
    Q_OBJECT

public:
    RemoteSoundAlerter(AudioPlayerFactory& factory, HapticFeedback& haptics, QString soundUrl,
                       QObject* parent = nullptr);
    ~RemoteSoundAlerter() override;

    QCoro::Task<> alert(AppSetting setting) override;
    // Releases the player; a failure reaches the caller.
    QCoro::Task<> dispose();

    [[nodiscard]] bool isPlaying() const { return playing_; }

private:
    AudioPlayerFactory& factory_;
    HapticFeedback& haptics_;
    const QString soundUrl_;
    std::unique_ptr<AudioPlayer> player_;
    bool playing_ = false;
};

} // namespace tessaro
