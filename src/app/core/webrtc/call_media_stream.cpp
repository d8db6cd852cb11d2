/*
 * Keeps a stream's track and enabled flags and emits changed only when a call really alters one;
 * CallVideoView rebinds on that signal when the picture comes or goes. The sink is a child object,
 * deleted with the stream.
 */
#include "core/webrtc/call_media_stream.h"

#include <QVideoSink>

namespace tessaro {

CallMediaStream::CallMediaStream(QString id, QObject* parent)
    : QObject(parent), id_(std::move(id)), sink_(new QVideoSink(this))
{
}

CallMediaStream::~CallMediaStream() = default;

void CallMediaStream::setTracks(bool audio, bool video)
{
    if (audio_ == audio && video_ == video)
        return;
    audio_ = audio;
    video_ = video;
    emit changed();
}

void CallMediaStream::setAudioEnabled(bool enabled)
{
    if (audioEnabled_ == enabled)
        return;
    audioEnabled_ = enabled;
    emit changed();
}

void CallMediaStream::setVideoEnabled(bool enabled)
{
    if (videoEnabled_ == enabled)
        return;
    videoEnabled_ = enabled;
    emit changed();
}

} // namespace tessaro
