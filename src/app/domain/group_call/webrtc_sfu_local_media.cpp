/*
 * Keeps the member's microphone and screen capture in two independent optional slots, and every
 * query answers from what those slots hold. A start fills its slot only once the capture is
 * usable, and does nothing while the slot is already full. Stopping or disposing empties the slot
 * first and stops the tracks afterwards. The names from publishableTracks() are the ones trackOf()
 * turns into live tracks.
 */
#include "domain/group_call/webrtc_sfu_local_media.h"

#include "core/store/state_error.h"
#include "core/util/log.h"
#include "core/util/uuid.h"
#include "domain/call/desktop_screen_capture.h"

namespace tessaro {

namespace {

// Stop each track, then let the stream go; nothing of it reaches the caller.
void release(std::optional<SfuLocalStream> stream)
{
    if (!stream)
        return;
    // dispose() also runs from the destructor, where an escaping exception would end the process,
    // so a failed stop is only logged.
    try {
        stream->stop();
    } catch (const std::exception& e) {
        logEvent(u"[群通话]", QStringLiteral("释放本机媒体失败：") + QString::fromUtf8(e.what()));
    }
}

} // namespace

WebrtcSfuLocalMedia::WebrtcSfuLocalMedia(Sources sources) : sources_(std::move(sources)) {}

WebrtcSfuLocalMedia::~WebrtcSfuLocalMedia()
{
    dispose();
}

CallMediaSources WebrtcSfuLocalMedia::sources() const
{
    return sources_ ? sources_() : CallMediaSources::desktop();
}

QCoro::Task<> WebrtcSfuLocalMedia::startMicrophone()
{
    if (microphone_)
        co_return;
    // Sound only: a group call never opens the camera.
    const MediaSourceSpec microphone = sources().microphone;
    // Probing comes before any track is made: on failure microphone_ stays empty, so a later start
    // tries again.
    if (const QString failure = probeMediaSource(microphone); !failure.isEmpty())
        throw CallMediaException(QStringLiteral("打开本机媒体失败"), failure,
                                 classifyMediaFailure(failure, false));
    SfuLocalStream stream;
    stream.audioTracks.append(
        std::make_shared<SfuMediaTrack>(uuidV4(), QStringLiteral("audio"), microphone));
    microphone_ = std::move(stream);
}

void WebrtcSfuLocalMedia::setMicrophoneEnabled(bool enabled)
{
    // Without a microphone the wish is dropped, not kept for a later start.
    if (!microphone_)
        return;
    for (const SfuMediaTrackPtr& track : std::as_const(microphone_->audioTracks))
        track->setEnabled(enabled);
}

QCoro::Task<> WebrtcSfuLocalMedia::startScreen(std::optional<QString> sourceId, bool withAudio)
{
    if (screen_)
        co_return;
    SfuLocalStream stream = co_await captureDesktopScreen(sources(), sourceId, withAudio);
    if (screen_) {
        // Another start finished first; this capture is not needed.
        disposeStreamQuietly(stream);
        co_return;
    }
    // Checked before the slot is filled, so hasScreen() never reports a capture without a picture.
    if (!stream.firstVideo()) {
        disposeStreamQuietly(stream);
        throw StateError(QStringLiteral("屏幕流里没有画面"));
    }
    screen_ = std::move(stream);
    screenSourceId_ = sourceId;
    screenAudioAsked_ = withAudio;
    watchSharedWindow(sourceId);
}

void WebrtcSfuLocalMedia::stopScreen()
{
    // The slot and its two notes are cleared before the tracks stop, so code run by the stop
    // already sees no screen.
    std::optional<SfuLocalStream> screen = std::exchange(screen_, std::nullopt);
    screenSourceId_.reset();
    screenAudioAsked_ = false;
    release(std::move(screen));
}

QList<SfuLocalTrack> WebrtcSfuLocalMedia::publishableTracks() const
{
    // The microphone is listed even before it was started; trackOf() then gives null for it. A
    // screen captured with sound makes the list three long: microphone, screen, screen sound.
    QList<SfuLocalTrack> tracks{SfuLocalTrack::mic()};
    if (screen_)
        tracks.append(SfuLocalTrack::screen());
    if (screenAudioSharing())
        tracks.append(SfuLocalTrack::screenAudio());
    return tracks;
}

bool WebrtcSfuLocalMedia::screenAudioSharing() const
{
    // Answers from the tracks really held, not from screenAudioAsked_.
    return screen_ && !screen_->audioTracks.isEmpty();
}

SfuMediaTrackPtr WebrtcSfuLocalMedia::trackOf(const QString& name) const
{
    if (name == SfuLocalTrack::mic().name)
        return microphone_ ? microphone_->firstAudio() : nullptr;
    if (name == SfuLocalTrack::screen().name)
        return screen_ ? screen_->firstVideo() : nullptr;
    if (name == SfuLocalTrack::screenAudio().name)
        return screen_ ? screen_->firstAudio() : nullptr;
    return nullptr;
}

QCoro::Task<bool> WebrtcSfuLocalMedia::requestScreenSharePermission()
{
    // X11 capture needs no grant; where capture is impossible the share fails itself.
    co_return true;
}

QCoro::Task<> WebrtcSfuLocalMedia::setSpeakerEnabled(bool)
{
    // The desktop has no loudspeaker switch: the sound goes where the system sends it.
    co_return;
}

int WebrtcSfuLocalMedia::addScreenTrackReplacedListener(std::function<void()> listener)
{
    // Handles count up from 1 and are not reused: after 1 and 2 were given out and 1 removed, the
    // next is 3.
    const int handle = nextListener_++;
    screenListeners_.insert(handle, std::move(listener));
    return handle;
}

void WebrtcSfuLocalMedia::removeScreenTrackReplacedListener(int handle)
{
    screenListeners_.remove(handle);
}

void WebrtcSfuLocalMedia::dispose()
{
    // Both slots are emptied before either stream stops. A second call finds nothing left to
    // release.
    std::optional<SfuLocalStream> microphone = std::exchange(microphone_, std::nullopt);
    std::optional<SfuLocalStream> screen = std::exchange(screen_, std::nullopt);
    screenSourceId_.reset();
    screenAudioAsked_ = false;
    screenListeners_.clear();
    // The screen goes first, then the microphone.
    release(std::move(screen));
    release(std::move(microphone));
}

} // namespace tessaro
