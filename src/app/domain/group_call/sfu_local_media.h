#pragma once

#include "domain/group_call/sfu_media.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tessaro {

// The member's own media in a group call: the microphone, and while sharing
// the captured screen with its sound, named by the SFU's track names. One
// per window, used by one call after another; leaving a room disposes its
// streams, so the next call starts with none.
class SfuLocalMedia {
public:
    virtual ~SfuLocalMedia() = default;

    // Opens the microphone (audio only) unless one is held; a failure
    // passes to the caller.
    virtual QCoro::Task<> startMicrophone() = 0;
    // Enables or disables every audio track of the microphone; nothing
    // without one.
    virtual void setMicrophoneEnabled(bool enabled) = 0;
    // Captures the desktop source (none: the whole screen) unless a screen
    // is held. A capture without a picture is released and StateError
    // "屏幕流里没有画面" thrown; other capture failures pass to the caller.
    virtual QCoro::Task<> startScreen(std::optional<QString> sourceId, bool withAudio) = 0;
    // Forgets the screen, then stops and releases it.
    virtual void stopScreen() = 0;
    [[nodiscard]] virtual bool hasScreen() const = 0;
    // "mic" always; "screen" while a screen is held; "screen-audio" while
    // screenAudioSharing().
    [[nodiscard]] virtual QList<SfuLocalTrack> publishableTracks() const = 0;
    // A screen is held and it has at least one audio track.
    [[nodiscard]] virtual bool screenAudioSharing() const = 0;
    // The first audio track of the microphone ("mic"), the first video
    // ("screen") or audio ("screen-audio") track of the screen; none for
    // any other name or a missing stream.
    [[nodiscard]] virtual SfuMediaTrackPtr trackOf(const QString& name) const = 0;
    // The platform's screen-capture permission.
    virtual QCoro::Task<bool> requestScreenSharePermission() = 0;
    // Routes sound to the speaker; a platform without the switch ignores it.
    virtual QCoro::Task<> setSpeakerEnabled(bool on) = 0;
    // Called when the screen capture was rebuilt with new tracks while
    // sharing (nothing on the desktop does so). Returns a handle for removal.
    virtual int addScreenTrackReplacedListener(std::function<void()> listener) = 0;
    virtual void removeScreenTrackReplacedListener(int handle) = 0;
    // Forgets both streams and the listeners, then releases the screen and
    // then the microphone; errors are logged, never thrown.
    virtual void dispose() = 0;
};

} // namespace tessaro
