/*
 * Runs the local media of a call over a single PeerConnection held in pc_. A call goes through
 * open, then either createOffer and applyAnswer or acceptOffer, with candidates arriving at any
 * time, and ends in close. The microphone, the camera and a spare audio track keep their line
 * numbers in micLine_, cameraLine_ and shareAudioLine_; sharing the screen only swaps the sources
 * on these lines, so it needs no new offer. Since close can run while a coroutine waits, open and
 * startScreenShare compare closeCount_ after the wait, and signal handlers ignore a connection
 * that is no longer pc_.
 */
#include "domain/call/webrtc_call_media_engine.h"

#include "core/util/log.h"
#include "core/util/uuid.h"
#include "core/webrtc/peer_connection.h"
#include "domain/call/call_media_config.h"
#include "domain/call/desktop_screen_capture.h"

#include <QJsonValue>

namespace tessaro {

namespace {

constexpr QStringView kMediaEngineTag = u"[通话]";

QString engineErrorText(const std::exception& e)
{
    if (const auto* media = dynamic_cast<const CallMediaException*>(&e))
        return media->toString();
    if (const auto* pc = dynamic_cast<const PeerConnectionError*>(&e))
        return pc->message();
    return QString::fromUtf8(e.what());
}

// The local offer or answer as it leaves: never empty, logged by its directions.
QString checkedDescription(const QString& sdp, bool offer)
{
    if (sdp.isEmpty())
        throw CallMediaException(offer ? QStringLiteral("本机 offer 是空的")
                                       : QStringLiteral("本机 answer 是空的"));
    logEvent(kMediaEngineTag, (offer ? QStringLiteral("本机 offer：") : QStringLiteral("本机 answer：")) +
                       describeSdpDirections(sdp));
    return sdp;
}

} // namespace

// Members are initialised in declaration order, so message_ and cause_ have to be declared before
// text_, which toString() builds from them.
CallMediaException::CallMediaException(QString message, QString cause, CallMediaFailure failure)
    : message_(std::move(message)), cause_(std::move(cause)), failure_(failure),
      text_(toString().toUtf8())
{
}

QString CallMediaException::toString() const
{
    // With message "a" and cause "b" this gives "CallMediaException(a: b)"; with no cause,
    // "CallMediaException(a)".
    return QStringLiteral("CallMediaException(") + message_ +
           (cause_.isEmpty() ? QString() : QStringLiteral(": ") + cause_) + QStringLiteral(")");
}

QString screenShareAudioRouteName(ScreenShareAudioRoute route)
{
    switch (route) {
    case ScreenShareAudioRoute::off: return QStringLiteral("off");
    case ScreenShareAudioRoute::separate: return QStringLiteral("separate");
    case ScreenShareAudioRoute::microphone: return QStringLiteral("microphone");
    case ScreenShareAudioRoute::unavailable: return QStringLiteral("unavailable");
    }
    return QStringLiteral("off");
}

CallMediaSources CallMediaSources::desktop()
{
    CallMediaSources sources;
    // Only the screen is set here; it is a function because the source depends on the id chosen
    // when a share starts.
    sources.screen = [](const std::optional<QString>& sourceId) -> std::optional<MediaSourceSpec> {
        return desktopScreenSource(sourceId);
    };
    return sources;
}

CallMediaSources CallMediaSources::testPatterns()
{
    CallMediaSources sources;
    // The tones and pictures differ in their arguments, so whoever watches or listens can tell the
    // sources apart. The screen ignores the source id.
    sources.microphone = MediaSourceSpec::tone(440, 0.2);
    sources.camera = MediaSourceSpec::picture(640, 480);
    sources.otherCamera = MediaSourceSpec::picture(640, 480, QStringLiteral("ball"));
    sources.computerSound = MediaSourceSpec::tone(660, 0.2);
    sources.screen = [](const std::optional<QString>&) -> std::optional<MediaSourceSpec> {
        return MediaSourceSpec::picture(1280, 720, QStringLiteral("snow"));
    };
    return sources;
}

// One open shared by every caller that asks while it runs.
struct WebrtcCallMediaEngine::PendingOpen {
    bool done = false;
    std::exception_ptr error;
    QList<std::coroutine_handle<>> waiters;

