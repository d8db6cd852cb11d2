/*
 * Stands in for a member's microphone and screen capture with generated tones and a still picture.
 * Starting a capture stores a track, which trackOf() and publishableTracks() then report until
 * stopScreen(), loseScreen() or dispose() clears it. The test swaps or ends the screen from
 * outside through replaceScreen() and loseScreen(), and those two run the listeners.
 */
#include "fake_sfu_local_media.h"

#include "core/store/state_error.h"

namespace tessaro::test {

QCoro::Task<> FakeSfuLocalMedia::startMicrophone()
{
    calls << "startMicrophone";
    // The call is logged before it fails, and the error stays set, so later calls fail as well
    // until the test clears it.
    if (microphoneError)
        throw StateError(*microphoneError);
    // A second start keeps the track and its id. The counter is shared by the three kinds: mic-1,
    // then screen-2, then screen-audio-3.
    if (!mic_)
        mic_ = std::make_shared<SfuMediaTrack>(QStringLiteral("mic-%1").arg(nextTrack_++), "audio",
                                               MediaSourceSpec::tone(440, 0.3));
    co_return;
}

void FakeSfuLocalMedia::setMicrophoneEnabled(bool enabled)
{
    calls << (enabled ? "mic on" : "mic off");
    if (mic_)
        mic_->setEnabled(enabled);
}

QCoro::Task<> FakeSfuLocalMedia::startScreen(std::optional<QString> sourceId, bool withAudio)
{
    calls << QStringLiteral("startScreen %1%2")
                 .arg(sourceId.value_or("none"), withAudio ? " audio" : "");
    if (screenError)
        throw StateError(*screenError);
    if (screen_)
        co_return;
    // Sound needs both the caller's wish and the script's screenWithAudio.
    replaceScreenTracks(withAudio && screenWithAudio);
}

void FakeSfuLocalMedia::replaceScreenTracks(bool withAudio)
{
    screen_ = std::make_shared<SfuMediaTrack>(QStringLiteral("screen-%1").arg(nextTrack_++),
                                              "video", MediaSourceSpec::picture(320, 240));
    screenAudio_ =
        withAudio
            ? std::make_shared<SfuMediaTrack>(QStringLiteral("screen-audio-%1").arg(nextTrack_++),
                                              "audio", MediaSourceSpec::tone(660, 0.2))
            : nullptr;
}

void FakeSfuLocalMedia::stopScreen()
{
    calls << "stopScreen";
    screen_.reset();
    screenAudio_.reset();
}

QList<SfuLocalTrack> FakeSfuLocalMedia::publishableTracks() const
{
    // The microphone is listed even before it starts, so trackOf("mic") may still be null for a
    // listed track.
    QList<SfuLocalTrack> tracks{SfuLocalTrack::mic()};
    if (screen_)
        tracks << SfuLocalTrack::screen();
    if (screenAudio_)
        tracks << SfuLocalTrack::screenAudio();
    return tracks;
}

SfuMediaTrackPtr FakeSfuLocalMedia::trackOf(const QString& name) const
{
    if (name == QStringLiteral("mic"))
        return mic_;
    if (name == QStringLiteral("screen"))
        return screen_;
    if (name == QStringLiteral("screen-audio"))
        return screenAudio_;
    return nullptr;
}

QCoro::Task<bool> FakeSfuLocalMedia::requestScreenSharePermission()
{
    calls << "requestScreenSharePermission";
    co_return true;
}

QCoro::Task<> FakeSfuLocalMedia::setSpeakerEnabled(bool on)
{
    calls << (on ? "speaker on" : "speaker off");
    co_return;
}

int FakeSfuLocalMedia::addScreenTrackReplacedListener(std::function<void()> listener)
{
    const int handle = nextListener_++;
    listeners_.insert(handle, std::move(listener));
    return handle;
}

void FakeSfuLocalMedia::removeScreenTrackReplacedListener(int handle)
{
    listeners_.remove(handle);
}

void FakeSfuLocalMedia::dispose()
{
    calls << "dispose";
    listeners_.clear();
    screen_.reset();
    screenAudio_.reset();
    mic_.reset();
}

// Takes withAudio as given, without looking at screenWithAudio, and leaves no line in `calls`.
void FakeSfuLocalMedia::replaceScreen(bool withAudio)
{
    replaceScreenTracks(withAudio);
    tellListeners();
}

void FakeSfuLocalMedia::loseScreen()
{
    screen_.reset();
    screenAudio_.reset();
    tellListeners();
}

void FakeSfuLocalMedia::tellListeners()
{
    // The loop runs over a copy, so a listener may add or remove listeners; one removed meanwhile
    // is still called this time.
    const auto listeners = listeners_;
    for (const auto& listener : listeners)
        listener();
}

} // namespace tessaro::test
