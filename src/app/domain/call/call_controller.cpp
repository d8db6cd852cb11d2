#include "domain/call/call_controller.h"

#include "core/audio/call_tones.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/scheduler.h"
#include "core/util/spawn.h"
#include "domain/call/call_media_engine.h"
#include "domain/call/call_media_failure.h"

#include <QJsonValue>

#include <deque>

namespace tessaro {

namespace {

constexpr QStringView kTag = u"[通话]";
constexpr QStringView kTimelineTag = u"[通话·时间线]";
constexpr QStringView kMediaTag = u"[通话·媒体]";

QString errorText(const std::exception& e)
{
    if (const auto* media = dynamic_cast<const CallMediaException*>(&e))
        return media->toString();
    return QString::fromUtf8(e.what());
}

// The end code as the diagnostics timeline names it.
QString describeEndCode(qint64 code)
{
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


} // namespace

struct CallController::Impl {
    Impl(CallController& owner, QString ownUserId, CallControllerParts& parts)
        : q(owner), machine(std::move(ownUserId)), tones(parts.tones), scheduler(*parts.scheduler),
          clock(*parts.clock), toast(std::move(parts.toast)),
          settingsToast(std::move(parts.settingsToast)),
          waitForSocket(std::move(parts.waitForSocket)), sendSignal(std::move(parts.sendSignal)),
          recorder(*parts.clock)
    {}

    ~Impl()
    {
        stopTicker();
        cancelRingTimer();
    }

    CallController& q;
    CallMachine machine;
    CallTones* tones;
    Scheduler& scheduler;
    const Clock& clock;
    std::function<void(const QString&)> toast;
    std::function<void(const QString&)> settingsToast;
    std::function<QCoro::Task<bool>(qint64)> waitForSocket;
    std::function<QCoro::Task<QJsonObject>(QJsonObject)> sendSignal;
    CallDiagnosticsRecorder recorder;
    bool recordingOpen = false;

    Scheduler::TimerId ringTimer = 0;
    std::optional<CallPhase> ringPhase;
    Scheduler::TimerId tickTimer = 0;
    bool tickerRunning = false;
    std::deque<QJsonObject> candidates;
    bool draining = false;
    bool ended = false;
    bool sharing = false;
    // Rises on reset and dispose: work of the call before it stops at its
    // next step instead of reaching the fresh session.
    quint64 epoch = 0;
    int dialTicks = 0;
    int statsTicks = 0;

    CallMediaEngine& engine() const { return *q.engine_; }
    bool disposed() const { return q.disposed_; }
    bool video() const { return machine.session().type == 1; }

    // ---- publishing -----------------------------------------------------

    void refresh()
    {
        if (disposed())
            return;
        q.diagnostics_ = recorder.snapshot();
        emit q.diagnosticsChanged(q.diagnostics_);
    }

    void record(const QString& text)
    {
        logEvent(kTimelineTag, text);
        recorder.event(text);
        refresh();
    }

    void publish(const std::function<void(CallViewState&)>& change, bool withSession = false)
    {
        if (disposed())
            return;
        CallViewState next = q.state_;
        change(next);
        if (withSession && !next.session.isActive()) {
            next.hasLocalStream = false;
            next.hasRemoteStream = false;
            next.remoteBig = false;
            next.canShareScreen = false;
            next.screenSharing = false;
        }
        const bool pipChanged = next.inPip != q.state_.inPip;
        const CallPhase phase = next.session.phase;
        if ((phase == CallPhase::outgoing || phase == CallPhase::incoming) && !recordingOpen) {
            const CallSession& s = next.session;
            recorder.begin(phase == CallPhase::outgoing, engine().iceServersDescription(),
                           s.peerName.isEmpty() ? s.peerId : s.peerName, s.type == 1);
            recordingOpen = true;
            ended = false;
            refresh();
        }
        if (q.state_ == next)
            return;
        q.state_ = next;
        emit q.stateChanged(q.state_);
        if (pipChanged)
            record(next.inPip ? QStringLiteral("已缩成小窗") : QStringLiteral("已回到通话页"));
    }