    struct Awaiter {
        // Owned by the awaiter too, so the state outlives a close() that drops pendingOpen_.
        std::shared_ptr<PendingOpen> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.append(h); }
        void await_resume() const
        {
            // Each caller that joined gets the same failure as the one that opened.
            if (state->error)
                std::rethrow_exception(state->error);
        }
    };
};

WebrtcCallMediaEngine::WebrtcCallMediaEngine(IceSource siteIce, TurnSource turnIceServers,
                                             WebrtcCallMediaOptions options, QObject* parent)
    : QObject(parent), siteIce_(std::move(siteIce)), turnIce_(std::move(turnIceServers)),
      options_(std::move(options))
{
}

WebrtcCallMediaEngine::~WebrtcCallMediaEngine()
{
    // Uses the path of a failed open, where an error from close() is logged, because an exception
    // must not leave a destructor.
    dropConnection();
}

QCoro::Task<QJsonArray> WebrtcCallMediaEngine::resolveIceServers()
{
    // The site's list comes first and is enough for a call: without a TURN source, with an empty
    // answer or after a failure, it is returned alone.
    const QJsonArray site = siteIce_();
    if (!turnIce_)
        co_return site;
    QJsonArray turn;
    try {
        turn = co_await turnIce_();
    } catch (const std::exception& e) {
        logEvent(kMediaEngineTag, QStringLiteral("取 TURN 凭据失败（改用只有 STUN 的列表）：") + engineErrorText(e));
        co_return site;
    }
    if (turn.isEmpty())
        co_return site;
    QJsonArray all = site;
    for (const QJsonValue& entry : turn)
        all.append(entry);
    co_return all;
}

QStringList WebrtcCallMediaEngine::iceServersDescription() const
{
    // Until an open has resolved its servers this describes the site's list; afterwards the last
    // resolved list stays, even past close().
    return describeIceServers(resolvedIce_ ? *resolvedIce_ : siteIce_());
}

CallMediaStream* WebrtcCallMediaEngine::localStream() const
{
    // A running share replaces the camera for everyone who asks for the local picture.
    return screen_ ? screen_.data() : local_.data();
}

bool WebrtcCallMediaEngine::hasLocalVideo() const
{
    return local_ && local_->videoEnabled();
}

QCoro::Task<> WebrtcCallMediaEngine::open(bool video)
{
    // A joining caller gets the open that is already running, so its own video argument has no
    // effect; the same goes for a connection that is already open.
    if (pendingOpen_) {
        co_await PendingOpen::Awaiter{pendingOpen_};
        co_return;
    }
    if (pc_)
        co_return;
    auto pending = std::make_shared<PendingOpen>();
    // Set before the first wait, or a second caller would start another connection.
    pendingOpen_ = pending;
    try {
        // The failure is kept rather than passed on at once, so the waiters are resumed and told
        // of it first.
        co_await runOpen(video, pending);
    } catch (...) {
        pending->error = std::current_exception();
    }
    pending->done = true;
    // close() may have dropped this state and a newer open put its own here, which must stay.
    if (pendingOpen_ == pending)
        pendingOpen_.reset();
    // resume() runs a waiter on the spot, and it may call open() again; done is set and
    // pendingOpen_ cleared by now, so that call starts from the real state.
    const QList<std::coroutine_handle<>> waiters = std::exchange(pending->waiters, {});
    for (auto h : waiters)
        h.resume();
    if (pending->error)
        std::rethrow_exception(pending->error);
}

