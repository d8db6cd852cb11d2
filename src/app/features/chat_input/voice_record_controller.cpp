/*
 * Runs the hold-to-talk gesture as coroutines: a press spawns start, and a release, a pointer
 * cancel or the time limit leads to finish, which sends, discards or transcribes by zone.
 * recording_ and busy_ turn away a press while a recording runs or the recorder is starting or
 * stopping. held_ and cancelPending_ carry pointer events that arrive while start is still
 * waiting. The controller or the recorder may be destroyed during an await, so the flows hold both
 * in QPointers and check the controller before they touch members again.
 */
#include "features/chat_input/voice_record_controller.h"

#include "core/audio/voice_recorder.h"
#include "core/net/speech_to_text_exception.h"
#include "core/net/speech_to_text_service.h"
#include "core/util/log.h"
#include "core/util/scheduler.h"
#include "core/util/spawn.h"
#include "core/util/uuid.h"

#include <algorithm>
#include <cmath>

namespace tessaro {

namespace {

constexpr QStringView voiceTag = u"[语音]";
constexpr qint64 tickMs = 1000;

QString failureText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

bool usesDesktopRecordCard(bool desktopFeatures, double windowWidth)
{
    return desktopFeatures && windowWidth >= kDesktopRecordCardMinWidth;
}

VoiceRecordZone voiceRecordZoneAt(QPointF at, const VoiceRecordWindow& window)
{
    // On the desktop card in a window 800 high the band starts below y = 728; on the phone with an
    // rpx of 0.5 it is 110 high and starts below 690. The edge itself still belongs to the upper
    // zones.
    const double band = window.desktopCard ? VoiceRecordController::desktopSendBand
                                           : VoiceRecordController::phoneSendBandRpx * window.rpx;
    if (at.y() > window.height - band)
        return VoiceRecordZone::Send;
    return at.x() >= window.width / 2 ? VoiceRecordZone::Transcribe : VoiceRecordZone::Cancel;
}

QList<double> voiceLevelBars(const QList<double>& readings, int bars)
{
    QList<double> shown(bars, 0.0);
    const qsizetype kept = std::min<qsizetype>(readings.size(), bars);
    // Both lists are aligned at their ends: 3 readings fill bars 19 to 21 of 22, and of 30
    // readings the first 8 are left out.
    for (qsizetype i = 0; i < kept; ++i)
        shown[bars - kept + i] = readings.at(readings.size() - kept + i);
    return shown;
}

PickedMedia voiceMessageOf(const Recording& recording)
{
    PickedMedia media;
    media.path = recording.path;
    media.fileName = uuidV4() + QStringLiteral(".m4a");
    media.fileSize = recording.size;
    media.kind = MediaKind::voice;
    // 1000 ms gives 1 second and 1001 ms gives 2; a negative length counts as 0.
    media.duration = int((std::max<qint64>(recording.durationMs, 0) + 999) / 1000);
    return media;
}

VoiceRecordController::VoiceRecordController(QObject* parent) : QObject(parent) {}

VoiceRecordController::~VoiceRecordController()
{
    // Only a running recording is cancelled here. One that is still starting or stopping is
    // cleaned up by its own coroutine, once that finds the controller gone.
    stopTicker();
    if (recording_ && levelSource_) {
        // The bar goes while it records: the partial file goes too. The
        // recorder belongs to the window and outlives the bar.
        recording_ = false;
        spawn(levelSource_->cancel(), QStringLiteral("voice.cancel"));
    }
}

QVariantList VoiceRecordController::levelList() const
{
    QVariantList list;
    for (const double level : voiceLevelBars(readings_, levelBarCount))
        list.append(level);
    return list;
}

void VoiceRecordController::setWindow(double width, double height, double rpx)
{
    // desktopFeatures_ is read only here, so a change to it shows with the next setWindow.
    const bool card = usesDesktopRecordCard(desktopFeatures_, width);
    const bool changed = card != window_.desktopCard;
    // An rpx of 0 or less becomes 1; otherwise the phone's send band would have no height.
    window_ = {.width = width, .height = height, .rpx = rpx > 0 ? rpx : 1, .desktopCard = card};
    // The size itself is no property, so only a switch between card and overlay is announced.
    if (changed)
        emit stateChanged();
}

void VoiceRecordController::press()
{
    // A press while the recorder is busy starts nothing, and must not keep
    // a recording alive that another press's release already ended.
    if (recording_ || busy_)
        return;
    held_ = true;
    spawn(start(), QStringLiteral("voice.start"));
}

void VoiceRecordController::move(double x, double y)
{
    // Moves made before the recorder runs are dropped; start begins in the Send zone whatever they
    // were.
    if (recording_)
        setZone(voiceRecordZoneAt(QPointF(x, y), window_));
}

void VoiceRecordController::release()
{
    // Cleared even when nothing records yet, because a start that is still waiting reads it after
    // each of its awaits.
    held_ = false;
    if (recording_)
        spawn(finish(), QStringLiteral("voice.finish"));
}

void VoiceRecordController::pointerCancel()
{
    // The system took the gesture over: the recording is thrown away, also
    // one that is still starting.
    held_ = false;
    cancelPending_ = true;
    if (recording_) {
        // finish reads the zone as soon as it runs, so it has to be set before the spawn.
        setZone(VoiceRecordZone::Cancel);
        spawn(finish(), QStringLiteral("voice.finish"));
    }
}

QCoro::Task<> VoiceRecordController::start()
{
    // Repeats the check of press because start can also be awaited directly. Only press sets
    // held_, so without a held press start ends after the permission query.
    if (recording_ || busy_)
        co_return;
    // Without a canSend hook, recording is allowed.
    if (hooks_.canSend && !hooks_.canSend()) {
        toast(QStringLiteral("group.noSpeakNoSend"));
        co_return;
    }
    VoiceRecorder* recorder = recorder_ ? recorder_() : nullptr;
    if (!recorder) {
        toast(QStringLiteral("chat.recordFailed"));
        co_return;
    }
    const QPointer<VoiceRecordController> self(this);
    const QPointer<VoiceRecorder> device(recorder);
    // Set before the first await, so that a second press in the meantime finds the recorder busy.
    // The cancel mark of an earlier gesture is cleared here too.
    busy_ = true;
    cancelPending_ = false;
    // A query that throws counts as not granted and ends in the toast that leads to the settings.
    bool granted = false;
    try {
        granted = co_await recorder->hasPermission();
    } catch (const std::exception& e) {
        logEvent(voiceTag, QStringLiteral("麦克风权限查询失败：") + failureText(e));
    }
    if (!self)
        co_return;
    if (!device) {
        busy_ = false;
        co_return;
    }
    if (!granted) {
        busy_ = false;
        if (hooks_.toastToSettings)
            hooks_.toastToSettings(QStringLiteral("chat.revordNotAuth"));
        co_return;
    }
    // press leaves held_ alone while busy_ is set, so since the press it can only have gone from
    // true to false: a new press cannot revive this one.
    if (!held_) {
        // Let go before anything was recorded: nothing starts.
        busy_ = false;
        co_return;
    }
    // The error is kept as text and handled further down, because the toast needs the controller
    // and that has to be checked first.
    std::optional<QString> failure;
    try {
        co_await device->start();
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    if (!self) {
        // The bar went while the recorder started.
        if (device && !failure)
            spawn(device->cancel(), QStringLiteral("voice.cancel"));
        co_return;
    }
    busy_ = false;
    if (!device)
        co_return;
    if (failure) {
        logEvent(voiceTag, QStringLiteral("录音没有开始：") + *failure);
        toast(QStringLiteral("chat.recordFailed"));
        co_return;
    }
    recording_ = true;
    zone_ = VoiceRecordZone::Send;
    seconds_ = 0;
    transcribing_ = false;
    readings_.clear();
    // Connects once per recorder. Connecting again for each recording would add every amplitude to
    // the bars several times. finish also stops the recorder held in levelSource_.
    if (levelSource_ != device) {
        if (levelSource_)
            disconnect(levelSource_, nullptr, this, nullptr);
        levelSource_ = device;
        connect(device, &VoiceRecorder::amplitude, this, &VoiceRecordController::onLevel);
    }
    emit levelsChanged();
    showOverlay(true);
    scheduleTick();
    emit stateChanged();
    // After a plain release the zone stays Send, and finish judges the recording by its length as
    // usual.
    if (!held_) {
        // The release (or a pointer cancel) came while the recorder started:
        // this recording ends now.
        if (cancelPending_)
            setZone(VoiceRecordZone::Cancel);
        co_await finish();
    }
}

QCoro::Task<> VoiceRecordController::finish()
{
    // One finish per recording: it stops being "recording" right here.
    if (!recording_)
        co_return;
    stopTicker();
    // Copied because zone_ is reset below, and the awaits that follow must still act on the zone
    // at the moment of release.
    const VoiceRecordZone zone = zone_;
    recording_ = false;
    zone_ = VoiceRecordZone::Send;
    emit stateChanged();
    const QPointer<VoiceRecordController> self(this);
    const QPointer<VoiceRecorder> device(levelSource_);
    if (!device) {
        showOverlay(false);
        co_return;
    }

    if (zone == VoiceRecordZone::Cancel) {
        showOverlay(false);
        // Keeps a new press from starting the recorder while it is still cancelling.
        busy_ = true;
        try {
            co_await device->cancel();
        } catch (const std::exception& e) {
            logEvent(voiceTag, QStringLiteral("录音取消失败：") + failureText(e));
        }
        if (self)
            busy_ = false;
        co_return;
    }

    busy_ = true;
    // Stays empty when stop throws, which leads to the failure toast below.
    std::optional<Recording> recording;
    try {
        recording = co_await device->stop();
    } catch (const std::exception& e) {
        logEvent(voiceTag, QStringLiteral("录音结束失败：") + failureText(e));
    }
    if (!self) {
        // Nobody will send it: its file goes.
        if (device && recording)
            spawn(device->discard(*recording), QStringLiteral("voice.discard"));
        co_return;
    }
    // From here a new press may start a recording, even while this one is still being sent or
    // transcribed.
    busy_ = false;
    if (!recording) {
        showOverlay(false);
        toast(QStringLiteral("chat.recordFailed"));
        co_return;
    }
    // Measured by the recorder's own length, not by seconds_: 999 ms is refused and 1000 ms
    // passes, also for a transcription.
    if (recording->durationMs < shortestMs) {
        showOverlay(false);
        spawn(device->discard(*recording), QStringLiteral("voice.discard"));
        toast(QStringLiteral("chat.recordToLow"));
        co_return;
    }
    // The overlay stays up here; transcribe hides it once the answer is in.
    if (zone == VoiceRecordZone::Transcribe) {
        co_await transcribe(device, *recording);
        co_return;
    }
    showOverlay(false);
    // Only locals are used after this await, since the controller may be gone by then. The file is
    // discarded afterwards because the send reads it.
    if (hooks_.sendMedia)
        co_await hooks_.sendMedia(voiceMessageOf(*recording));
    // The message went out from a copy of its own: the recorder's file goes.
    if (device)
        spawn(device->discard(*recording), QStringLiteral("voice.discard"));
}

QCoro::Task<> VoiceRecordController::transcribe(VoiceRecorder* recorder, Recording recording)
{
    const QPointer<VoiceRecordController> self(this);
    const QPointer<VoiceRecorder> device(recorder);
    if (hooks_.leaveVoiceMode)
        hooks_.leaveVoiceMode();
    transcribing_ = true;
    emit stateChanged();

    SpeechToTextService* speech = speech_ ? speech_() : nullptr;
    QString text;
    std::optional<QString> failed;
    std::exception_ptr other;
    // A missing service is thrown as a SpeechToTextException, so it takes the same path as a
    // failed request. Any other exception is held in other until the file and the state are
    // cleaned up, then rethrown.
    try {
        if (!speech)
            throw SpeechToTextException(QStringLiteral("speech to text is not available"));
        text = co_await speech->transcribe(recording.path);
    } catch (const SpeechToTextException& e) {
        failed = e.toString();
    } catch (...) {
        other = std::current_exception();
    }
    if (failed)
        logEvent(voiceTag, QStringLiteral("转文字失败：") + *failed);
    if (self && !other) {
        if (failed)
            toast(QStringLiteral("chat.transcribeFailed"));
        else if (text.isEmpty())
            toast(QStringLiteral("chat.transcribeEmpty"));
        else if (hooks_.insertText)
            hooks_.insertText(text);
    }
    // Whatever the answer, the audio goes.
    if (device)
        spawn(device->discard(recording), QStringLiteral("voice.discard"));
    if (self) {
        transcribing_ = false;
        showOverlay(false);
        emit stateChanged();
    }
    if (other)
        std::rethrow_exception(other);
}

void VoiceRecordController::setZone(VoiceRecordZone zone)
{
    // Pointer moves within one zone emit nothing.
    if (zone_ == zone)
        return;
    zone_ = zone;
    emit stateChanged();
}

void VoiceRecordController::showOverlay(bool on)
{
    if (overlay_ == on)
        return;
    overlay_ = on;
    emit stateChanged();
}

void VoiceRecordController::scheduleTick()
{
    // Without a scheduler seconds_ stays 0 and the time limit never ends a recording.
    if (!scheduler_)
        return;
    const QPointer<VoiceRecordController> self(this);
    ticker_ = scheduler_->schedule(tickMs, [self] {
        if (self)
            self->tick();
    });
}

void VoiceRecordController::stopTicker()
{
    // An id of 0 means that no tick is pending.
    if (scheduler_ && ticker_)
        scheduler_->cancel(ticker_);
    ticker_ = 0;
}

void VoiceRecordController::tick()
{
    // This tick has fired, so its id is dropped before finish or scheduleTick runs.
    ticker_ = 0;
    if (!recording_)
        return;
    ++seconds_;
    emit stateChanged();
    if (seconds_ >= maxSeconds) {
        // The cap ends it in whatever zone the pointer is; the release that
        // follows finds nothing to finish.
        spawn(finish(), QStringLiteral("voice.finish"));
        return;
    }
    scheduleTick();
}

void VoiceRecordController::toast(const QString& key) const
{
    if (hooks_.toast)
        hooks_.toast(key);
}

void VoiceRecordController::onLevel(double level)
{
    // Levels that arrive after the end are ignored; the last readings stay until the next start
    // clears them.
    if (!recording_)
        return;
    readings_.append(std::clamp(level, 0.0, 1.0));
    while (readings_.size() > levelBarCount)
        readings_.removeFirst();
    emit levelsChanged();
}

} // namespace tessaro
