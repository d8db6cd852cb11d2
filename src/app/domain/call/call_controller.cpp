// The controller's face: the inputs the screens and the sync hand it, the
// toggles, and reset and dispose. The steps behind them share the private
// state of call_controller_impl.h: publishing, timers, the machine's
// effects, signals and screen sharing each have a source of their own.

#include "domain/call/call_controller.h"

#include "core/audio/call_tones.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/spawn.h"
#include "domain/call/call_controller_impl.h"

#include <QJsonValue>
#include <QPointer>

namespace tessaro {

CallController::CallController(QString ownUserId, CallControllerParts parts, QObject* parent)
    : QObject(parent), engine_(std::move(parts.engine))
{
    // The engine has already been moved out of parts into engine_, so parts.engine is null here
    // and Impl must not rely on it; only the other members still carry something.
    impl_ = std::make_unique<Impl>(*this, std::move(ownUserId), parts);
    // Each engine callback below tests self before it touches d, because d is a plain pointer that
    // dies with the controller.
    QPointer<CallController> self(this);
    Impl* d = impl_.get();
    engine_->onIceCandidate = [self, d](const QJsonObject& candidate) {
        if (!self || self->disposed_)
            return;
        d->recorder.localCandidate(candidate.value(u"candidate").toString());
        d->refresh();
        // The engine's callback cannot wait, so the dispatch is spawned. The candidate is recorded
        // first and shows in the diagnostics whatever the machine makes of it.
        spawn(d->dispatch(d->machine.localIceCandidate(candidate)), QStringLiteral("call candidate"));
    };
    engine_->onConnected = [self, d] {
        if (!self || self->disposed_)
            return;
        d->recorder.setConnected(true);
        d->refresh();
        spawn(d->dispatch(d->machine.mediaConnected()), QStringLiteral("call connected"));
    };
    engine_->onConnectionFailed = [self, d](const CallMediaException& error) {
        if (!self || self->disposed_)
            return;
        d->recorder.setConnected(false);
        d->record(QStringLiteral("连接失败：") + error.toString());
        spawn(d->handleConnectionFailed(error.toString()), QStringLiteral("call connection"));
    };
    engine_->onReconnecting = [self, d](bool quiet) {
        if (!self || self->disposed_)
            return;
        const CallPhase phase = d->machine.session().phase;
        // Silence counts only while connecting or connected, but its end is let through in any
        // phase, so a flag that was set can still be cleared.
        if (quiet && phase != CallPhase::connecting && phase != CallPhase::connected)
            return;
        // Repeated reports of the same condition add neither a timeline entry nor a state change.
        if (self->state_.reconnecting == quiet)
            return;
        d->record(quiet ? QStringLiteral("对方没有回应了，等它回来") : QStringLiteral("对方又有回应了"));
        d->publish([quiet](CallViewState& s) { s.reconnecting = quiet; });
    };
    engine_->onSoundOutputFailed = [self, d] {
        // One report per call is enough: once soundUnheard is set, further failures are dropped,
        // as are those outside an active call.
        if (!self || self->disposed_ || !self->state_.isActive() || self->state_.soundUnheard)
            return;
        d->record(QStringLiteral("本机的声音输出打不开，对方的声音放不出来"));
        d->publish([](CallViewState& s) { s.soundUnheard = true; });
    };
    engine_->onLocalStream = [self, d](CallMediaStream*) {
        if (self)
            d->publish([](CallViewState& s) { s.hasLocalStream = true; });
    };
    engine_->onRemoteStream = [self, d](CallMediaStream*) {
        if (self)
            d->publish([](CallViewState& s) {
                // A new remote stream takes the big picture, whatever toggleLayout had chosen
                // before.
                s.hasRemoteStream = true;
                s.remoteBig = true;
            });
    };
}

CallController::~CallController()
{
    // The engine goes first: no callback of it reaches a half-destroyed controller.
    if (engine_) {
        // The callbacks' own check of self would not stop them here: a QPointer is cleared only in
        // QObject's destructor, which runs after this body.
        engine_->onIceCandidate = nullptr;
        engine_->onConnected = nullptr;
        engine_->onConnectionFailed = nullptr;
        engine_->onReconnecting = nullptr;
        engine_->onSoundOutputFailed = nullptr;
        engine_->onLocalStream = nullptr;
        engine_->onRemoteStream = nullptr;
    }
    // Members are destroyed in reverse order of declaration, which would take state_ and
    // diagnostics_ before the engine. The explicit reset lets it go while they all still stand.
    engine_.reset();
}

const QString& CallController::ownUserId() const
{
    return impl_->machine.ownUserId();
}

const CallSession& CallController::session() const
{
    return impl_->machine.session();
}

CallMediaStream* CallController::localStream() const
{
    return engine_->localStream();
}

CallMediaStream* CallController::remoteStream() const
{
    return engine_->remoteStream();
}

void CallController::setPageOpen(bool open)
{
    if (pageOpen_ == open)
        return;
    pageOpen_ = open;
    emit pageOpenChanged(open);
}

QCoro::Task<> CallController::start(CallStart request)
{
    // The machine takes the input before dispatch is entered; after dispose, dispatch drops the
    // outcome.
    co_await impl_->dispatch(impl_->machine.start(request));
}

QCoro::Task<> CallController::accept()
{
    if (disposed_)
        co_return;
    QPointer<CallController> self(this);
    bool connected = false;
    try {
        // Waits for the socket for at most 5,000 ms. Neither a timeout nor an exception stops the
        // answer: both leave connected false, which is only recorded.
        connected = co_await impl_->waitForSocket(acceptSocketWaitMs);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        logEvent(Impl::logTag, QStringLiteral("等信令通道失败：") + Impl::errorText(e));
    }
    if (!self)
        co_return;
    if (!connected)
        impl_->record(QStringLiteral("接听时信令通道还没就绪，仍然继续"));
    // The machine is asked only after the wait, so it judges the session as it stands now, for
    // instance when the caller gave up in the meantime. If dispose ran during the wait, dispatch
    // does nothing.
    co_await impl_->dispatch(impl_->machine.accept());
}

QCoro::Task<> CallController::hangup()
{
    if (disposed_)
        co_return;
    // Logged before the machine moves on, so the line names the phase the user hung up in.
    logEvent(Impl::logTag, QStringLiteral("本机挂断（阶段=") + callPhaseName(session().phase) +
                       QStringLiteral("）"));
    co_await impl_->dispatch(impl_->hangupNow());
}

QCoro::Task<> CallController::remote(CallSignal signal, bool pageOpen)
{
    if (disposed_)
        co_return;
    // Candidates come in numbers and would drown the other signals in the log and timeline. Of the
    // SDP only the size is logged.
    if (signal.event != u"iceCandidate") {
        logEvent(Impl::logTag, QStringLiteral("收到信令：") + signal.event + QStringLiteral(" code=") +
                           QString::number(signal.code) + QStringLiteral(" id=") + signal.id +
                           QStringLiteral(" sdp=") + QString::number(signal.sdp.size()));
        impl_->record(QStringLiteral("收到信令：") + signal.event + QStringLiteral("（code=") +
                      QString::number(signal.code) + QStringLiteral("）"));
    }
    // A peer that hangs up while this side waits for it to come back most
    // likely lost the connection too, and its own watch gave up first: this
    // side's user is told the connection was lost, as when this side's
    // watch gives up first, not left with a window that just goes.
    const bool lost = signal.event == u"hangup" && state_.reconnecting && state_.isActive() &&
                      signal.id == state_.session.id;
    // Decided before the machine takes the hang-up, while state_ still shows the running call. The
    // id has to match too, so a late hang-up of another call raises no toast.
    if (lost) {
        impl_->endReason = QStringLiteral("network.disconnect");
        impl_->toast(impl_->endReason);
    }
    // A refusal is handed over as an open page, so the machine needs no second rule for answering
    // busy.
    co_await impl_->dispatch(impl_->machine.remote(signal, pageOpen || refusing_));
}

QCoro::Task<> CallController::peerOnline(QString userId)
{
    co_await impl_->dispatch(impl_->machine.peerOnline(userId));
}

QCoro::Task<> CallController::peerOffline(QString userId)
{
    co_await impl_->dispatch(impl_->machine.peerOffline(userId));
}

void CallController::toggleMicrophone()
{
    if (disposed_)
        return;
    // The next value comes from the published state, so whatever sets that field, such as reset
    // putting it back to true, also sets what the next press does.
    const bool next = !state_.microphoneEnabled;
    engine_->setMicrophoneEnabled(next);
    impl_->publish([next](CallViewState& s) { s.microphoneEnabled = next; });
}

void CallController::toggleCamera()
{
    if (disposed_)
        return;
    const bool next = !state_.cameraEnabled;
    engine_->setCameraEnabled(next);
    impl_->publish([next](CallViewState& s) { s.cameraEnabled = next; });
}

QCoro::Task<> CallController::toggleSpeaker()
{
    if (disposed_)
        co_return;
    QPointer<CallController> self(this);
    const bool next = !state_.speakerEnabled;
    try {
        // The state changes only after the engine has switched. On failure speakerEnabled keeps
        // its old value, so the button goes on showing the route that was last confirmed.
        co_await engine_->setSpeakerEnabled(next);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        logEvent(Impl::logTag, QStringLiteral("切换扬声器失败：") + Impl::errorText(e));
        impl_->toast(QStringLiteral("message.checkWebtc"));
        co_return;
    }
    if (self)
        impl_->publish([next](CallViewState& s) { s.speakerEnabled = next; });
}

QCoro::Task<> CallController::switchCamera()
{
    if (disposed_)
        co_return;
    QPointer<CallController> self(this);
    try {
        // Success publishes nothing, unlike the speaker toggle; only a failure is shown, as a
        // toast.
        co_await engine_->toggleCamera();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        logEvent(Impl::logTag, QStringLiteral("切换摄像头失败：") + Impl::errorText(e));
        impl_->toast(QStringLiteral("message.checkWebtc"));
    }
}

void CallController::toggleLayout()
{
    impl_->publish([](CallViewState& s) { s.remoteBig = !s.remoteBig; });
}

QCoro::Task<> CallController::reset()
{
    if (disposed_)
        co_return;
    QPointer<CallController> self(this);
    Impl& d = *impl_;
    // Marks everything started before as stale: dispatch and openMedia compare the epoch they
    // began with after each wait. Up to the first co_await below, the teardown runs in one go,
    // with no other event in between.
    ++d.epoch;
    d.stopTicker();
    d.syncRingTimer(CallPhase::idle);
    d.dialTicks = 0;
    d.statsTicks = 0;
    d.answeredAtMs.reset();
    d.endReason.clear();
    d.candidates.clear();
    // The EndCall effect normally finishes the recording and clears the flag. This covers a reset
    // that overtakes it, and must come before machine.reset(), as callTime is read from the
    // session.
    if (d.recordingOpen) {
        d.recorder.finish(session().callTime);
        d.recordingOpen = false;
        d.refresh();
    }
    d.sharing = false;
    // The line is free from here on, not once the ring stopped and the media
    // closed: a call back meanwhile rings, and nothing below may wipe it. Its
    // media close the old ones first if this has not got there yet.
    d.closeHeld = true;
    const CallOutcome idle = d.machine.reset();
    d.ringPhase = idle.session.phase;
    d.publish(
        [&idle](CallViewState& s) {
            s.session = idle.session;
            s.microphoneEnabled = true;
            s.cameraEnabled = true;
            s.speakerEnabled = true;
        },
        true);
    if (d.tones) {
        co_await d.tones->stopRing();
        if (!self)
            co_return;
    }
    // A dispose that ran while the ring stopped closes the media itself.
    if (disposed_)
        co_return;
    // With an end signal still on its way, the close is spawned, so reset returns without waiting
    // for it. If openMedia has already claimed the old media, closeHeldMedia finds closeHeld false
    // and leaves the new call alone.
    if (d.endSignals > 0)
        spawn(d.holdClose(), QStringLiteral("call media close"));
    else
        co_await d.closeHeldMedia();
}

QCoro::Task<> CallController::endSignalsSent()
{
    if (impl_->endSignals == 0)
        co_return;
    try {
        // A timeout counts as done: the caller gets no error and cannot tell the two cases apart.
        // Nothing of the controller is used after the wait, as it may be gone by then.
        co_await withTimeout(impl_->scheduler, impl_->waitForEndSignals(), endSignalBoundMs);
    } catch (const TimeoutError&) {
    }
}

bool CallController::needsGoodbye() const
{
    // Just after a hang-up the session is no longer active, but its signal may still be posting;
    // the counter covers that gap. A disposed controller has nothing left to say.
    return !disposed_ && (session().isActive() || impl_->endSignals > 0);
}

namespace {

// Takes a QPointer by value because this may run on after endWithin gave up waiting, and the
// controller may be deleted meanwhile.
QCoro::Task<> hangUpAndTell(QPointer<CallController> controller)
{
    if (!controller)
        co_return;
    co_await controller->hangup();
    // The hang-up waits for its own signals only. This also waits for an ending that another
    // dispatch is still posting, such as one the user began just before.
    if (controller)
        co_await controller->endSignalsSent();
}

} // namespace

QCoro::Task<bool> CallController::endWithin(qint64 ms)
{
    if (!needsGoodbye())
        co_return true;
    logEvent(Impl::logTag, QStringLiteral("道别：通话按用户此刻的做法结束（阶段=") +
                               callPhaseName(session().phase) + QStringLiteral("）"));
    // The controller may go while its goodbye runs; the scheduler is the window's.
    Scheduler& scheduler = impl_->scheduler;
    try {
        co_await withTimeout(scheduler, hangUpAndTell(this), ms);
    } catch (const TimeoutError&) {
        logEvent(Impl::logTag, QStringLiteral("挂断没在 %1 毫秒内发出，不再等").arg(ms));
        co_return false;
    }
    co_return true;
}

QCoro::Task<> CallController::dispose()
{
    if (disposed_)
        co_return;
    QPointer<CallController> self(this);
    // Set before the first wait, so a second dispose returns at once and dispatch refuses new
    // outcomes from here on.
    disposed_ = true;
    Impl& d = *impl_;
    ++d.epoch;
    d.stopTicker();
    d.cancelRingTimer();
    d.candidates.clear();
    d.sharing = false;
    // Takes the close away from a holdClose that may still be waiting; the media are closed below
    // without regard to pending end signals.
    d.closeHeld = false;
    if (d.tones) {
        co_await d.tones->stopRing();
        if (!self)
            co_return;
    }
    co_await d.closeMedia();
}

} // namespace tessaro