QCoro::Task<> WebrtcCallMediaEngine::runOpen(bool video, std::shared_ptr<PendingOpen>)
{
    QPointer<PeerConnection> created;
    // A close() during a wait raises closeCount_; a different number afterwards means that this
    // open belongs to a call that has ended.
    const quint64 closes = closeCount_;
    try {
        const QJsonArray ice = co_await resolveIceServers();
        if (closeCount_ != closes)
            throw CallMediaException(QStringLiteral("取流途中通话已结束"));
        resolvedIce_ = ice;
        const WebrtcbinIceServers servers = webrtcbinIceServersOf(ice);
        PeerConnectionConfig config;
        config.stunServer = servers.stunServer;
        config.turnServers = servers.turnServers;
        config.localAddresses = options_.localAddresses;
        config.scheduler = options_.scheduler;
        config.clock = options_.clock;
        config.audioOutput = options_.audioOutput;
        config.silence = options_.silence;
        // Caught apart, so that an unusable server address is not reported as a device problem.
        try {
            created = new PeerConnection(config, this);
        } catch (const PeerConnectionError& e) {
            throw CallMediaException(QStringLiteral("建连接失败（ICE 服务器地址可能不合法）"),
                                     e.message());
        }
        attach(created);

        // The devices are tried once here. The camera starts at once, so its
        // own picture shows while the call rings; it sends only once it has
        // an m-line (at the offer, or after the peer's offer).
        QString failure = probeMediaSource(options_.sources.microphone);
        if (failure.isEmpty() && video)
            failure = probeMediaSource(options_.sources.camera);
        // Tested before the device failure, so a call that ended meanwhile is reported as ended
        // and not as a broken device.
        if (pc_ != created || closeCount_ != closes)
            throw CallMediaException(QStringLiteral("取流途中通话已结束"));
        if (!failure.isEmpty())
            throw CallMediaException(QStringLiteral("打开本机媒体失败"), failure,
                                     classifyMediaFailure(failure, video));
        openVideo_ = video;
        cameraSource_ = options_.sources.camera;
        // For now the camera feeds only the preview; linkLocalTracks later trades this number for
        // one that sends.
        if (video)
            cameraLine_ = created->addPreviewTrack(cameraSource_);
        auto* stream = new CallMediaStream(uuidV4(), this);
        stream->setTracks(true, video);
        local_ = stream;
        // The preview gets its sink before the callback, so the listener receives a stream already
        // connected.
        routePreview();
        if (onLocalStream)
            onLocalStream(stream);
    } catch (const CallMediaException&) {
        // A failed open must leave pc_ empty, or the next open() would return at once as if it had
        // succeeded.
        if (created && pc_ == created)
            dropConnection();
        else if (created)
            created->deleteLater();
        throw;
    } catch (const std::exception& e) {
        if (created && pc_ == created)
            dropConnection();
        const QString text = engineErrorText(e);
        throw CallMediaException(QStringLiteral("打开本机媒体失败"), text,
                                 classifyMediaFailure(text, video));
    }
}

void WebrtcCallMediaEngine::attach(PeerConnection* pc)
{
    pc_ = pc;
    // Candidates belong to one connection, so the queue and the flag start afresh.
    remoteDescriptionSet_ = false;
    pendingCandidates_.clear();
    connect(pc, &PeerConnection::iceCandidate, this, [this, pc](const IceCandidateLine& line) {
        // The old object lives on until deleteLater runs; comparing it with pc_ keeps its late
        // signals out of the next call.
        if (pc != pc_ || line.candidate.isEmpty() || !onIceCandidate)
            return;
        QJsonObject candidate{{QStringLiteral("candidate"), line.candidate}};
        if (!line.sdpMid.isEmpty())
            candidate.insert(QStringLiteral("sdpMid"), line.sdpMid);
        if (line.sdpMLineIndex >= 0)
            candidate.insert(QStringLiteral("sdpMLineIndex"), line.sdpMLineIndex);
        onIceCandidate(candidate);
    });
    connect(pc, &PeerConnection::connectionStateChanged, this,
            [this, pc](PeerConnectionState state) {
                if (pc != pc_)
                    return;
                if (state == PeerConnectionState::connected && onConnected)
                    onConnected();
                if (state == PeerConnectionState::failed && onConnectionFailed)
                    onConnectionFailed(
                        CallMediaException(QStringLiteral("ICE 连接失败（可能要 TURN）")));
            });
    // A peer that stopped answering without the connection saying so.
    connect(pc, &PeerConnection::peerSilenceChanged, this, [this, pc](PeerSilence silence) {
        if (pc != pc_)
            return;
        // A lost peer is reported like a failed connection; quiet reports reconnecting, and any
        // other value reports that this is over.
        if (silence == PeerSilence::lost) {
            if (onConnectionFailed)
                onConnectionFailed(CallMediaException(
                    QStringLiteral("对方一直没有回应（连通检查也没有应答），连接已断")));
        } else if (onReconnecting) {
            onReconnecting(silence == PeerSilence::quiet);
        }
    });
    connect(pc, &PeerConnection::soundOutputFailed, this, [this, pc] {
        if (pc == pc_ && onSoundOutputFailed)
            onSoundOutputFailed();
    });
    connect(pc, &PeerConnection::remoteTrack, this,
            [this, pc](const QString& kind, const QString& mid) {
                if (pc != pc_)
                    return;
                logEvent(kMediaEngineTag, QStringLiteral("远端轨到了：kind=") + kind + QStringLiteral(" id=") +
                                   mid + QStringLiteral(" streams=peer(1 条)"));
                // webrtcbin has no stream ids: every track of the peer belongs to
                // the one stream that shows the peer.
                if (chooseRemoteStreamAction(remote_ && remote_->hasVideo(), true, kind) !=
                    RemoteStreamAction::adoptProvided)
                    return;
                // The stream and its sink are set up with the first accepted track; later tracks
                // add to it.
                if (!remote_) {
                    remote_ = new CallMediaStream(uuidV4(), this);
                    pc->setRemoteVideoSink(remote_->videoSink());
                }
                // The kinds add up: audio followed by video gives true for both, and the listener
                // is called for each accepted track.
                remote_->setTracks(remote_->hasAudio() || kind == u"audio",
                                   remote_->hasVideo() || kind == u"video");
                if (onRemoteStream)
                    onRemoteStream(remote_);
            });
}

