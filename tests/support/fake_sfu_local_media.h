#pragma once

#include "domain/group_call/sfu_local_media.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <optional>

namespace tessaro::test {

// The member's media as a script: a microphone and a screen that open at
// once or fail with the text given, tracks with fresh ids per capture, and
// the replaced-capture listeners the test can fire. Every call lands in
// `calls` ("startMicrophone", "mic off", "startScreen 3 audio", "stopScreen",
// "dispose", ...).
class FakeSfuLocalMedia final : public SfuLocalMedia {
public:
    QStringList calls;
    // Set: startMicrophone / startScreen throw StateError with this text.
    std::optional<QString> microphoneError;
    std::optional<QString> screenError;
    // The next capture carries sound.
    bool screenWithAudio = false;

    QCoro::Task<> startMicrophone() override;
    void setMicrophoneEnabled(bool enabled) override;
    QCoro::Task<> startScreen(std::optional<QString> sourceId, bool withAudio) override;
    void stopScreen() override;
    [[nodiscard]] bool hasScreen() const override { return screen_ != nullptr; }
    [[nodiscard]] QList<SfuLocalTrack> publishableTracks() const override;
    [[nodiscard]] bool screenAudioSharing() const override { return screenAudio_ != nullptr; }
    [[nodiscard]] SfuMediaTrackPtr trackOf(const QString& name) const override;
    QCoro::Task<bool> requestScreenSharePermission() override;
    QCoro::Task<> setSpeakerEnabled(bool on) override;
    int addScreenTrackReplacedListener(std::function<void()> listener) override;
    void removeScreenTrackReplacedListener(int handle) override;
    void dispose() override;

    [[nodiscard]] bool microphoneOn() const { return mic_ && mic_->enabled(); }
    [[nodiscard]] int listenerCount() const { return static_cast<int>(listeners_.size()); }
    // The capture is rebuilt with new tracks (withAudio: and sound); the
    // listeners hear of it.
    void replaceScreen(bool withAudio);
    // The capture is gone; the listeners hear of it.
    void loseScreen();

private:
    void replaceScreenTracks(bool withAudio);
    void tellListeners();

    SfuMediaTrackPtr mic_;
    SfuMediaTrackPtr screen_;
    SfuMediaTrackPtr screenAudio_;
    int nextTrack_ = 1;
    int nextListener_ = 1;
    QHash<int, std::function<void()>> listeners_;
};

} // namespace tessaro::test
