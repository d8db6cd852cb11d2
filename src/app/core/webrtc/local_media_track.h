#pragma once

#include "core/webrtc/media_source.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace tessaro {

// One local media track: what a sender carries. Its owner (the local media
// of a call) shares it with every sender that carries it; a disabled track
// is sent as silence (audio) or black (video) by each of them, as a
// browser's MediaStreamTrack.enabled does. A stopped track sends nothing
// new and is never enabled again.
class LocalMediaTrack : public QObject {
    Q_OBJECT
public:
    LocalMediaTrack(QString id, QString kind, MediaSourceSpec source, QObject* parent = nullptr);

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

using LocalMediaTrackPtr = std::shared_ptr<LocalMediaTrack>;

// A local capture: the microphone, or the shared screen with its sound.
struct LocalMediaStream {
    QList<LocalMediaTrackPtr> audioTracks;
    QList<LocalMediaTrackPtr> videoTracks;

    [[nodiscard]] LocalMediaTrackPtr firstAudio() const;
    [[nodiscard]] LocalMediaTrackPtr firstVideo() const;
    // Stops every track.
    void stop() const;
};

} // namespace tessaro
