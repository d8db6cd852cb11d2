// PeerConnection: the watch on a connected peer's silence.
//
// webrtcbin 1.22 makes its libnice agent without ICE consent freshness (a
// property the agent takes only when it is made), so a peer whose machine
// stops or whose network goes quiet leaves the connection "connected" for
// good. The watch looks every checkEveryMs at the peer's RTCP receiver
// reports: each report block tells the highest sequence number the peer got
// of one of our streams. A block that names a packet newer than any before
// proves both ways at once: our packets reach the peer, and its reports
// reach us, on the transport that carries the call (UDP, ICE-TCP or a TURN
// relay alike). The proof dates from when that packet left: a probe on each
// track's pad into webrtcbin notes the newest number handed on, and each
// look notes where every stream stood. What merely arrives proves neither:
// a side whose own packets no longer reach the peer still receives the
// peer's media, and one stray datagram moves a socket's receive time. Our
// streams never stop while the call lasts (a muted microphone sends
// silence, a camera turned off black pictures), so a peer that hears us
// keeps reporting progress. libnice swallows the answers to connectivity
// checks of our own (it knows no request of theirs), so those cannot serve.

#include "core/webrtc/peer_connection.h"
#include "core/webrtc/peer_link.h"

#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/scheduler.h"

#include <QPointer>

#include <algorithm>

namespace tessaro {

namespace {

// The RTP session that carries every stream of the bundled call
// (referenced), or null before negotiation made it.
GObject* silenceRtpSession(GstElement* webrtc)
{
    GstElement* rtpbin = webrtc ? gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin") : nullptr;
    if (!rtpbin)
        return nullptr;
    GObject* session = nullptr;
    g_signal_emit_by_name(rtpbin, "get-internal-session", 0u, &session);
    gst_object_unref(rtpbin);
    return session;
}

} // namespace

void PeerConnection::watchSilence()
{
    if (silenceTimer_ || !config_.silence || !config_.scheduler || closed_ ||
        silence_ == PeerSilence::lost)
        return;
    if (!reportsQuickened_) {
        // RTCP's usual interval is about five seconds, longer than the quiet
        // bound: the peer reports about once a look (randomised, at most
        // half a look more).
        if (GObject* session = silenceRtpSession(static_cast<GstElement*>(webrtc_))) {
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(session), "rtcp-min-interval"))
                g_object_set(session, "rtcp-min-interval",
                             guint64(config_.silence->checkEveryMs) * GST_MSECOND, nullptr);
            g_object_unref(session);
            reportsQuickened_ = true;
        }
    }
    qint64 delayMs = config_.silence->checkEveryMs;
    if (!silenceWatch_) {
        silenceWatch_.emplace(*config_.silence, silenceNowMs());
    } else if (config_.clock) {
        // A bound that falls due before the next look is judged on time.
        if (const std::optional<qint64> due = silenceWatch_->dueInMs(silenceNowMs()))
            delayMs = std::clamp<qint64>(*due, 1, delayMs);
    }
    silenceTimer_ = config_.scheduler->schedule(delayMs, [this] { silenceTick(); });
}

void PeerConnection::silenceTick()
{
    silenceTimer_ = 0;
    if (closed_ || silence_ == PeerSilence::lost || state_ == PeerConnectionState::failed)
        return;
    QPointer<PeerConnection> self(this);
    // Where our streams stand is read after the reports, so every packet
    // they name has left by then.
    const QHash<quint32, quint32> reported = peerReports();
    const QHash<quint32, quint32> sent = sentNumbers();
    ++looks_;
    if (silenceWatch_->look(reported, sent, silenceNowMs())) {
        silence_ = silenceWatch_->state();
        const qint64 quietMs = silenceWatch_->quietMs();
        if (silence_ == PeerSilence::heard) {
            logEvent(config_.logTag, QStringLiteral("对方又报告收到这边的包了"));
        } else if (silence_ == PeerSilence::lost) {
            state_ = PeerConnectionState::failed;
            logEvent(config_.logTag,
                     QStringLiteral("对方 %1 毫秒没有报告收到这边的新包（对方收不到这边，或这边收不到对方），当连接已断")
                         .arg(quietMs));
            emit peerSilenceChanged(silence_);
            return;
        } else {
            logEvent(config_.logTag,
                     QStringLiteral("对方 %1 毫秒没有报告收到这边的新包（对方收不到这边，或这边收不到对方），在等它回来")
                         .arg(quietMs));
        }
        emit peerSilenceChanged(silence_);
    }
    // A handler may have closed the connection.
    if (!self || closed_)
        return;
    watchSilence();
}

qint64 PeerConnection::silenceNowMs() const
{
    return config_.clock ? config_.clock->monotonicMs() : looks_ * config_.silence->checkEveryMs;
}

QHash<quint32, quint32> PeerConnection::sentNumbers() const
{
    QHash<quint32, quint32> out;
    for (const std::shared_ptr<Track>& track : tracks_) {
        if (!track->webrtcPad || !track->sent->any.load(std::memory_order_acquire))
            continue;
        const quint64 newest = track->sent->newest.load(std::memory_order_relaxed);
        out.insert(quint32(newest >> 32), quint32(newest));
    }
    return out;
}

QHash<quint32, quint32> PeerConnection::peerReports() const
{
    QHash<quint32, quint32> out;
    GObject* session = closed_ ? nullptr : silenceRtpSession(static_cast<GstElement*>(webrtc_));
    if (!session)
        return out;
    GValueArray* sources = nullptr;
    g_object_get(session, "sources", &sources, nullptr);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    for (guint i = 0; sources && i < sources->n_values; ++i) {
        auto* source = static_cast<GObject*>(g_value_get_object(g_value_array_get_nth(sources, i)));
        GstStructure* stats = nullptr;
        if (source)
            g_object_get(source, "stats", &stats, nullptr);
        if (!stats)
            continue;
        // The peer's sources carry the last report block they sent us.
        gboolean internal = TRUE;
        gboolean haveReport = FALSE;
        guint ssrc = 0;
        guint seq = 0;
        if (gst_structure_get_boolean(stats, "internal", &internal) && !internal &&
            gst_structure_get_boolean(stats, "have-rb", &haveReport) && haveReport &&
            gst_structure_get_uint(stats, "rb-ssrc", &ssrc) &&
            gst_structure_get_uint(stats, "rb-exthighestseq", &seq))
            out.insert(ssrc, std::max(seq, out.value(ssrc)));
        gst_structure_free(stats);
    }
    if (sources)
        g_value_array_free(sources);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(session);
    return out;
}

} // namespace tessaro
