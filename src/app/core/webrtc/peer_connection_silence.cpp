// PeerConnection: the watch on a connected peer's silence.
//
// webrtcbin 1.22 makes its libnice agent without ICE consent freshness (a
// property the agent takes only when it is made), so a peer whose machine
// stops or whose network goes quiet leaves the connection "connected" for
// good. The watch
// asks itself: every checkEveryMs it sends the peer a connectivity check (a
// STUN binding request on the selected pair, which the peer's ICE agent
// answers whatever its media do) and looks whether anything arrived since
// the last look. libnice consumes the answer without telling anyone, so the
// look reads the kernel's receive time of the last packet taken from each
// of the agent's sockets (SIOCGSTAMP): a check's answer moves it as much as
// media do. Where no socket keeps such a time (ICE-TCP), the media packets
// counted by the decode branches stand in.

#include "core/webrtc/peer_connection.h"
#include "core/webrtc/peer_link.h"

#include "core/util/log.h"
#include "core/util/scheduler.h"

#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>

// GIO, under libnice, names a member "signals": Qt's keyword must rest.
#pragma push_macro("signals")
#undef signals
#include <nice/agent.h>
#include <stun/usages/ice.h>
#pragma pop_macro("signals")

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/time.h>

namespace tessaro {

namespace {

// The libnice agent behind webrtcbin and the id of its (bundled) stream;
// the agent is referenced.
struct SilenceIceStream {
    NiceAgent* agent = nullptr;
    guint stream = 0;

    SilenceIceStream() = default;
    SilenceIceStream(const SilenceIceStream&) = delete;
    SilenceIceStream& operator=(const SilenceIceStream&) = delete;
    ~SilenceIceStream()
    {
        if (agent)
            g_object_unref(agent);
    }
};

GObject* silenceObjectProperty(gpointer object, const char* name)
{
    if (!object || !g_object_class_find_property(G_OBJECT_GET_CLASS(object), name))
        return nullptr;
    GObject* value = nullptr;
    g_object_get(object, name, &value, nullptr);
    return value;
}

// transceiver -> receiver -> DTLS transport -> ICE transport -> its stream.
guint silenceStreamId(GstElement* webrtc)
{
    GArray* transceivers = nullptr;
    g_signal_emit_by_name(webrtc, "get-transceivers", &transceivers);
    guint id = 0;
    for (guint i = 0; transceivers && i < transceivers->len && id == 0; ++i) {
        auto* transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver*, i);
        GObject* receiver = silenceObjectProperty(transceiver, "receiver");
        GObject* dtls = silenceObjectProperty(receiver, "transport");
        GObject* ice = silenceObjectProperty(dtls, "transport");
        GObject* stream = silenceObjectProperty(ice, "stream");
        if (stream && g_object_class_find_property(G_OBJECT_GET_CLASS(stream), "stream-id"))
            g_object_get(stream, "stream-id", &id, nullptr);
        for (GObject* o : {stream, ice, dtls, receiver})
            if (o)
                g_object_unref(o);
    }
    if (transceivers)
        g_array_unref(transceivers);
    return id;
}

bool silenceIceStreamOf(void* webrtc, SilenceIceStream& out)
{
    if (!webrtc)
        return false;
    GObject* ice = silenceObjectProperty(webrtc, "ice-agent");
    GObject* agent = silenceObjectProperty(ice, "agent");
    if (ice)
        g_object_unref(ice);
    if (!agent)
        return false;
    if (!NICE_IS_AGENT(agent)) {
        g_object_unref(agent);
        return false;
    }
    out.agent = NICE_AGENT(agent);
    out.stream = silenceStreamId(static_cast<GstElement*>(webrtc));
    return out.stream != 0;
}

// The value of the first "a=<name>:" line of an SDP text.
QByteArray silenceSdpAttribute(const QString& sdp, const QString& name)
{
    const QString key = QStringLiteral("a=") + name + QLatin1Char(':');
    const qsizetype at = sdp.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype from = at + key.size();
    qsizetype end = from;
    while (end < sdp.size() && sdp[end] != u'\r' && sdp[end] != u'\n')
        ++end;
    return sdp.mid(from, end - from).trimmed().toUtf8();
}

} // namespace

void PeerConnection::watchSilence()
{
    if (silenceTimer_ || !config_.silence || !config_.scheduler || closed_ ||
        silence_ == PeerSilence::lost)
        return;
    silenceTimer_ = config_.scheduler->schedule(config_.silence->checkEveryMs,
                                                [this] { silenceTick(); });
    sendConnectivityCheck();
}