void WebrtcCallMediaEngine::dropConnection()
{
    PeerConnection* pc = pc_;
    // Emptied before close(), so signals sent while closing already fail the test against pc_.
    pc_ = nullptr;
    remoteDescriptionSet_ = false;
    pendingCandidates_.clear();
    if (pc) {
        try {
            pc->close();
        } catch (const std::exception& e) {
            logEvent(kMediaEngineTag, QStringLiteral("关闭连接失败：") + engineErrorText(e));
        }
        pc->deleteLater();
    }
}

void WebrtcCallMediaEngine::linkLocalTracks(bool caller)
{
    if (caller) {
        // The microphone is added before the camera is bound; a voice call has no camera line and
        // stops there.
        micLine_ = pc_->addSendTrack(options_.sources.microphone);
        if (cameraLine_ != kNoTrack)
            cameraLine_ = pc_->bindTrack(cameraLine_);
        return;
    }
    // As answerer: the peer's m-lines in order, with its payload types; the
    // first audio line carries the microphone, the next one is the peer's
    // spare line for the computer's sound.
    for (const OfferedMedia& m : pc_->remoteMedia()) {
        if (m.payloadType < 0)
            continue;
        // An offer with audio, video, audio gives the first line to the microphone, the second to
        // the camera and the third to the computer's sound.
        if (m.kind == u"audio" && micLine_ < 0) {
            micLine_ = pc_->addSendTrack(options_.sources.microphone, m.payloadType, m.mline);
        } else if (m.kind == u"audio" && shareAudioLine_ < 0) {
            try {
                // Silence holds the line until a share brings sound; failing here costs only the
                // separate route, so the answer goes on.
                shareAudioLine_ = pc_->addSendTrack(MediaSourceSpec::of(MediaSourceKind::silence),
                                                    m.payloadType, m.mline);
                logEvent(kMediaEngineTag, QStringLiteral("接下了对面那条空音频轨（共享电脑声音走它）"));
            } catch (const std::exception& e) {
                logEvent(kMediaEngineTag,
                         QStringLiteral("接那条空音频轨失败（共享声音会退成替换麦克风）：") +
                             engineErrorText(e));
            }
        } else if (m.kind == u"video" && cameraLine_ != kNoTrack &&
                   !pc_->sendTracks().contains(cameraLine_)) {
            // A camera already among the send tracks is bound, so a second video line does not
            // move it.
            cameraLine_ = pc_->bindTrack(cameraLine_, m.payloadType, m.mline);
        }
    }
    if (shareAudioLine_ < 0)
        logEvent(kMediaEngineTag, QStringLiteral(
                           "对面 offer 里没有空音频轨（对面版本旧？共享声音会退成替换麦克风）"));
}

void WebrtcCallMediaEngine::routePreview()
{
    // With no local stream the sink is cleared, so frames do not go to a stream that has been let
    // go.
    if (pc_)
        pc_->setLocalVideoSink(localStream() ? localStream()->videoSink() : nullptr);
}

