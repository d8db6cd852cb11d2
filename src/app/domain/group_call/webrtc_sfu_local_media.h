#pragma once

#include "domain/call/webrtc_call_media_engine.h"
#include "domain/group_call/sfu_local_media.h"

#include <QHash>
#include <functional>
#include <optional>

namespace tessaro {

// The member's own media over the window's sources: the microphone, and the
// X11 capture of a screen or window with the computer's sound. The sources
// are read each time a capture starts: the desktop devices, or test tones
// and patterns only where the window's call media options ask for them.
class WebrtcSfuLocalMedia final : public SfuLocalMedia {
public:
    using Sources = std::function<CallMediaSources()>;

    // No sources: the desktop devices.
    explicit WebrtcSfuLocalMedia(Sources sources = {});
    ~WebrtcSfuLocalMedia() override;

    QCoro::Task<> startMicrophone() override;
    void setMicrophoneEnabled(bool enabled) override;
    QCoro::Task<> startScreen(std::optional<QString> sourceId, bool withAudio) override;
    void stopScreen() override;
    [[nodiscard]] bool hasScreen() const override { return screen_.has_value(); }
    [[nodiscard]] QList<SfuLocalTrack> publishableTracks() const override;
    [[nodiscard]] bool screenAudioSharing() const override;
    [[nodiscard]] SfuMediaTrackPtr trackOf(const QString& name) const override;
    QCoro::Task<bool> requestScreenSharePermission() override;
    QCoro::Task<> setSpeakerEnabled(bool on) override;
    int addScreenTrackReplacedListener(std::function<void()> listener) override;
    void removeScreenTrackReplacedListener(int handle) override;
    void dispose() override;

    // What the screen was captured with, while one is held.
    [[nodiscard]] std::optional<QString> screenSourceId() const { return screenSourceId_; }
    [[nodiscard]] bool screenAudioAsked() const { return screenAudioAsked_; }

private:
    [[nodiscard]] CallMediaSources sources() const;

    Sources sources_;
    std::optional<SfuLocalStream> microphone_;
    std::optional<SfuLocalStream> screen_;
    std::optional<QString> screenSourceId_;
    bool screenAudioAsked_ = false;
    QHash<int, std::function<void()>> screenListeners_;
    int nextListener_ = 1;
};

} // namespace tessaro