void PeerConnection::silenceTick()
{
    silenceTimer_ = 0;
    if (closed_ || silence_ == PeerSilence::lost || state_ == PeerConnectionState::failed)
        return;
    const PeerSilenceBounds bounds = *config_.silence;
    QPointer<PeerConnection> self(this);
    const PeerReceiveMark mark = receiveMark();
    const bool heard = mark != lastLook_;
    lastLook_ = mark;
    if (heard) {
        quietMs_ = 0;
        if (silence_ == PeerSilence::quiet) {
            silence_ = PeerSilence::heard;
            logEvent(config_.logTag, QStringLiteral("对方又有回应了"));
            emit peerSilenceChanged(silence_);
        }
    } else {
        quietMs_ += bounds.checkEveryMs;
        if (quietMs_ >= bounds.lostAfterMs) {
            silence_ = PeerSilence::lost;
            state_ = PeerConnectionState::failed;
            logEvent(config_.logTag, QStringLiteral("对方 %1 毫秒没有任何回应（连通检查也没有应答），当连接已断")
                                         .arg(quietMs_));
            emit peerSilenceChanged(silence_);
            return;
        }
        if (quietMs_ >= bounds.quietAfterMs && silence_ == PeerSilence::heard) {
            silence_ = PeerSilence::quiet;
            logEvent(config_.logTag, QStringLiteral("对方 %1 毫秒没有任何回应（连通检查也没有应答），在等它回来")
                                         .arg(quietMs_));
            emit peerSilenceChanged(silence_);
        }
    }
    // A handler may have closed the connection.
    if (!self || closed_)
        return;
    watchSilence();
}

PeerReceiveMark PeerConnection::receiveMark() const
{
    PeerReceiveMark mark;
    const qint64 media = link_->audioPackets.load() + link_->videoPackets.load();
    SilenceIceStream ice;
    if (closed_ || !silenceIceStreamOf(webrtc_, ice)) {
        mark.mediaPackets = media;
        return mark;
    }
    GPtrArray* sockets = nice_agent_get_sockets(ice.agent, ice.stream, NICE_COMPONENT_TYPE_RTP);
    for (guint i = 0; sockets && i < sockets->len; ++i) {
        const int fd = g_socket_get_fd(G_SOCKET(g_ptr_array_index(sockets, i)));
        timeval stamp{};
        // The first ask turns the socket's time keeping on; an answer comes
        // once a packet was read after that.
        if (fd >= 0 && ioctl(fd, SIOCGSTAMP, &stamp) == 0)
            mark.socketStamps.append(qint64(stamp.tv_sec) * 1'000'000 + stamp.tv_usec);
        else
            mark.socketStamps.append(-1);
    }
    if (sockets)
        g_ptr_array_unref(sockets);
    // Media count only where no socket keeps a time (ICE-TCP): they leave
    // the jitter buffer a while after they stopped arriving.
    if (std::all_of(mark.socketStamps.cbegin(), mark.socketStamps.cend(),
                    [](qint64 stamp) { return stamp < 0; }))
        mark.mediaPackets = media;
    return mark;
}

void PeerConnection::sendConnectivityCheck()
{
    SilenceIceStream ice;
    if (!silenceIceStreamOf(webrtc_, ice))
        return;
    NiceCandidate* local = nullptr;
    NiceCandidate* remote = nullptr;
    if (!nice_agent_get_selected_pair(ice.agent, ice.stream, NICE_COMPONENT_TYPE_RTP, &local,
                                      &remote) ||
        !local)
        return;
    const QByteArray localUfrag = silenceSdpAttribute(localSdp_, QStringLiteral("ice-ufrag"));
    const QByteArray remoteUfrag = silenceSdpAttribute(remoteSdp_, QStringLiteral("ice-ufrag"));
    const QByteArray remotePwd = silenceSdpAttribute(remoteSdp_, QStringLiteral("ice-pwd"));
    if (localUfrag.isEmpty() || remoteUfrag.isEmpty() || remotePwd.isEmpty())
        return;
    // The check as the agent's own ones look: the peer's user name first, its
    // password for the integrity, our current role, no nomination.
    const QByteArray user = remoteUfrag + ':' + localUfrag;
    gboolean controlling = FALSE;
    g_object_get(ice.agent, "controlling-mode", &controlling, nullptr);
    StunAgent stun;
    stun_agent_init(&stun, STUN_ALL_KNOWN_ATTRIBUTES, STUN_COMPATIBILITY_RFC5389,
                    StunAgentUsageFlags(STUN_AGENT_USAGE_SHORT_TERM_CREDENTIALS |
                                        STUN_AGENT_USAGE_USE_FINGERPRINT));
    StunMessage message;
    uint8_t buffer[STUN_MAX_MESSAGE_SIZE_IPV6];
    const size_t length = stun_usage_ice_conncheck_create(
        &stun, &message, buffer, sizeof buffer, reinterpret_cast<const uint8_t*>(user.constData()),
        size_t(user.size()), reinterpret_cast<const uint8_t*>(remotePwd.constData()),
        size_t(remotePwd.size()), false, controlling, local->priority,
        QRandomGenerator::global()->generate64(), nullptr, STUN_USAGE_ICE_COMPATIBILITY_RFC5245);
    if (length > 0)
        nice_agent_send(ice.agent, ice.stream, NICE_COMPONENT_TYPE_RTP, guint(length),
                        reinterpret_cast<const gchar*>(buffer));
}

} // namespace tessaro