void WebrtcCallMediaEngine::logSenders(const QString& label)
{
    if (!pc_)
        return;
    QStringList parts;
    for (int line : pc_->sendTracks()) {
        const bool video = pc_->trackIsVideo(line);
        if (!pc_->trackHasSource(line)) {
            parts.append(QStringLiteral("空轨"));
            continue;
        }
        // Worked out from the engine's own state: a shared screen counts as enabled, the
        // microphone follows its mute flag, and other audio counts as enabled.
        const bool enabled = video ? (local_ && local_->videoEnabled()) || screen_
                                   : (line != micLine_ || (local_ && local_->audioEnabled()));
        parts.append((video ? QStringLiteral("video") : QStringLiteral("audio")) +
                     QStringLiteral("(enabled=") +
                     (enabled ? QStringLiteral("true") : QStringLiteral("false")) +
                     QStringLiteral(")"));
    }
    logEvent(kMediaEngineTag, QStringLiteral("%1 的发送端：%2")
                       .arg(label, parts.isEmpty() ? QStringLiteral("（一个都没有）")
                                                   : parts.join(QStringLiteral(" + "))));
}

QCoro::Task<QString> WebrtcCallMediaEngine::createOffer(bool video)
{
    if (!pc_)
        throw CallMediaException(QStringLiteral("PeerConnection 还没建立"));
    QString sdp;
    try {
        // The tracks are linked once; a repeated offer keeps them. A preview camera is not a send
        // track yet.
        if (pc_->sendTracks().isEmpty())
            linkLocalTracks(true);
        if (shareAudioLine_ < 0) {
            try {
                // Adding the track puts an audio line into the offer, and clearing its source
                // leaves it idle, so a later share can use it without new negotiation.
                shareAudioLine_ = pc_->addSendTrack(MediaSourceSpec::of(MediaSourceKind::silence));
                pc_->clearTrackSource(shareAudioLine_);
                logEvent(kMediaEngineTag, QStringLiteral("摆了一条空音频轨（共享电脑声音以后走它）"));
            } catch (const std::exception& e) {
                logEvent(kMediaEngineTag, QStringLiteral("空音频轨没摆上（共享声音会退成替换麦克风）：") +
                                   engineErrorText(e));
            }
        }
        Q_UNUSED(video)
        sdp = co_await pc_->createOffer();
    } catch (const CallMediaException&) {
        throw;
    } catch (const std::exception& e) {
        throw CallMediaException(QStringLiteral("创建 offer 失败"), engineErrorText(e));
    }
    co_return checkedDescription(sdp, true);
}

QCoro::Task<QString> WebrtcCallMediaEngine::acceptOffer(QString sdp, bool video)
{
    if (!pc_)
        throw CallMediaException(QStringLiteral("PeerConnection 还没建立"));
    QString answer;
    try {
        QPointer<PeerConnection> pc = pc_;
        co_await pc->setRemoteDescription(SdpKind::offer, sdp);
        if (pc != pc_)
            throw CallMediaException(QStringLiteral("响应 offer 失败"),
                                     QStringLiteral("the call was closed"));
        // From here addIceCandidate passes candidates straight on, so the flag is set before the
        // queue is emptied.
        remoteDescriptionSet_ = true;
        co_await addPendingCandidates();
        Q_UNUSED(video)
        if (pc_->sendTracks().isEmpty())
            linkLocalTracks(false);
        // The order matters: linkLocalTracks(false) reads the lines of the offer just set, and the
        // answer can only name tracks added before it.
        answer = co_await pc_->createAnswer();
    } catch (const CallMediaException&) {
        throw;
    } catch (const std::exception& e) {
        throw CallMediaException(QStringLiteral("响应 offer 失败"), engineErrorText(e));
    }
    co_return checkedDescription(answer, false);
}

QCoro::Task<> WebrtcCallMediaEngine::applyAnswer(QString sdp)
{
    if (!pc_)
        throw CallMediaException(QStringLiteral("PeerConnection 还没建立"));
    try {
        QPointer<PeerConnection> pc = pc_;
        co_await pc->setRemoteDescription(SdpKind::answer, sdp);
        if (pc != pc_)
            throw PeerConnectionError(QStringLiteral("the call was closed"));
        remoteDescriptionSet_ = true;
        logEvent(kMediaEngineTag, QStringLiteral("对方 answer：") + describeSdpDirections(sdp));
        logSenders(QStringLiteral("正式协商后"));
        co_await addPendingCandidates();
    } catch (const std::exception& e) {
        throw CallMediaException(QStringLiteral("设置对方 answer 失败"), engineErrorText(e));
    }
}

