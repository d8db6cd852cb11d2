/*
 * Keeps a track's two flags: enabled_ may flip while the track runs, but stop() is final. Signals
 * go out only on a real change, and stop() emits ended alone, without enabledChanged, although
 * enabled() reads false from then on.
 */
#include "core/webrtc/local_media_track.h"

namespace tessaro {

LocalMediaTrack::LocalMediaTrack(QString id, QString kind, MediaSourceSpec source, QObject* parent)
    : QObject(parent), id_(std::move(id)), kind_(std::move(kind)), source_(std::move(source))
{
}

void LocalMediaTrack::setEnabled(bool enabled)
{
    if (stopped_ || enabled_ == enabled)
        return;
    enabled_ = enabled;
    emit enabledChanged(enabled);
}

void LocalMediaTrack::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    emit ended();
}

LocalMediaTrackPtr LocalMediaStream::firstAudio() const
{
    return audioTracks.isEmpty() ? nullptr : audioTracks.first();
}

LocalMediaTrackPtr LocalMediaStream::firstVideo() const
{
    return videoTracks.isEmpty() ? nullptr : videoTracks.first();
}

void LocalMediaStream::stop() const
{
    for (const auto& track : audioTracks)
        track->stop();
    for (const auto& track : videoTracks)
        track->stop();
}

} // namespace tessaro
