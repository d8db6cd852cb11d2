#pragma once

#include "core/webrtc/call_media_stream.h"
#include "core/webrtc/media_source.h"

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

// One local media track: what a sender carries. The local media owns it and
// the peer connections that send it share it; a disabled track is sent as
// silence (audio) or black (video) by every sender that carries it, as a
// browser's MediaStreamTrack.enabled does. A stopped track sends nothing
// new and is never enabled again.
class SfuMediaTrack : public QObject {
    Q_OBJECT
public:
    SfuMediaTrack(QString id, QString kind, MediaSourceSpec source, QObject* parent = nullptr);

    // Unique per track in the process; a rebuilt capture has new ids.
    [[nodiscard]] const QString& id() const { return id_; }
    [[nodiscard]] const QString& kind() const { return kind_; }
    [[nodiscard]] const MediaSourceSpec& source() const { return source_; }
    [[nodiscard]] bool enabled() const { return enabled_ && !stopped_; }
    [[nodiscard]] bool stopped() const { return stopped_; }

    void setEnabled(bool enabled);
    void stop();

signals:
    void enabledChanged(bool enabled);
    void ended();

private:
    QString id_;
    QString kind_;
    MediaSourceSpec source_;
    bool enabled_ = true;
    bool stopped_ = false;
};

using SfuMediaTrackPtr = std::shared_ptr<SfuMediaTrack>;

// A local capture: the microphone, or the shared screen with its sound.
struct SfuLocalStream {
    QList<SfuMediaTrackPtr> audioTracks;
    QList<SfuMediaTrackPtr> videoTracks;

    [[nodiscard]] SfuMediaTrackPtr firstAudio() const;
    [[nodiscard]] SfuMediaTrackPtr firstVideo() const;
    // Stops every track.
    void stop() const;
};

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