QCoro::Task<> WebrtcCallMediaEngine::addPendingCandidates()
{
    if (!pc_ || pendingCandidates_.isEmpty())
        co_return;
    // Taken out in one step, so that each candidate is added once, in order of arrival.
    const QList<QJsonObject> pending = std::exchange(pendingCandidates_, {});
    for (const QJsonObject& candidate : pending)
        addOne(candidate);
}

void WebrtcCallMediaEngine::addOne(const QJsonObject& candidate)
{
    IceCandidateLine line;
    line.candidate = candidate.value(u"candidate").toString();
    line.sdpMid = candidate.value(u"sdpMid").toString();
    // A missing or non-whole index becomes -1, the value for none.
    line.sdpMLineIndex = candidate.contains(u"sdpMLineIndex")
                             ? candidate.value(u"sdpMLineIndex").toInt(-1)
                             : -1;
    try {
        pc_->addIceCandidate(line);
    } catch (const std::exception& e) {
        logEvent(kMediaEngineTag, QStringLiteral("加 ICE 候选失败：") + engineErrorText(e));
    }
}

QCoro::Task<> WebrtcCallMediaEngine::addIceCandidate(QJsonObject candidate)
{
    // Without a connection the candidate is dropped, since attach would clear the queue anyway.
    if (!pc_)
        co_return;
    const QJsonObject picked = pickIceCandidateFields(candidate);
    const QJsonValue text = picked.value(u"candidate");
    if (!text.isString() || text.toString().isEmpty())
        co_return;
    const QJsonValue mid = picked.value(u"sdpMid");
    const QJsonValue index = picked.value(u"sdpMLineIndex");
    // Absent and null both count as not given; another type is an error.
    if (!mid.isUndefined() && !mid.isString() && !mid.isNull())
        throw CallMediaException(QStringLiteral("ICE 候选的 sdpMid 不是文字"));
    // 2 passes; 1.5 turns into 0 by toInt() and no longer matches, so it is refused.
    if (!index.isUndefined() && !index.isNull() &&
        (!index.isDouble() || index.toDouble() != double(index.toInt())))
        throw CallMediaException(QStringLiteral("ICE 候选的 sdpMLineIndex 不是整数"));
    // A candidate may overtake the description it belongs to; it then waits in the queue.
    if (remoteDescriptionSet_)
        addOne(picked);
    else
        pendingCandidates_.append(picked);
}

void WebrtcCallMediaEngine::setMicrophoneEnabled(bool enabled)
{
    if (!local_)
        return;
    local_->setAudioEnabled(enabled);
    // While the line carries the computer's sound, muting must not silence it; detachShareAudio
    // applies the remembered flag later.
    if (pc_ && micLine_ >= 0 && !micReplaced_)
        pc_->setTrackEnabled(micLine_, enabled);
}

void WebrtcCallMediaEngine::setCameraEnabled(bool enabled)
{
    if (!local_)
        return;
    local_->setVideoEnabled(enabled);
    // While the screen is shared the camera is off the sender; its flag comes
    // back when the share stops.
    if (screen_) {
        savedCameraEnabled_ = enabled;
        return;
    }
    if (pc_ && cameraLine_ != kNoTrack)
        pc_->setTrackEnabled(cameraLine_, enabled);
}

QCoro::Task<> WebrtcCallMediaEngine::toggleCamera()
{
    if (!local_ || !local_->hasVideo())
        throw CallMediaException(QStringLiteral("没有可切换的摄像头"));
    if (!options_.sources.otherCamera)
        throw CallMediaException(QStringLiteral("切换摄像头失败"),
                                 QStringLiteral("this computer has one camera"));
    // Swapping means a second toggle returns to the first camera. During a share only the choice
    // changes, and stopScreenShare puts the new camera on the line.
    std::swap(cameraSource_, *options_.sources.otherCamera);
    if (pc_ && cameraLine_ != kNoTrack && !screen_) {
        try {
            pc_->setTrackSource(cameraLine_, cameraSource_);
        } catch (const std::exception& e) {
            std::swap(cameraSource_, *options_.sources.otherCamera);
            throw CallMediaException(QStringLiteral("切换摄像头失败"), engineErrorText(e));
        }
    }
    co_return;
}

QCoro::Task<> WebrtcCallMediaEngine::setSpeakerEnabled(bool)
{
    // The desktop has no loudspeaker switch: the sound goes where the system sends it.
    co_return;
}

