/*
 * Three stateless functions turn call text and flags into small decisions: what a media error
 * means, what becomes of a remote track, and which window a source id names. None calls another,
 * and input that fits no rule ends in unknown, ignore or no value instead of an error.
 */
#include "domain/call/call_media_failure.h"

#include <QStringList>

namespace tessaro {

namespace {

bool containsAny(const QString& text, std::initializer_list<QStringView> needles)
{
    for (const QStringView needle : needles) {
        if (text.contains(needle))
            return true;
    }
    return false;
}

} // namespace

CallMediaFailure classifyMediaFailure(const QString& error, bool video)
{
    const QString text = error.toLower();
    // Comes before the permission test, so a text holding both "not found" and "denied" counts as
    // a missing device.
    if (containsAny(text, {u"notfound", u"not found", u"no device", u"overconstrained"}))
        return CallMediaFailure::device;
    if (!containsAny(text, {u"permission", u"notallowed", u"not allowed", u"denied", u"authoriz",
                            u"权限"}))
        return CallMediaFailure::unknown;
    const bool mentionsVideo = containsAny(text, {u"video", u"camera", u"摄像头"});
    const bool mentionsAudio = containsAny(text, {u"audio", u"microphone", u"麦克风"});
    if (mentionsVideo && !mentionsAudio)
        return CallMediaFailure::camera;
    if (mentionsAudio && !mentionsVideo)
        return CallMediaFailure::microphone;
    // The text names both device kinds or neither: "Permission denied" gives both in a video call
    // and microphone in an audio call.
    return video ? CallMediaFailure::both : CallMediaFailure::microphone;
}

RemoteStreamAction chooseRemoteStreamAction(bool remoteHasVideo, bool hasStreams,
                                            const QString& kind)
{
    if (hasStreams)
        return RemoteStreamAction::adoptProvided;
    if (kind == u"video" && !remoteHasVideo)
        return RemoteStreamAction::wrapTrack;
    return RemoteStreamAction::ignore;
}

std::optional<qint64> windowHandleOf(const std::optional<QString>& sourceId)
{
    const QString text = sourceId.value_or(QString()).trimmed();
    if (text.isEmpty() || text == u"0")
        return std::nullopt;
    bool ok = false;
    // ok is false for "12ab" and for numbers beyond 64 bits.
    const qint64 handle = text.toLongLong(&ok, 10);
    if (!ok || handle <= 0)
        return std::nullopt;
    return handle;
}

} // namespace tessaro
