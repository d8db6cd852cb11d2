#include "domain/group_call/sfu_media.h"

namespace tessaro {

const SfuLocalTrack& SfuLocalTrack::mic()
{
    static const SfuLocalTrack track{QStringLiteral("mic"), QStringLiteral("audio")};
    return track;
}

const SfuLocalTrack& SfuLocalTrack::screen()
{
    static const SfuLocalTrack track{QStringLiteral("screen"), QStringLiteral("video")};
    return track;
}

const SfuLocalTrack& SfuLocalTrack::screenAudio()
{
    static const SfuLocalTrack track{QStringLiteral("screen-audio"), QStringLiteral("audio")};
    return track;
}

std::optional<SfuLocalTrack> SfuLocalTrack::named(const QString& name)
{
    for (const SfuLocalTrack* track : {&mic(), &screen(), &screenAudio()}) {
        if (track->name == name)
            return *track;
    }
    return std::nullopt;
}

SfuMediaTrack::SfuMediaTrack(QString id, QString kind, MediaSourceSpec source, QObject* parent)
    : QObject(parent), id_(std::move(id)), kind_(std::move(kind)), source_(std::move(source))
{
}

void SfuMediaTrack::setEnabled(bool enabled)
{
    if (stopped_ || enabled_ == enabled)
        return;
    enabled_ = enabled;
    emit enabledChanged(enabled);
}

void SfuMediaTrack::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    emit ended();
}

SfuMediaTrackPtr SfuLocalStream::firstAudio() const
{
    return audioTracks.isEmpty() ? nullptr : audioTracks.first();
}

SfuMediaTrackPtr SfuLocalStream::firstVideo() const
{
    return videoTracks.isEmpty() ? nullptr : videoTracks.first();
}

void SfuLocalStream::stop() const
{
    for (const auto& track : audioTracks)
        track->stop();
    for (const auto& track : videoTracks)
        track->stop();
}

QString SfuPreparedSdp::midOf(const QString& name) const
{
    for (const SfuTrackMid& entry : mids) {
        if (entry.name == name)
            return entry.mid;
    }
    return {};
}

} // namespace tessaro