QCoro::Task<bool> WebrtcCallMediaEngine::requestScreenSharePermission()
{
    // X11 capture needs no grant; where capture is impossible the share fails itself.
    co_return true;
}

QCoro::Task<ScreenShareAudioRoute>
WebrtcCallMediaEngine::startScreenShare(std::optional<QString> sourceId, bool withAudio)
{
    if (!pc_)
        throw CallMediaException(QStringLiteral("PeerConnection 还没建立"));
    if (!local_ || !local_->hasVideo())
        throw CallMediaException(QStringLiteral("这通电话没有视频轨，不能共享屏幕"));
    if (cameraLine_ == kNoTrack)
        throw CallMediaException(QStringLiteral("找不到视频发送端，不能共享屏幕"));
    ScreenShareAudioRoute route = ScreenShareAudioRoute::off;
    const quint64 closes = closeCount_;
    LocalMediaStream capture;
    // Common to both handlers: forgets the share and releases the capture, which is still local
    // unless the share succeeded.
    const auto undo = [this, &capture] {
        savedCamera_ = false;
        if (screen_)
            screen_->deleteLater();
        screen_ = nullptr;
        disposeStreamQuietly(capture);
    };
    try {
        capture = co_await captureDesktopScreen(options_.sources, sourceId, withAudio);
        if (closeCount_ != closes || !pc_)
            throw CallMediaException(QStringLiteral("开始共享屏幕失败"),
                                     QStringLiteral("the call was closed"));
        const LocalMediaTrackPtr screen = capture.firstVideo();
        if (!screen)
            throw CallMediaException(QStringLiteral("屏幕流里没有画面"));
        // The screen goes out on the camera's line, so the peer needs no new offer. It is enabled
        // even when the camera was switched off.
        pc_->setTrackSource(cameraLine_, screen->source());
        pc_->setTrackEnabled(cameraLine_, true);
        logSenders(QStringLiteral("换屏幕轨后"));
        savedCamera_ = true;
        // Kept for stopScreenShare; setCameraEnabled updates it while the share runs.
        savedCameraEnabled_ = local_->videoEnabled();
        watchSharedWindow(sourceId);
        auto* stream = new CallMediaStream(uuidV4(), this);
        stream->setTracks(withAudio && capture.firstAudio(), true);
        screen_ = stream;
        // Sound that cannot be attached changes the route only; the picture is shared all the
        // same.
        route = withAudio ? attachShareAudio(capture.firstAudio()) : ScreenShareAudioRoute::off;
        // From now on the member owns the capture, and stopScreenShare or close() releases it.
        screenCapture_ = std::exchange(capture, {});
    } catch (const CallMediaException&) {
        undo();
        throw;
    } catch (const std::exception& e) {
        undo();
        throw CallMediaException(QStringLiteral("开始共享屏幕失败"), engineErrorText(e));
    }
    routePreview();
    if (onLocalStream)
        onLocalStream(screen_);
    co_return route;
}

ScreenShareAudioRoute WebrtcCallMediaEngine::attachShareAudio(const LocalMediaTrackPtr& sound)
{
    if (!sound) {
        logEvent(kMediaEngineTag, QStringLiteral("屏幕流里没有音频轨（这台机器上取不到电脑声音）"));
        return ScreenShareAudioRoute::unavailable;
    }
    try {
        // The spare line is preferred, as the voice then goes on beside the computer's sound; the
        // fallback takes the microphone's line and the voice with it.
        if (shareAudioLine_ >= 0) {
            pc_->setTrackSource(shareAudioLine_, sound->source());
            return ScreenShareAudioRoute::separate;
        }
        if (micLine_ < 0)
            return ScreenShareAudioRoute::unavailable;
        pc_->setTrackSource(micLine_, sound->source());
        pc_->setTrackEnabled(micLine_, true);
        micReplaced_ = true;
        return ScreenShareAudioRoute::microphone;
    } catch (const std::exception& e) {
        logEvent(kMediaEngineTag, QStringLiteral("电脑声音没接上（这次只共享画面）：") + engineErrorText(e));
        return ScreenShareAudioRoute::unavailable;
    }
}