    void publishSession(const CallSession& session)
    {
        publish([&session](CallViewState& s) { s.session = session; }, true);
    }

    // ---- timers ----------------------------------------------------------

    void cancelRingTimer()
    {
        if (ringTimer)
            scheduler.cancel(ringTimer);
        ringTimer = 0;
    }

    void syncRingTimer(CallPhase phase)
    {
        if (ringPhase == phase)
            return;
        ringPhase = phase;
        cancelRingTimer();
        if (phase != CallPhase::incoming)
            return;
        QPointer<CallController> self(&q);
        ringTimer = scheduler.schedule(ringTimeoutMs, [this, self] {
            if (!self)
                return;
            ringTimer = 0;
            if (disposed())
                return;
            spawn(dispatch(machine.ringTimeout()), QStringLiteral("call ring timeout"));
        });
    }

    void startTicker()
    {
        stopTicker();
        tickerRunning = true;
        scheduleTick();
    }

    void scheduleTick()
    {
        QPointer<CallController> self(&q);
        tickTimer = scheduler.schedule(1000, [this, self] {
            if (!self)
                return;
            tickTimer = 0;
            if (!tickerRunning || disposed())
                return;
            scheduleTick();
            onTick();
        });
    }

    void stopTicker()
    {
        tickerRunning = false;
        if (tickTimer)
            scheduler.cancel(tickTimer);
        tickTimer = 0;
    }

    void onTick()
    {
        switch (machine.session().phase) {
        case CallPhase::outgoing:
            ++dialTicks;
            if (dialTicks >= dialTicks_limit())
                spawn(dispatch(machine.timeout()), QStringLiteral("call dial timeout"));
            break;
        case CallPhase::connecting:
        case CallPhase::connected:
            spawn(dispatch(machine.tick()), QStringLiteral("call tick"));
            ++statsTicks;
            if (statsTicks % 3 == 0)
                spawn(sampleStats(), QStringLiteral("call stats"));
            break;
        default:
            break;
        }
    }

    static int dialTicks_limit() { return CallController::dialTicks; }

    QCoro::Task<> sampleStats()
    {
        QPointer<CallController> self(&q);
        try {
            const CallMediaSample sample = co_await engine().sampleStats();
            if (!self || disposed())
                co_return;
            logEvent(kMediaTag, sample.logLine());
            recorder.sample(sample);
            refresh();
        } catch (const std::exception& e) {
            if (self)
                logEvent(kTag, QStringLiteral("取媒体统计失败：") + errorText(e));
        }
    }

    // ---- dispatching -----------------------------------------------------

