#pragma once

#include "core/webrtc/call_media_stream.h"
#include "core/webrtc/local_media_track.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace tessaro {

// The three tracks a member can publish to the SFU, named as the SFU names
// them. No other names exist.
struct SfuLocalTrack {
    QString name;
    QString kind; // "audio" or "video"

    static const SfuLocalTrack& mic();         // "mic", audio: the microphone
    static const SfuLocalTrack& screen();      // "screen", video: the shared screen
    static const SfuLocalTrack& screenAudio(); // "screen-audio", audio: the screen's sound

    // One of the three above, or none for any other name.
    [[nodiscard]] static std::optional<SfuLocalTrack> named(const QString& name);

    bool operator==(const SfuLocalTrack&) const = default;
};

// One local media track and a local capture (core/webrtc/local_media_track.h):
// the microphone, or the shared screen with its sound. The local media owns
// the tracks; the senders that carry one follow its enabled flag.
using SfuMediaTrack = LocalMediaTrack;
using SfuMediaTrackPtr = LocalMediaTrackPtr;
using SfuLocalStream = LocalMediaStream;

// One name-to-mid entry of a prepared offer, in the order the tracks were
// prepared (the publish post lists them in that order).
struct SfuTrackMid {
    QString name;
    QString mid;
    bool operator==(const SfuTrackMid&) const = default;
};

// A local offer and the mid of each track it carries.
struct SfuPreparedSdp {
    QString sdp;
    QList<SfuTrackMid> mids;

    // The mid of a track name, empty when the name is not listed.
    [[nodiscard]] QString midOf(const QString& name) const;
    bool operator==(const SfuPreparedSdp&) const = default;
};

// One remote track as a peer connection reports it. The stream belongs to
// the connection and goes with it when it closes.
struct SfuIncomingTrack {
    QString mid;  // empty when the transceiver has none
    QString kind; // "audio" or "video"
    QPointer<CallMediaStream> stream;
};

} // namespace tessaro

Q_DECLARE_METATYPE(tessaro::SfuIncomingTrack)