void WebrtcCallMediaEngine::detachShareAudio()
{
    if (shareAudioLine_ >= 0) {
        try {
            pc_->clearTrackSource(shareAudioLine_);
        } catch (const std::exception& e) {
            logEvent(kMediaEngineTag, QStringLiteral("摘下电脑声音失败（对方那边停在最后一段）：") +
                               engineErrorText(e));
        }
    }
    if (std::exchange(micReplaced_, false) && micLine_ >= 0) {
        try {
            pc_->setTrackSource(micLine_, options_.sources.microphone);
            // The current flag is used, so a mute chosen during the share takes effect now.
            pc_->setTrackEnabled(micLine_, !local_ || local_->audioEnabled());
        } catch (const std::exception& e) {
            logEvent(kMediaEngineTag, QStringLiteral("换回麦克风失败（对方那边停在最后一段）：") + engineErrorText(e));
        }
    }
}

QCoro::Task<> WebrtcCallMediaEngine::stopScreenShare()
{
    QPointer<CallMediaStream> screen = screen_;
    // Cleared first, so localStream() and routePreview() fall back to the camera.
    screen_ = nullptr;
    const bool hadCamera = std::exchange(savedCamera_, false);
    if (hadCamera && local_)
        local_->setVideoEnabled(savedCameraEnabled_);
    if (pc_) {
        if (hadCamera && cameraLine_ != kNoTrack) {
            // An error is only logged, so the sound, the capture and the preview are still put
            // right.
            try {
                pc_->setTrackSource(cameraLine_, cameraSource_);
                pc_->setTrackEnabled(cameraLine_, savedCameraEnabled_);
            } catch (const std::exception& e) {
                logEvent(kMediaEngineTag, QStringLiteral("停共享时换回摄像头失败：") + engineErrorText(e));
            }
        }
        detachShareAudio();
    }
    // deleteLater leaves the stream's sink standing until routePreview has moved the connection
    // off it.
    if (screen)
        screen->deleteLater();
    disposeStreamQuietly(screenCapture_);
    routePreview();
    if (local_ && onLocalStream)
        onLocalStream(local_);
    co_return;
}

QCoro::Task<CallMediaSample> WebrtcCallMediaEngine::sampleStats()
{
    // No connection and a failed query both give an empty sample, so a caller that polls need not
    // handle these errors.
    if (!pc_)
        co_return CallMediaSample{};
    try {
        const QList<PeerStatsEntry> entries = co_await pc_->getStats();
        QList<CallStatsReport> reports;
        for (const PeerStatsEntry& e : entries)
            reports.append({e.id, e.type, e.values});
        co_return parseCallMediaSample(reports);
    } catch (const std::exception& e) {
        logEvent(kMediaEngineTag, QStringLiteral("取媒体统计失败：") + engineErrorText(e));
        co_return CallMediaSample{};
    }
}

QCoro::Task<> WebrtcCallMediaEngine::close()
{
    // Nothing here waits, and a QCoro task starts at once, so the engine is reset by the time the
    // call returns.
    ++closeCount_;
    // An open still under way fails once it resumes; the next open must not
    // wait for it.
    pendingOpen_.reset();
    PeerConnection* pc = pc_;
    pc_ = nullptr;
    remoteDescriptionSet_ = false;
    pendingCandidates_.clear();
    QPointer<CallMediaStream> screen = std::exchange(screen_, nullptr);
    QPointer<CallMediaStream> local = std::exchange(local_, nullptr);
    savedCamera_ = false;
    savedCameraEnabled_ = true;
    micReplaced_ = false;
    // Line numbers belong to the old connection; left in place, they would make the next call
    // believe its tracks were linked, and createOffer would add no spare line.
    micLine_ = kNoTrack;
    cameraLine_ = kNoTrack;
    shareAudioLine_ = kNoTrack;
    if (screen)
        screen->deleteLater();
    disposeStreamQuietly(screenCapture_);
    if (local)
        local->deleteLater();
    if (QPointer<CallMediaStream> remote = std::exchange(remote_, nullptr))
        remote->deleteLater();
    if (pc) {
        try {
            pc->close();
        } catch (const std::exception& e) {
            logEvent(kMediaEngineTag, QStringLiteral("关闭连接失败：") + engineErrorText(e));
        }
        // Deleted later, because a callback such as onConnectionFailed may call close() from
        // inside the connection's own signal.
        pc->deleteLater();
    }
    co_return;
}

} // namespace tessaro
