/*
 * Holds the fixed track descriptions and the lookups by name, which compare exactly and report a
 * miss as an empty result.
 */
#include "domain/group_call/sfu_media.h"

namespace tessaro {

const SfuLocalTrack& SfuLocalTrack::mic()
{
    // Built on first use and then shared, so callers may keep the reference or its address.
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

QString SfuPreparedSdp::midOf(const QString& name) const
{
    // The first match wins if a name is listed twice.
    for (const SfuTrackMid& entry : mids) {
        if (entry.name == name)
            return entry.mid;
    }
    return {};
}

} // namespace tessaro
