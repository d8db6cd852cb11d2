// The call machine's effects, run strictly in order: media, negotiation,
// tones, toasts, signals and the end of a call.

#include "domain/call/call_controller_impl.h"

#include "core/audio/call_tones.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "domain/call/call_media_failure.h"

#include <QJsonValue>
#include <QPointer>

namespace tessaro {

namespace {

// The end code as the diagnostics timeline names it.
QString describeEndCode(qint64 code)
{
    // An unlisted code is shown as its number, so 950 reads "code=950".
    switch (code) {
    case 0: return QStringLiteral("无码（对端被动关页/多端处理）");
    case 901: return QStringLiteral("901 本机发起");
    case 902: return QStringLiteral("902 取消或拨号超时");
    case 903: return QStringLiteral("903 拒接");
    case 904: return QStringLiteral("904 已接听");
    case 905: return QStringLiteral("905（老端从未发过）");
    case 906: return QStringLiteral("906 通话中挂断");
    case 907: return QStringLiteral("907 忙线");
    default: return QStringLiteral("code=") + QString::number(code);
    }
}

// An outcome that ends the call and tells the peer so (a hang-up).
bool endsWithSignal(const CallOutcome& outcome)
{
    if (outcome.session.phase != CallPhase::ended)
        return false;
    // Candidates do not count, as they are queued and not awaited. An ended outcome without
    // another signal, say only a toast and a tone, gives false and does not delay the closing of
    // the media.
    for (const CallEffect& effect : outcome.effects)
        if (effect.kind == CallEffect::Kind::SendSignal &&
            effect.request.value(u"event").toString() != u"iceCandidate")
            return true;
    return false;
}

} // namespace

// Takes the outcome by value, since the loop below reads its effects across many waits. An effect
// may dispatch in turn, as CreateOffer does with the finished offer; that inner outcome runs to
// its end before the next effect here starts.
QCoro::Task<> CallController::Impl::dispatch(CallOutcome outcome)
{
    if (disposed())
        co_return;
    QPointer<CallController> self(&q);
    // Read before the session is published, because a listener may call reset right there. With
    // start at 4, such a reset makes epoch 5 and the first effect already counts as stale.
    const quint64 start = epoch;
    const bool ending = outcome.session.phase == CallPhase::ended;
    // Counts an ending outcome as on its way from before its ended session
    // is published (the page may go at once) until all its effects ran.
    struct EndSignalMark {
        QPointer<CallController> owner;
        Impl* d;
        EndSignalMark(CallController* q, Impl* impl) : owner(q), d(impl) {}
        EndSignalMark(const EndSignalMark&) = delete;
        EndSignalMark& operator=(const EndSignalMark&) = delete;
        // The destructor counts down on each way out, be it an early co_return or an exception.
        // Without that, endSignals would stay above zero and later resets would hold their media
        // open until the time bound.
        ~EndSignalMark()
        {
            if (owner)
                d->endSignalDone();
        }
    };
    std::optional<EndSignalMark> endSignal;
    if (endsWithSignal(outcome)) {
        ++endSignals;
        endSignal.emplace(&q, this);
    }
    publishSession(outcome.session);
    syncRingTimer(outcome.session.phase);
    try {
        for (const CallEffect& effect : std::as_const(outcome.effects)) {
            // After a reset an outcome that did not end the call stops here, while an ending one
            // takes its remaining effects through afterReset.
            if (epoch != start) {
                if (!ending)
                    co_return;
                co_await afterReset(effect, outcome.session.id);
                if (!self || disposed())
                    co_return;
                continue;
            }
            co_await apply(effect);
            if (!self || disposed())
                co_return;
        }
    } catch (const OwnerGone&) {
        co_return;
    } catch (const std::exception& e) {
        // An engine error ends the rest of this outcome only; the
        // machine's later inputs decide what follows.
        if (self)
            logEvent(logTag, QStringLiteral("执行通话动作失败（本轮其余动作不再执行）：") + errorText(e));
    }
}

// The call page goes as soon as a call ends, often while the end's
// effects still wait (for the hang-up to reach the server): its reset
// tore the call down already, but the peer is still told and the user
// still sees and hears that end, unless a next call began meanwhile.
QCoro::Task<> CallController::Impl::afterReset(CallEffect effect, QString callId)
{
    const CallSession& now = machine.session();
    // After the reset the machine is idle, or still at this call's id. A different id in any other
    // phase is a next call, which must not get the old call's toast or tone.
    if (now.phase != CallPhase::idle && now.id != callId)
        co_return;
    switch (effect.kind) {
    case CallEffect::Kind::ShowToast:
        if (toast)
            toast(effect.key);
        break;
    case CallEffect::Kind::EndCall:
        // Spawned, so that the tone does not hold up a hang-up signal later in the list.
        if (tones)
            spawn(tones->playHangup(), QStringLiteral("call hang-up tone"));
        break;
    case CallEffect::Kind::SendSignal:
        if (effect.request.value(u"event").toString() != u"iceCandidate")
            co_await sendNow(effect.request, false);
        break;
    // Timers, ringing and media were already dealt with by the reset, so their effects are
    // dropped.
    default:
        break;
    }
}

// Holding the effect by reference works because dispatch awaits this while its own copy of the
// outcome lives; a spawned call would need a copy.
QCoro::Task<> CallController::Impl::apply(const CallEffect& effect)
{
    QPointer<CallController> self(&q);
    switch (effect.kind) {
    case CallEffect::Kind::EndCall:
        record(QStringLiteral("通话结束：") + describeEndCode(machine.session().code));
        recorder.finish(machine.session().callTime);
        // Tells a later reset that the recording is finished, so it is not finished twice.
        recordingOpen = false;
        refresh();
        co_await endCall();
        break;
    case CallEffect::Kind::AddIceCandidate:
        recorder.remoteCandidate(effect.candidate.value(u"candidate").toString());
        refresh();
        // An exception here is not caught locally: it reaches dispatch and drops the rest of the
        // outcome.
        co_await engine().addIceCandidate(effect.candidate);
        break;
    case CallEffect::Kind::ApplyRemoteAnswer:
        record(QStringLiteral("应用对方 answer（%1 字节）").arg(effect.sdp.size()));
        // Caught here and not in dispatch, so a refused answer is logged and the effects after it
        // still run.
        try {
            co_await engine().applyAnswer(effect.sdp);
        } catch (const std::exception& e) {
            if (self)
                logEvent(logTag, QStringLiteral("设置远端 answer 失败：") + errorText(e));
        }
        break;
    case CallEffect::Kind::AcceptRemoteOffer: {
        record(QStringLiteral("准备响应对方 offer（%1 字节）").arg(effect.sdp.size()));
        QString answer;
        // The error is carried out of the handler because C++ allows no co_await inside a catch
        // block. CreateOffer and openMedia do the same.
        std::optional<QString> failure;
        try {
            answer = co_await engine().acceptOffer(effect.sdp, video());
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (failure) {
            if (self)
                co_await failNegotiation(QStringLiteral("响应 offer"), *failure);
            co_return;
        }
        if (self)
            co_await dispatch(machine.localAnswer(answer));
        break;
    }
    case CallEffect::Kind::CreateOffer: {
        record(QStringLiteral("生成 offer"));
        QString offer;
        std::optional<QString> failure;
        try {
            offer = co_await engine().createOffer(video());
        } catch (const std::exception& e) {
            failure = errorText(e);
        }
        if (failure) {
            if (self)
                co_await failNegotiation(QStringLiteral("创建 offer"), *failure);
            co_return;
        }
        if (self)
            co_await dispatch(machine.localOffer(offer));
        break;
    }
    case CallEffect::Kind::RequestLocalMedia:
        record(QStringLiteral("取本机媒体（") +
               (effect.type == 1 ? QStringLiteral("视频") : QStringLiteral("语音")) +
               QStringLiteral("）"));
        // Type 1 is a video call; any other value opens the media without video.
        co_await openMedia(effect.type == 1);
        break;
    case CallEffect::Kind::StartCallTimer:
        // The monotonic clock does not jump when the system time is set, so a call's length stays
        // right.
        answeredAtMs = clock.monotonicMs();
        startTicker();
        break;
    case CallEffect::Kind::StopCallTimer:
        stopTicker();
        break;
    case CallEffect::Kind::PlayRingtone:
        if (tones)
            co_await tones->startRing();
        break;
    case CallEffect::Kind::StopRingtone:
        if (tones)
            co_await tones->stopRing();
        break;
    case CallEffect::Kind::ShowToast:
        if (toast)
            toast(effect.key);
        break;
    case CallEffect::Kind::SendSignal:
        // Candidates are queued and do not hold up the next effect. Any other signal is awaited,
        // which keeps the signals in the machine's order.
        if (effect.request.value(u"event").toString() == u"iceCandidate")
            queueCandidate(effect.request);
        else
            co_await sendNow(effect.request);
        break;
    }
}

QCoro::Task<> CallController::Impl::openMedia(bool withVideo)
{
    QPointer<CallController> self(&q);
    const quint64 start = epoch;
    std::optional<QString> error;
    CallMediaFailure failure = CallMediaFailure::unknown;
    // A new call wants the devices: the last call's media go now, and a
    // close of them already under way ends before these open.
    co_await closeHeldMedia();
    if (!self)
        co_return;
    // A loop, because another close may have begun by the time this waiter is woken.
    while (closing > 0)
        co_await closeWaiters.wait();
    // The call may have ended while the old media closed: it opens none.
    if (!self || disposed() || epoch != start || !machine.session().isActive())
        co_return;
    try {
        co_await engine().open(withVideo);
        if (!self || disposed() || epoch != start)
            co_return;
        recorder.updateIceServers(engine().iceServersDescription());
        refresh();
        const bool local = engine().localStream() != nullptr;
        // Sharing is offered only in a video call; a voice call gives false even when the engine
        // supports it.
        const bool share = withVideo && engine().supportsScreenShare();
        publish([local, share](CallViewState& s) {
            s.hasLocalStream = local;
            s.canShareScreen = share;
        });
        // The inner try keeps a routing failure from reaching the outer handler, which would treat
        // it as failed media and report mediaFailed. Here it is only logged and the call goes on.
        try {
            co_await engine().setSpeakerEnabled(true);
            if (!self || epoch != start)
                co_return;
            publish([](CallViewState& s) { s.speakerEnabled = true; });
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            logEvent(logTag, QStringLiteral("设置音频路由失败：") + errorText(e));
        }
        // Only the caller's side counts dial ticks, from zero for each call. The ticker of an
        // answered call is started by the StartCallTimer effect.
        if (machine.session().phase == CallPhase::outgoing) {
            dialTicks = 0;
            startTicker();
        }
    } catch (const std::exception& e) {
        error = errorText(e);
        const auto* media = dynamic_cast<const CallMediaException*>(&e);
        // The engine's own exception names the failed device; for any other, the failure is worked
        // out from the error text and whether video was asked for.
        failure = media ? media->failure() : classifyMediaFailure(*error, withVideo);
    }
    if (error) {
        // The failure belongs to a call that was reset meanwhile: no toast, and the machine,
        // perhaps in a next call, is not told.
        if (!self || epoch != start)
            co_return;
        logEvent(logTag, QStringLiteral("取本机媒体失败：") + *error);
        record(QStringLiteral("取本机媒体失败：") + *error);
        co_await dispatch(machine.mediaFailed());
        if (!self || disposed())
            co_return;
        switch (failure) {
        case CallMediaFailure::microphone:
            settingsToast(QStringLiteral("call.micAuth"));
            break;
        case CallMediaFailure::camera:
            settingsToast(QStringLiteral("call.cameraAuth"));
            break;
        case CallMediaFailure::both:
            settingsToast(QStringLiteral("call.micCameraAuth"));
            break;
        case CallMediaFailure::device:
            toast(QStringLiteral("call.deviceMissing"));
            break;
        case CallMediaFailure::unknown:
            break;
        }
        co_return;
    }
    // Outside the try, so trouble in the negotiation that follows is not mistaken for a media
    // failure. The RequestLocalMedia effect thus completes only after the outcome of mediaReady
    // has run.
    if (self && !disposed() && epoch == start)
        co_await dispatch(machine.mediaReady());
}

// Both callers await this in the same expression, which keeps the referenced strings alive.
// handleConnectionFailed is spawned and therefore takes its string by value.
QCoro::Task<> CallController::Impl::failNegotiation(const QString& label, const QString& error)
{
    logEvent(logTag, label + QStringLiteral("失败：") + error);
    // An error that arrives after the call is over is logged, but shows no toast and starts no
    // second hang-up.
    if (!machine.session().isActive() || disposed())
        co_return;
    toast(QStringLiteral("message.checkWebtc"));
    co_await dispatch(hangupNow());
}

QCoro::Task<> CallController::Impl::handleConnectionFailed(QString error)
{
    logEvent(logTag, QStringLiteral("连接失败：") + error);
    if (!machine.session().isActive() || disposed())
        co_return;
    // Set before the dispatch, so the reason is in place when the ended session is published.
    endReason = QStringLiteral("network.disconnect");
    toast(endReason);
    co_await dispatch(hangupNow());
}

QCoro::Task<> CallController::Impl::endCall()
{
    QPointer<CallController> self(&q);
    ended = true;
    // Candidates still queued are of no use to a peer whose call is over. The engine is not closed
    // here; that is left to reset, dispose or the next openMedia.
    candidates.clear();
    stopTicker();
    if (sharing)
        co_await stopScreenShare();
    if (!self)
        co_return;
    if (tones) {
        co_await tones->stopRing();
        if (!self)
            co_return;
        spawn(tones->playHangup(), QStringLiteral("call hang-up tone"));
    }
}

void CallController::Impl::endSignalDone()
{
    // Endings can overlap, so only the last one wakes the waiters: with two on their way the count
    // goes 2, 1, 0.
    if (--endSignals == 0)
        endSignalWaiters.wakeAll();
}

QCoro::Task<> CallController::Impl::waitForEndSignals()
{
    // Checks again after each wake, as a new ending may have been counted before this waiter
    // resumes.
    while (endSignals > 0)
        co_await endSignalWaiters.wait();
}

QCoro::Task<> CallController::Impl::holdClose()
{
    logEvent(logTag, QStringLiteral("挂断还在发出，媒体等它发完再关"));
    QPointer<CallController> self(&q);
    // Bounded by endSignalBoundMs, so a post that hangs delays the close by at most 3,000 ms.
    co_await q.endSignalsSent();
    if (self)
        co_await closeHeldMedia();
}

QCoro::Task<> CallController::Impl::closeHeldMedia()
{
    if (!closeHeld)
        co_return;
    // Cleared before the wait, so whichever of reset, holdClose and openMedia comes first closes
    // the media and the others find nothing to do.
    closeHeld = false;
    co_await closeMedia();
}

QCoro::Task<> CallController::Impl::closeMedia()
{
    QPointer<CallController> self(&q);
    // Raised before the engine starts to close, so that an openMedia arriving meanwhile waits for
    // it.
    ++closing;
    try {
        co_await engine().close();
    } catch (const std::exception& e) {
        if (self)
            logEvent(logTag, QStringLiteral("关闭媒体失败：") + errorText(e));
    }
    // Counts down after a failed close too, or openMedia would wait forever. If the controller is
    // gone, so are the counter and its waiters, and nothing is touched.
    if (self && --closing == 0)
        closeWaiters.wakeAll();
}

} // namespace tessaro
