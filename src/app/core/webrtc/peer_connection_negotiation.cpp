// Offers and answers, remote descriptions, ICE candidates and gathering, and
// the connection state.
#include "core/webrtc/peer_link.h"

#include "core/util/log.h"
#include "core/util/scheduler.h"
#include "core/webrtc/sdp_media.h"

#include <gst/sdp/sdp.h>

namespace tessaro {

using namespace pc_detail;

namespace {

constexpr qsizetype kMaxSdpBytes = 64 * 1024;
constexpr qsizetype kMaxCandidateBytes = 2 * 1024;
constexpr qint64 kMediaStartMs = 5000;

// Bundled streams are told apart by their a=ssrc lines alone: without them
// the peer's sound and pictures would land on the wrong tracks.
// The refusal text for the first such m-line, or nothing.
QString sendingLineWithoutSsrc(const QString& sdp, const QString& logTag)
{
    const QList<SdpMedia> media = sdpMediaOf(sdp);
    for (qsizetype i = 0; i < media.size(); ++i) {
        if (!media[i].sends || !media[i].ssrcs.isEmpty())
            continue;
        logEvent(logTag, QStringLiteral("对方描述的第 %1 路（%2）发送却没有 a=ssrc，不收")
                                .arg(i)
                                .arg(media[i].kind));
        return QStringLiteral("m-line %1 sends without a=ssrc").arg(i);
    }
    return {};
}

} // namespace

void PeerConnection::onCapsReady()
{
    const QList<std::coroutine_handle<>> waiters = std::exchange(capsWaiters_, {});
    for (auto h : waiters)
        h.resume();
}

namespace {
struct CapsAwaiter {
    QList<std::coroutine_handle<>>& waiters;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { waiters.append(h); }
    void await_resume() const noexcept {}
};
} // namespace

// Every sending m-line must carry a=ssrc, which webrtcbin writes only once
// caps reached the pad.
QCoro::Task<> PeerConnection::waitForTrackCaps()
{
    const auto ready = [this] {
        for (const auto& track : tracks_) {
            if (track->webrtcPad && !track->hasCaps->load())
                return false;
        }
        return true;
    };
    Scheduler::TimerId timer = 0;
    bool timedOut = false;
    if (!ready() && config_.scheduler) {
        timer = config_.scheduler->schedule(kMediaStartMs, [this, &timedOut] {
            timedOut = true;
            onCapsReady();
        });
    }
    while (!closed_ && !ready() && !timedOut)
        co_await CapsAwaiter{capsWaiters_};
    if (timer && !timedOut && config_.scheduler)
        config_.scheduler->cancel(timer);
    if (closed_)
        throw PeerConnectionError(QStringLiteral("the peer connection was closed"));
    if (timedOut)
        throw PeerConnectionError(QStringLiteral("the outgoing media did not start"));
}

QCoro::Task<QString> PeerConnection::describeAndSet(SdpKind kind)
{
    co_await waitForTrackCaps();
    const bool offer = kind == SdpKind::offer;
    auto created = startOperation();
    {
        GstPromise* promise = promiseFor(link_, created->id);
        g_signal_emit_by_name(webrtc_, offer ? "create-offer" : "create-answer", nullptr,
                          promise);
        gst_promise_unref(promise);
    }
    GstStructureRef reply = co_await OperationAwaiter(created);
    GstWebRTCSessionDescription* description = nullptr;
    if (reply)
        gst_structure_get(reply.get(), offer ? "offer" : "answer",
                          GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    if (!description)
        co_return QString();
    gchar* text = gst_sdp_message_as_text(description->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    auto set = startOperation();
    // Gathering for this description has not completed yet.
    gatheringComplete_ = false;
    {
        GstPromise* promise = promiseFor(link_, set->id);
        g_signal_emit_by_name(webrtc_, "set-local-description", description,
                          promise);
        gst_promise_unref(promise);
    }
    gst_webrtc_session_description_free(description);
    co_await OperationAwaiter(set);
    localSdp_ = sdp;
    // A description that needs no new candidates (a renegotiation over the
    // bundled transport) leaves gathering complete and notifies nothing.
    GstWebRTCICEGatheringState gathering = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(webrtc_, "ice-gathering-state", &gathering, nullptr);
    if (gathering == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        gatheringComplete_ = true;
    co_return sdp;
}

QCoro::Task<QString> PeerConnection::createOffer()
{
    co_return co_await describeAndSet(SdpKind::offer);
}

QCoro::Task<QString> PeerConnection::createAnswer()
{
    if (!hasRemoteDescription())
        throw PeerConnectionError(QStringLiteral("no remote offer to answer"));
    co_return co_await describeAndSet(SdpKind::answer);
}

QCoro::Task<> PeerConnection::setRemoteDescription(SdpKind kind, QString sdp)
{
    if (closed_)
        throw PeerConnectionError(QStringLiteral("the peer connection was closed"));
    const QByteArray text = sdp.toUtf8();
    if (text.isEmpty() || text.size() > kMaxSdpBytes || !sdp.startsWith(u"v=0") ||
        sdpMediaOf(sdp).isEmpty())
        throw PeerConnectionError(QStringLiteral("not a usable session description"));
    if (const QString refusal = sendingLineWithoutSsrc(sdp, config_.logTag); !refusal.isEmpty())
        throw PeerConnectionError(refusal);
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new(&message);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(text.constData()),
                                     guint(text.size()), message) != GST_SDP_OK ||
        gst_sdp_message_medias_len(message) == 0) {
        gst_sdp_message_free(message);
        throw PeerConnectionError(QStringLiteral("not a usable session description"));
    }
    GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(
        kind == SdpKind::offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    auto op = startOperation();
    {
        GstPromise* promise = promiseFor(link_, op->id);
        g_signal_emit_by_name(webrtc_, "set-remote-description", description,
                          promise);
        gst_promise_unref(promise);
    }
    gst_webrtc_session_description_free(description);
    co_await OperationAwaiter(op);
    remoteSdp_ = sdp;
    flushCandidates();
}

QString PeerConnection::localMid(int mline) const
{
    const QList<SdpMedia> media = sdpMediaOf(localSdp_);
    return mline >= 0 && mline < media.size() ? media[mline].mid : QString();
}

QList<OfferedMedia> PeerConnection::remoteMedia() const
{
    QList<OfferedMedia> out;
    const QList<SdpMedia> media = sdpMediaOf(remoteSdp_);
    for (qsizetype i = 0; i < media.size(); ++i) {
        OfferedMedia m;
        m.mline = int(i);
        m.kind = media[i].kind;
        m.mid = media[i].mid;
        m.payloadType = media[i].payloadTypes.value(
            m.kind == u"video" ? QStringLiteral("VP8") : QStringLiteral("OPUS"), -1);
        out.append(m);
    }
    return out;
}

void PeerConnection::addIceCandidate(const IceCandidateLine& candidate)
{
    if (closed_)
        return;
    QString line = candidate.candidate;
    if (line.startsWith(u"a="))
        line = line.mid(2);
    if (line.size() > kMaxCandidateBytes || line.contains(QLatin1Char('\r')) ||
        line.contains(QLatin1Char('\n')) || !line.startsWith(u"candidate:"))
        throw PeerConnectionError(QStringLiteral("not an ICE candidate line"));
    IceCandidateLine clean = candidate;
    clean.candidate = line;
    if (!hasRemoteDescription()) {
        pendingCandidates_.append(clean);
        return;
    }
    sendCandidate(clean);
}

void PeerConnection::sendCandidate(const IceCandidateLine& candidate)
{
    int mline = candidate.sdpMLineIndex;
    if (!candidate.sdpMid.isEmpty()) {
        const QList<SdpMedia> media = sdpMediaOf(remoteSdp_);
        for (qsizetype i = 0; i < media.size(); ++i) {
            if (media[i].mid == candidate.sdpMid)
                mline = int(i);
        }
    }
    if (mline < 0)
        mline = 0;
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(mline),
                          candidate.candidate.toUtf8().constData());
}

void PeerConnection::flushCandidates()
{
    const QList<IceCandidateLine> pending = std::exchange(pendingCandidates_, {});
    for (const IceCandidateLine& candidate : pending)
        sendCandidate(candidate);
}

void PeerConnection::onGatheringState(int state)
{
    if (GstWebRTCICEGatheringState(state) != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        return;
    gatheringComplete_ = true;
    if (gatherBarrier_)
        gatherBarrier_->complete();
}

QCoro::Task<QString> PeerConnection::gatheredLocalDescription()
{
    if (closed_)
        throw PeerConnectionError(QStringLiteral("the peer connection was closed"));
    if (localSdp_.isEmpty())
        throw PeerConnectionError(QStringLiteral("no local description to send"));
    if (!config_.scheduler)
        throw PeerConnectionError(QStringLiteral("no scheduler to bound the wait for gathering"));
    if (!gatherBarrier_)
        gatherBarrier_ = std::make_unique<IceGatherBarrier>(*config_.scheduler,
                                                            [this] { return gatheringComplete_; });
    const bool complete = co_await gatherBarrier_->wait();
    if (closed_)
        throw PeerConnectionError(QStringLiteral("the peer connection was closed"));
    if (!complete)
        logEvent(config_.logTag, QStringLiteral("ICE 收集 5 秒没完成，先发已有的候选"));
    GstWebRTCSessionDescription* description = nullptr;
    g_object_get(webrtc_, "local-description", &description, nullptr);
    if (description) {
        gchar* text = gst_sdp_message_as_text(description->sdp);
        localSdp_ = QString::fromUtf8(text);
        g_free(text);
        gst_webrtc_session_description_free(description);
    }
    // A copy: QCoro's return_value moves from any lvalue it is given.
    co_return QString(localSdp_);
}

void PeerConnection::onLocalCandidate(int mline, const QString& candidate)
{
    if (candidate.isEmpty())
        return;
    IceCandidateLine line;
    line.candidate = candidate;
    line.sdpMLineIndex = mline;
    const QList<SdpMedia> media = sdpMediaOf(localSdp_);
    if (mline >= 0 && mline < media.size())
        line.sdpMid = media[mline].mid;
    emit iceCandidate(line);
}

void PeerConnection::onConnectionState(int state)
{
    // The silence watch gave the peer up: the connection stays failed.
    if (silence_ == PeerSilence::lost)
        return;
    PeerConnectionState next = state_;
    switch (GstWebRTCPeerConnectionState(state)) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW: next = PeerConnectionState::fresh; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING: next = PeerConnectionState::connecting; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED: next = PeerConnectionState::connected; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        next = PeerConnectionState::disconnected;
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED: next = PeerConnectionState::failed; break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED: next = PeerConnectionState::closed; break;
    }
    if (next == state_)
        return;
    state_ = next;
    if (next == PeerConnectionState::connected)
        watchSilence();
    emit connectionStateChanged(next);
}

} // namespace tessaro