    QCoro::Task<> dispatch(CallOutcome outcome)
    {
        if (disposed())
            co_return;
        QPointer<CallController> self(&q);
        const quint64 start = epoch;
        const bool ending = outcome.session.phase == CallPhase::ended;
        publishSession(outcome.session);
        syncRingTimer(outcome.session.phase);
        try {
            for (const CallEffect& effect : std::as_const(outcome.effects)) {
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
                logEvent(kTag, QStringLiteral("执行通话动作失败（本轮其余动作不再执行）：") + errorText(e));
        }
    }

    // The call page goes as soon as a call ends, often while the end's
    // effects still wait (for the hang-up to reach the server): its reset
    // tore the call down already, but the peer is still told and the user
    // still sees and hears that end, unless a next call began meanwhile.
    QCoro::Task<> afterReset(CallEffect effect, QString callId)
    {
        const CallSession& now = machine.session();
        if (now.phase != CallPhase::idle && now.id != callId)
            co_return;
        switch (effect.kind) {
        case CallEffect::Kind::ShowToast:
            if (toast)
                toast(effect.key);
            break;
        case CallEffect::Kind::EndCall:
            if (tones)
                spawn(tones->playHangup(), QStringLiteral("call hang-up tone"));
            break;
        case CallEffect::Kind::SendSignal:
            if (effect.request.value(u"event").toString() != u"iceCandidate")
                co_await sendNow(effect.request, false);
            break;
        default:
            break;
        }
    }

    QCoro::Task<> apply(const CallEffect& effect)
    {
        QPointer<CallController> self(&q);
        switch (effect.kind) {
        case CallEffect::Kind::EndCall:
            record(QStringLiteral("通话结束：") + describeEndCode(machine.session().code));
            recorder.finish(machine.session().callTime);
            recordingOpen = false;
            refresh();
            co_await endCall();
            break;
        case CallEffect::Kind::AddIceCandidate:
            recorder.remoteCandidate(effect.candidate.value(u"candidate").toString());
            refresh();
            co_await engine().addIceCandidate(effect.candidate);
            break;
        case CallEffect::Kind::ApplyRemoteAnswer:
            record(QStringLiteral("应用对方 answer（%1 字节）").arg(effect.sdp.size()));
            try {
                co_await engine().applyAnswer(effect.sdp);
            } catch (const std::exception& e) {
                if (self)
                    logEvent(kTag, QStringLiteral("设置远端 answer 失败：") + errorText(e));
            }
            break;
        case CallEffect::Kind::AcceptRemoteOffer: {
            record(QStringLiteral("准备响应对方 offer（%1 字节）").arg(effect.sdp.size()));
            QString answer;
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
            co_await openMedia(effect.type == 1);
            break;
        case CallEffect::Kind::StartCallTimer:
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
            if (effect.request.value(u"event").toString() == u"iceCandidate")
                queueCandidate(effect.request);
            else
                co_await sendNow(effect.request);
            break;
        }
    }

    QCoro::Task<> openMedia(bool withVideo)
    {
        QPointer<CallController> self(&q);
        const quint64 start = epoch;
        std::optional<QString> error;
        CallMediaFailure failure = CallMediaFailure::unknown;
        try {
            co_await engine().open(withVideo);
            if (!self || disposed() || epoch != start)
                co_return;
            recorder.updateIceServers(engine().iceServersDescription());
            refresh();
            const bool local = engine().localStream() != nullptr;
            const bool share = withVideo && engine().supportsScreenShare();
            publish([local, share](CallViewState& s) {
                s.hasLocalStream = local;
                s.canShareScreen = share;
            });
            try {
                co_await engine().setSpeakerEnabled(true);
                if (!self || epoch != start)
                    co_return;
                publish([](CallViewState& s) { s.speakerEnabled = true; });
            } catch (const std::exception& e) {
                if (!self)
                    co_return;
                logEvent(kTag, QStringLiteral("设置音频路由失败：") + errorText(e));
            }
            if (machine.session().phase == CallPhase::outgoing) {
                dialTicks = 0;
                startTicker();
            }
        } catch (const std::exception& e) {
            error = errorText(e);
            const auto* media = dynamic_cast<const CallMediaException*>(&e);
            failure = media ? media->failure() : classifyMediaFailure(*error, withVideo);
        }
        if (error) {
            if (!self || epoch != start)
                co_return;
            logEvent(kTag, QStringLiteral("取本机媒体失败：") + *error);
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
        if (self && !disposed() && epoch == start)
            co_await dispatch(machine.mediaReady());
    }

    QCoro::Task<> failNegotiation(const QString& label, const QString& error)
    {
        logEvent(kTag, label + QStringLiteral("失败：") + error);
        if (!machine.session().isActive() || disposed())
            co_return;
        toast(QStringLiteral("message.checkWebtc"));
        co_await dispatch(machine.hangup());
    }

    QCoro::Task<> handleConnectionFailed(QString error)
    {
        logEvent(kTag, QStringLiteral("连接失败：") + error);
        if (!machine.session().isActive() || disposed())
            co_return;
        toast(QStringLiteral("network.disconnect"));
        co_await dispatch(machine.hangup());
    }

    // ---- signals ---------------------------------------------------------

    // replyMatters false: the call the signal belongs to is gone already.
    QCoro::Task<> sendNow(QJsonObject request, bool replyMatters = true)
    {
        QPointer<CallController> self(&q);
        const quint64 start = epoch;
        const QString event = request.value(u"event").toString();
        const bool busy = event == u"busy";
        recorder.signalSent(event);
        refresh();
        QJsonObject reply;
        try {
            reply = co_await sendSignal(std::move(request));
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            const QString error = errorText(e);
            recorder.signalFailed(event, error);
            refresh();
            logEvent(kTag, QStringLiteral("信令发送失败：") + error);
            co_return;
        }
        if (!self || disposed() || busy || !replyMatters || epoch != start)
            co_return;
        co_await dispatch(machine.signalAccepted(reply));
    }

    void queueCandidate(const QJsonObject& request)
    {
        if (ended || disposed())
            return;
        candidates.push_back(request);
        if (!draining)
            spawn(drainCandidates(), QStringLiteral("call candidates"));
    }

    QCoro::Task<> drainCandidates()
    {
        QPointer<CallController> self(&q);
        draining = true;
        while (!candidates.empty()) {
            QJsonObject next = candidates.front();
            candidates.pop_front();
            co_await sendCandidate(std::move(next));
            if (!self)
                co_return;
        }
        draining = false;
    }

    QCoro::Task<> sendCandidate(QJsonObject request)
    {
        QPointer<CallController> self(&q);
        if (ended || disposed())
            co_return;
        const QString event = request.value(u"event").toString();
        recorder.signalSent(event);
        refresh();
        constexpr int attempts = 3;
        for (int attempt = 1; attempt <= attempts; ++attempt) {
            QJsonObject reply;
            QString error;
            try {
                reply = co_await sendSignal(request);
            } catch (const std::exception& e) {
                error = errorText(e);
            }
            if (!self)
                co_return;
            if (error.isEmpty()) {
                if (!disposed())
                    co_await dispatch(machine.signalAccepted(reply));
                co_return;
            }
            if (attempt < attempts) {
                recorder.event(event + QStringLiteral(" 第 ") + QString::number(attempt) +
                               QStringLiteral(" 次未发出，重试：") + error);
                refresh();
                if (ended || disposed())
                    co_return;
            } else {
                recorder.signalFailed(event, error);
                refresh();
                logEvent(kTag, event + QStringLiteral(" 发送失败（已重试 ") +
                                   QString::number(attempts) + QStringLiteral(" 次）：") + error);
            }
        }
    }

    // ---- ends ------------------------------------------------------------

    QCoro::Task<> endCall()
    {
        QPointer<CallController> self(&q);
        ended = true;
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

    QCoro::Task<> stopScreenShare()
    {
        QPointer<CallController> self(&q);
        sharing = false;
        try {
            co_await engine().stopScreenShare();
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            logEvent(kTag, QStringLiteral("停止共享屏幕失败：") + errorText(e));
            record(QStringLiteral("停止共享屏幕失败：") + errorText(e));
        }
        if (!self)
            co_return;
        const bool local = engine().localStream() != nullptr;
        publish([local](CallViewState& s) {
            s.screenSharing = false;
            s.hasLocalStream = local;
        });
        record(QStringLiteral("已停止共享屏幕"));
    }
};

CallController::CallController(QString ownUserId, CallControllerParts parts, QObject* parent)
    : QObject(parent), engine_(std::move(parts.engine))
{
    impl_ = std::make_unique<Impl>(*this, std::move(ownUserId), parts);
    QPointer<CallController> self(this);
    Impl* d = impl_.get();
    engine_->onIceCandidate = [self, d](const QJsonObject& candidate) {
        if (!self || self->disposed_)
            return;
        d->recorder.localCandidate(candidate.value(u"candidate").toString());
        d->refresh();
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
    engine_->onLocalStream = [self, d](CallMediaStream*) {
        if (self)
            d->publish([](CallViewState& s) { s.hasLocalStream = true; });
    };
    engine_->onRemoteStream = [self, d](CallMediaStream*) {
        if (self)
            d->publish([](CallViewState& s) {
                s.hasRemoteStream = true;
                s.remoteBig = true;
            });
    };
}

CallController::~CallController()
{
    // The engine goes first: no callback of it reaches a half-destroyed controller.
    if (engine_) {
        engine_->onIceCandidate = nullptr;
        engine_->onConnected = nullptr;
        engine_->onConnectionFailed = nullptr;
        engine_->onLocalStream = nullptr;
        engine_->onRemoteStream = nullptr;
    }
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
    co_await impl_->dispatch(impl_->machine.start(request));
}

QCoro::Task<> CallController::accept()
{
    if (disposed_)
        co_return;
    QPointer<CallController> self(this);
    bool connected = false;
    try {
        connected = co_await impl_->waitForSocket(acceptSocketWaitMs);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        logEvent(kTag, QStringLiteral("等信令通道失败：") + errorText(e));
    }
    if (!self)
        co_return;
    if (!connected)
        impl_->record(QStringLiteral("接听时信令通道还没就绪，仍然继续"));
    co_await impl_->dispatch(impl_->machine.accept());
}

QCoro::Task<> CallController::hangup()
{
    if (disposed_)
        co_return;
    logEvent(kTag, QStringLiteral("本机挂断（阶段=") + callPhaseName(session().phase) +
                       QStringLiteral("）"));
    co_await impl_->dispatch(impl_->machine.hangup());
}

QCoro::Task<> CallController::remote(CallSignal signal, bool pageOpen)
{
    if (disposed_)
        co_return;
    if (signal.event != u"iceCandidate") {
        logEvent(kTag, QStringLiteral("收到信令：") + signal.event + QStringLiteral(" code=") +
                           QString::number(signal.code) + QStringLiteral(" id=") + signal.id +
                           QStringLiteral(" sdp=") + QString::number(signal.sdp.size()));
        impl_->record(QStringLiteral("收到信令：") + signal.event + QStringLiteral("（code=") +
                      QString::number(signal.code) + QStringLiteral("）"));
    }
    co_await impl_->dispatch(impl_->machine.remote(signal, pageOpen));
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
        co_await engine_->setSpeakerEnabled(next);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        logEvent(kTag, QStringLiteral("切换扬声器失败：") + errorText(e));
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
        co_await engine_->toggleCamera();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        logEvent(kTag, QStringLiteral("切换摄像头失败：") + errorText(e));
        impl_->toast(QStringLiteral("message.checkWebtc"));
    }
}

void CallController::toggleLayout()
{
    impl_->publish([](CallViewState& s) { s.remoteBig = !s.remoteBig; });
}

QCoro::Task<> CallController::toggleScreenShare(std::optional<QString> sourceId, bool withAudio)
{
    if (disposed_ || !state_.isActive() || !state_.isVideo())
        co_return;
    QPointer<CallController> self(this);
    Impl& d = *impl_;
    if (d.sharing) {
        co_await d.stopScreenShare();
        co_return;
    }
    if (!engine_->supportsScreenShare())
        co_return;
    bool allowed = false;
    try {
        allowed = co_await engine_->requestScreenSharePermission();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        logEvent(kTag, QStringLiteral("请求投屏授权失败：") + errorText(e));
        d.record(QStringLiteral("共享屏幕失败（没能弹出投屏授权）：") + errorText(e));
        d.toast(QStringLiteral("call.shareFailed"));
        co_return;
    }
    if (!self)
        co_return;
    if (!allowed) {
        d.record(QStringLiteral("用户拒绝了共享屏幕"));
        d.toast(QStringLiteral("call.shareRefused"));
        co_return;
    }
    if (!session().isActive() || disposed_)
        co_return;
    ScreenShareAudioRoute route = ScreenShareAudioRoute::off;
    try {
        route = co_await engine_->startScreenShare(sourceId, withAudio);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        logEvent(kTag, QStringLiteral("共享屏幕失败：") + errorText(e));
        d.record(QStringLiteral("共享屏幕失败：") + errorText(e));
        d.toast(QStringLiteral("call.shareFailed"));
        co_return;
    }
    if (!self || disposed_)
        co_return;
    d.sharing = true;
    const bool local = engine_->localStream() != nullptr;
    d.publish([local](CallViewState& s) {
        s.screenSharing = true;
        s.hasLocalStream = local;
    });
    d.record(withAudio ? QStringLiteral("已开始共享屏幕（电脑声音：") +
                             screenShareAudioRouteName(route) + QStringLiteral("）")
                       : QStringLiteral("已开始共享屏幕"));
    if (route == ScreenShareAudioRoute::microphone)
        d.toast(QStringLiteral("call.shareAudioFallback"));
    else if (route == ScreenShareAudioRoute::unavailable)
        d.toast(QStringLiteral("call.shareAudioNone"));
}

QCoro::Task<> CallController::reset()
{
    if (disposed_)
        co_return;
    QPointer<CallController> self(this);
    Impl& d = *impl_;
    ++d.epoch;
    d.stopTicker();
    d.syncRingTimer(CallPhase::idle);
    d.dialTicks = 0;
    d.statsTicks = 0;
    d.candidates.clear();
    if (d.recordingOpen) {
        d.recorder.finish(session().callTime);
        d.recordingOpen = false;
        d.refresh();
    }
    if (d.tones) {
        co_await d.tones->stopRing();
        if (!self)
            co_return;
    }
    d.sharing = false;
    try {
        co_await engine_->close();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        logEvent(kTag, QStringLiteral("关闭媒体失败：") + errorText(e));
    }
    if (!self || disposed_)
        co_return;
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
}

QCoro::Task<> CallController::dispose()
{
    if (disposed_)
        co_return;
    QPointer<CallController> self(this);
    disposed_ = true;
    Impl& d = *impl_;
    ++d.epoch;
    d.stopTicker();
    d.cancelRingTimer();
    d.candidates.clear();
    d.sharing = false;
    if (d.tones) {
        co_await d.tones->stopRing();
        if (!self)
            co_return;
    }
    try {
        co_await engine_->close();
    } catch (const std::exception& e) {
        if (self)
            logEvent(kTag, QStringLiteral("关闭媒体失败：") + errorText(e));
    }
}

// ---- the window's current controller ----------------------------------------

CallControllerSlot::CallControllerSlot(Factory factory, QString ownUserId, QObject* parent)
    : QObject(parent), factory_(std::move(factory))
{
    std::unique_ptr<CallController> first = factory_(ownUserId);
    first->setParent(this);
    current_ = first.release();
}

CallControllerSlot::~CallControllerSlot() = default;

namespace {
QCoro::Task<> disposeAndDrop(QPointer<CallController> controller)
{
    if (!controller)
        co_return;
    co_await controller->dispose();
    if (controller)
        controller->deleteLater();
}
} // namespace

void CallControllerSlot::setUser(const QString& ownUserId)
{
    if (current_ && current_->ownUserId() == ownUserId)
        return;
    QPointer<CallController> previous = current_;
    std::unique_ptr<CallController> next = factory_(ownUserId);
    next->setParent(this);
    current_ = next.release();
    logEvent(kTag, QStringLiteral("用户变了，换一个通话控制器（旧的已") +
                       (previous && previous->state().isActive() ? QStringLiteral("在通话中，")
                                                                 : QString()) +
                       QStringLiteral("收尾）"));
    emit currentChanged(current_);
    spawn(disposeAndDrop(previous), QStringLiteral("call controller dispose"));
}

// ---- busy flag ------------------------------------------------------------------

CallBusyNotifier::CallBusyNotifier(CallControllerSlot& slot, QObject* parent) : QObject(parent)
{
    connect(&slot, &CallControllerSlot::currentChanged, this,
            [this](CallController* controller) { follow(controller); });
    follow(slot.current());
}

void CallBusyNotifier::follow(CallController* controller)
{
    QObject::disconnect(connection_);
    followed_ = controller;
    if (!controller) {
        set(false);
        return;
    }
    connection_ = connect(controller, &CallController::stateChanged, this,
                          [this](const CallViewState& state) { set(state.isActive()); });
    set(controller->state().isActive());
}

void CallBusyNotifier::set(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    emit busyChanged(busy);
}

} // namespace tessaro
