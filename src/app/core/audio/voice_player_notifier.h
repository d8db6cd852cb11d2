#pragma once

#include "core/audio/audio_player.h"
#include "core/platform/provider.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace tessaro {

class AudioPlayerFactory;

// Plays one voice message at a time and tells every voice bubble which one
// is playing: state() is the playing message's URL, none when nothing plays.
// The state is the guard: it changes before the first wait of a playback, so
// a bubble tapped while another one is starting ends the other one.
class VoicePlayerNotifier : public QObject {
    Q_OBJECT

public:
    explicit VoicePlayerNotifier(AudioPlayerFactory& factory, QObject* parent = nullptr);
    ~VoicePlayerNotifier() override;

    [[nodiscard]] const std::optional<QString>& state() const { return state_; }

    // The playing URL: stops it. Another URL: stops whatever plays and plays
    // this one until it ends. An empty URL does nothing. Never throws for a
    // playback failure: it is logged and clears the state if it still holds
    // this URL.
    QCoro::Task<> toggle(QString url);
    // Clears the state and stops the player; a failure of the player's stop
    // reaches the caller.
    QCoro::Task<> stop();

    // The two steps that touch the player.
    QCoro::Task<> startEngine(QString url);
    QCoro::Task<> stopEngine();

signals:
    void stateChanged();

private:
    void setState(std::optional<QString> state);
    AudioPlayer& ensurePlayer();
    void onPlayerState(AudioProcessingState state);

    AudioPlayerFactory& factory_;
    std::unique_ptr<AudioPlayer> player_;
    QMetaObject::Connection subscription_;
    std::optional<QString> state_;
};

extern const Provider<VoicePlayerNotifier> voicePlayingProvider;

} // namespace tessaro
