/*
 * Runs publishing, answering, closing and track swaps on one native connection, made when the
 * first operation needs it. Operations get it from connection() and await its steps through
 * guarded(), so a close or destruction halfway shows up as an error instead of a use of stale
 * state. senders_ ties each local track to its m-line index, while published_ maps track names to
 * the mids read from the offer. A publish is complete only once the SFU's answer went through
 * applyAnswer(). close() is final: it ends the waits, and later operations throw or give an empty
 * or false result.
 */
#include "domain/group_call/webrtc_sfu_peer_connection.h"

#include "core/store/state_error.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/resume_later.h"
#include "core/util/scheduler.h"
#include "core/util/uuid.h"
#include "core/webrtc/call_media_stream.h"
#include "core/webrtc/peer_connection.h"
#include "domain/call/call_media_config.h"
#include "domain/group_call/sfu_stats_readers.h"

#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <coroutine>
#include <type_traits>
#include <variant>

namespace tessaro {

namespace {

constexpr QStringView kSfuPeerTag = u"[群通话]";

QString closedText()
{
    return QStringLiteral("这条会话已经关掉了");
}

QString connectFailedText(const QString& reason)
{
    return QStringLiteral("建连接失败（ICE 服务器地址可能不合法）：") + reason;
}

QString sfuErrorText(const std::exception& e)
{
    // The two typed errors carry their text as a QString; anything else is read from what() as
    // UTF-8.
    if (const auto* state = dynamic_cast<const StateError*>(&e))
        return state->message();
    if (const auto* pc = dynamic_cast<const PeerConnectionError*>(&e))
        return pc->message();
    return QString::fromUtf8(e.what());
}

// A list naming a server by another scheme, or without an address, is
// refused whole, as a browser's peer connection refuses it ("stuns:", which
// webrtcbin cannot use, is dropped with a log line later). The URL itself
// is never repeated.
QString unusableIceUrl(const QJsonArray& servers)
{
    for (const QJsonValue& item : servers) {
        const QJsonValue urls = asMap(item).value(u"urls");
        // "urls" may be one string or a list; a single one is wrapped so both take the same path.
        for (const QJsonValue& value : urls.isArray() ? urls.toArray() : QJsonArray{urls}) {
            const QString url = asText(value).trimmed();
            // For "turn:host:3478" the first colon is at 4, which gives the scheme "turn" and the
            // address "host:3478". "stun:" passes the scheme test but fails below on its empty
            // address, and text without a colon fails at once.
            const qsizetype colon = url.indexOf(u':');
            const QString scheme = url.left(colon).toLower();
            if (colon < 0 || (scheme != u"stun" && scheme != u"stuns" && scheme != u"turn" &&
                              scheme != u"turns"))
                return QStringLiteral("an ICE server URL is neither stun:, turn: nor turns:");
            const QString address = url.mid(colon + 1);
            // Spaces and control characters anywhere in the address refuse it; only those around
            // the whole URL were trimmed.
            const bool blank = std::any_of(address.cbegin(), address.cend(), [](QChar c) {
                return c.isSpace() || c.unicode() < 0x20;
            });
            if (address.isEmpty() || blank)
                return QStringLiteral("an ICE server URL without a usable address");
        }
    }
    return {};
}

template <typename T> using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// Awaits a step of the native connection. Once this side was closed the
// step's own failure (or success) reads as the closed error; once it was
// destroyed the coroutine ends without touching it.
template <typename T>
QCoro::Task<T> guarded(QPointer<WebrtcSfuPeerConnection> self, QCoro::Task<T> task)
{
    // The result is parked here so that the owner can be checked between the step's end and the
    // return; a void step has no value to park.
    std::optional<Stored<T>> value;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            value.emplace(co_await std::move(task));
    } catch (...) {
        // Destruction is tested before closing, because isClosed() may only be asked of a living
        // object.
        if (!self)
            throw OwnerGone{};
        if (self->isClosed())
            throw StateError(closedText());
        throw;
    }
    if (!self)
        throw OwnerGone{};
    // A step that succeeded after the close is still refused, so callers never go on with a closed
    // connection.
    if (self->isClosed())
        throw StateError(closedText());
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*value);
}

} // namespace

// One pending waitConnected(). The waiting coroutine, the timer and stateWaits_ share it by
// shared_ptr, so it outlives whichever of them goes first. done lets the first finisher win and
// makes later ones do nothing.
struct WebrtcSfuPeerConnection::StateWait {
    bool done = false;
    std::coroutine_handle<> waiter;

    // `later`: from a signal or a close, whose caller must not be re-entered.
    void finish(bool later)
    {
        if (done)
            return;
        done = true;
        // The handle is taken out before it is resumed, so it cannot be resumed twice.
        if (auto h = std::exchange(waiter, nullptr)) {
            if (later)
                resumeLater({h});
            else
                h.resume();
        }
    }

    struct Awaiter {
        std::shared_ptr<StateWait> wait;
        // A wait finished before it is awaited does not suspend at all; no one would be left to
        // resume it.
        bool await_ready() const noexcept { return wait->done; }
        void await_suspend(std::coroutine_handle<> h) { wait->waiter = h; }
        void await_resume() const noexcept {}
    };
};

WebrtcSfuPeerConnection::WebrtcSfuPeerConnection(WebrtcSfuConnectionOptions options,
                                                 QObject* parent)
    : SfuPeerConnection(parent), options_(std::move(options))
{}

WebrtcSfuPeerConnection::~WebrtcSfuPeerConnection()
{
    close();
}

void WebrtcSfuPeerConnection::throwIfClosed() const
{
    if (closed_)
        throw StateError(closedText());
}

QCoro::Task<PeerConnection*> WebrtcSfuPeerConnection::connection()
{
    // Every operation that needs the native connection comes through here. The first caller
    // creates it while the others sleep on created_.
    if (pc_)
        co_return pc_.data();
    throwIfClosed();
    const QPointer<WebrtcSfuPeerConnection> self(this);
    // One native connection however many operations ask for it at once.
    while (creating_) {
        // A loop, because waking does not mean success: after a failed creation the first waiter
        // to run becomes the new creator, and the others find creating_ set again and go back to
        // waiting.
        co_await created_.wait();
        if (pc_)
            co_return pc_.data();
        throwIfClosed();
    }
    creating_ = true;
    try {
        PeerConnection* pc = co_await createConnection();
        creating_ = false;
        created_.wakeAll();
        co_return pc;
    } catch (...) {
        // The creation may have failed because this object is gone, and then its members must not
        // be touched.
        if (self) {
            creating_ = false;
            created_.wakeAll();
        }
        throw;
    }
}

QCoro::Task<PeerConnection*> WebrtcSfuPeerConnection::createConnection()
{
    const QPointer<WebrtcSfuPeerConnection> self(this);
    QJsonArray ice;
    if (options_.iceServers)
        ice = co_await options_.iceServers();
    // The server list may take a while to come. Both checks are repeated after it, so no native
    // connection is made for an owner destroyed or closed meanwhile.
    if (!self)
        throw OwnerGone{};
    throwIfClosed();
    if (const QString reason = unusableIceUrl(ice); !reason.isEmpty())
        throw StateError(connectFailedText(reason));
    const WebrtcbinIceServers servers = webrtcbinIceServersOf(ice);
    PeerConnectionConfig config;
    config.stunServer = servers.stunServer;
    config.turnServers = servers.turnServers;
    config.localAddresses = options_.localAddresses;
    config.scheduler = options_.scheduler;
    config.audioOutput = options_.audioOutput;
    config.logTag = kSfuPeerTag.toString();
    PeerConnection* pc = nullptr;
    try {
        // The native connection is a child of this object, so it cannot outlive it even if close()
        // never got to delete it.
        pc = new PeerConnection(config, this);
    } catch (const PeerConnectionError& e) {
        throw StateError(connectFailedText(e.message()));
    }
    // Signals are connected before pc_ is set, so no operation can use a connection whose state
    // changes go unheard.
    attach(pc);
    pc_ = pc;
    co_return pc;
}

void WebrtcSfuPeerConnection::attach(PeerConnection* pc)
{
    connect(pc, &PeerConnection::connectionStateChanged, this,
            &WebrtcSfuPeerConnection::onConnectionState);
    connect(pc, &PeerConnection::remoteTrack, this, &WebrtcSfuPeerConnection::onRemoteTrack);
    connect(pc, &PeerConnection::soundOutputFailed, this, [this] {
        if (!closed_)
            emit soundOutputFailed();
    });
}

void WebrtcSfuPeerConnection::onConnectionState(PeerConnectionState state)
{
    if (closed_)
        return;
    // Stored before the waits end, because waitConnected() decides its result from lastState_ when
    // it resumes.
    lastState_ = state;
    emit connectionStateChanged(state);
    // Only these states settle a wait; passing ones such as connecting leave it pending until its
    // timer.
    if (state == PeerConnectionState::connected || state == PeerConnectionState::failed ||
        state == PeerConnectionState::closed)
        finishStateWaits();
}

void WebrtcSfuPeerConnection::finishStateWaits()
{
    // The list is swapped out first, so a wait added while these finish belongs to a fresh list
    // and is not ended by mistake.
    const QList<std::shared_ptr<StateWait>> waits = std::exchange(stateWaits_, {});
    for (const auto& wait : waits)
        wait->finish(true);
}

void WebrtcSfuPeerConnection::onRemoteTrack(const QString& kind, const QString& mid)
{
    if (closed_ || !pc_)
        return;
    // Each received track gets a stream of its own, parented here. streams_ holds weak pointers,
    // so close() skips any that were deleted earlier.
    auto* stream = new CallMediaStream(QStringLiteral("sfu-") + uuidV4(), this);
    stream->setTracks(kind == u"audio", kind == u"video");
    if (kind == u"video") {
        // Without a mid the sink cannot be tied to one track, so the call that takes no mid is
        // used.
        if (mid.isEmpty())
            pc_->setRemoteVideoSink(stream->videoSink());
        else
            pc_->setRemoteVideoSink(mid, stream->videoSink());
    }
    streams_.append(stream);
    emit incomingTrack(SfuIncomingTrack{mid, kind, stream});
}

WebrtcSfuPeerConnection::Sender* WebrtcSfuPeerConnection::senderOnMline(int mline)
{
    for (Sender& sender : senders_) {
        if (sender.mline == mline)
            return &sender;
    }
    return nullptr;
}

// The sender mirrors its local track: disabled sends silence or black,
// stopped sends the stand-in for good.
void WebrtcSfuPeerConnection::follow(Sender& sender)
{
    // The slots capture the index, not the Sender: senders_ may move its elements when it grows,
    // which would leave a reference dangling.
    const int mline = sender.mline;
    SfuMediaTrack* track = sender.track.get();
    sender.watching.append(
        connect(track, &SfuMediaTrack::enabledChanged, this, [this, mline](bool on) {
            if (!closed_ && pc_)
                pc_->setTrackEnabled(mline, on);
        }));
    sender.watching.append(connect(track, &SfuMediaTrack::ended, this, [this, mline] {
        if (!closed_ && pc_)
            pc_->clearTrackSource(mline);
    }));
    if (!pc_)
        return;
    // Signals report only later changes, so the track's present state is applied once here. A
    // track stopped before it was followed will send no further signal to act on, hence the test
    // for it comes first.
    if (track->stopped())
        pc_->clearTrackSource(mline);
    else
        pc_->setTrackEnabled(mline, track->enabled());
}

void WebrtcSfuPeerConnection::unfollow(Sender& sender)
{
    // The list is emptied as it is read, so unfollowing twice, as prepareClose() and then close()
    // do, is harmless.
    for (const QMetaObject::Connection& c : std::exchange(sender.watching, {}))
        disconnect(c);
}

QCoro::Task<QString> WebrtcSfuPeerConnection::gatheredDescription(PeerConnection* pc,
                                                                  const QString& created,
                                                                  const QString& emptyError)
{
    if (created.isEmpty())
        throw StateError(emptyError);
    // Sent whole, candidates inside, once gathering completed or 5 s passed.
    QString sdp = co_await guarded(QPointer(this), pc->gatheredLocalDescription());
    // If gathering gives nothing, the description as first created is sent instead.
    if (sdp.isEmpty())
        sdp = created;
    co_return sdp;
}

QCoro::Task<SfuPreparedSdp> WebrtcSfuPeerConnection::preparePublish(QList<SfuLocalTrack> tracks)
{
    const QPointer<WebrtcSfuPeerConnection> self(this);
    // Adds the tracks, makes the offer, then reads the mids, in that order: the offer must contain
    // the new m-lines, and the mids come from it.
    PeerConnection* pc = co_await guarded(self, connection());
    SfuPreparedSdp prepared;
    for (const SfuLocalTrack& track : tracks) {
        // A name given twice is published once: microphone, screen, microphone makes two m-lines.
        if (std::any_of(prepared.mids.cbegin(), prepared.mids.cend(),
                        [&](const SfuTrackMid& e) { return e.name == track.name; }))
            continue;
        const SfuMediaTrackPtr local = options_.trackOf ? options_.trackOf(track.name) : nullptr;
        if (!local) {
            logEvent(kSfuPeerTag,
                     QStringLiteral("本机没有 ") + track.name + QStringLiteral(" 这条轨道，跳过"));
            continue;
        }
        // A new m-line of its own, never add-transceiver, never a reused line.
        const int mline = pc->addSendTrack(local->source());
        pc->setTrackSendOnly(mline);
        // The sender keeps the track it was made with, so a later swap can be noticed by comparing
        // ids.
        senders_.append(Sender{track.name, local, mline, false, {}});
        follow(senders_.last());
        prepared.mids.append({track.name, QString()});
    }

    const QString created = co_await guarded(self, pc->createOffer());
    prepared.sdp = co_await gatheredDescription(pc, created, QStringLiteral("本机 offer 是空的"));
    // webrtcbin leaves a new transceiver's mid empty until the answer: the
    // mid is read from the offer's m-line that carries the track.
    for (SfuTrackMid& entry : prepared.mids) {
        if (!entry.mid.isEmpty())
            continue;
        const SfuMediaTrackPtr local = options_.trackOf ? options_.trackOf(entry.name) : nullptr;
        for (const Sender& sender : std::as_const(senders_)) {
            // Matched by track id among the open senders, since a name published before may still
            // have a closed sender in the list. An entry without a match keeps its empty mid.
            if (local && !sender.closed && sender.track->id() == local->id()) {
                entry.mid = pc->localMid(sender.mline);
                break;
            }
        }
    }
    for (const SfuTrackMid& entry : std::as_const(prepared.mids))
        published_.insert(entry.name, entry.mid);
    co_return prepared;
}

QCoro::Task<> WebrtcSfuPeerConnection::applyAnswer(QString sdp)
{
    const QPointer<WebrtcSfuPeerConnection> self(this);
    PeerConnection* pc = co_await guarded(self, connection());
    // Completes the offer made by preparePublish(); the SFU's answer has no meaning before that
    // offer exists.
    co_await guarded(self, pc->setRemoteDescription(SdpKind::answer, std::move(sdp)));
}

QCoro::Task<QString> WebrtcSfuPeerConnection::answerSfuOffer(QString sdp)
{
    const QPointer<WebrtcSfuPeerConnection> self(this);
    PeerConnection* pc = co_await guarded(self, connection());
    // The SFU's offer must be in place before an answer can be created from it.
    co_await guarded(self, pc->setRemoteDescription(SdpKind::offer, std::move(sdp)));
    const QString created = co_await guarded(self, pc->createAnswer());
    co_return co_await gatheredDescription(pc, created, QStringLiteral("本机 answer 是空的"));
}

QCoro::Task<std::optional<SfuPreparedSdp>> WebrtcSfuPeerConnection::prepareClose(QStringList mids)
{
    PeerConnection* pc = co_await guarded(QPointer(this), connection());
    const QSet<QString> closing(mids.cbegin(), mids.cend());
    int stopped = 0;
    for (Sender& sender : senders_) {
        // Closed senders are skipped, so closing the same mid twice neither clears nor counts it
        // again.
        if (sender.closed || !closing.contains(pc->localMid(sender.mline)))
            continue;
        // The m-line stays as it is: an inactive one would stop every
        // stream of this connection. Its sender sends silence or black.
        unfollow(sender);
        pc->clearTrackSource(sender.mline);
        // The entry stays in senders_, only marked: publishing the name later adds a new sender on
        // a new m-line.
        sender.closed = true;
        ++stopped;
    }
    // The mids may also name received tracks; those are forgotten here and counted along with the
    // stopped senders.
    for (const QString& mid : closing) {
        if (pc->forgetRemoteTrack(mid))
            ++stopped;
    }
    // With the microphone on mid 0 and the screen on mid 1, closing 1 leaves only the microphone,
    // and replaceTrackByName() then returns false for the screen.
    for (auto it = published_.begin(); it != published_.end();) {
        if (closing.contains(it.value()))
            it = published_.erase(it);
        else
            ++it;
    }
    if (stopped > 0)
        logEvent(kSfuPeerTag, QStringLiteral("停了 %1 路（m-line 不改 inactive，mid 作废，不发新 offer）")
                           .arg(stopped));
    // No offer: the SFU closes these mids on its side when told with force.
    co_return std::nullopt;
}

QCoro::Task<bool> WebrtcSfuPeerConnection::replaceTrackByName(QString name)
{
    PeerConnection* pc = co_await guarded(QPointer(this), connection());
    const SfuMediaTrackPtr local = options_.trackOf ? options_.trackOf(name) : nullptr;
    if (!local) {
        logEvent(kSfuPeerTag, QStringLiteral("本机没有 ") + name + QStringLiteral(" 这条轨（换轨跳过）"));
        co_return false;
    }
    const QString mid = published_.value(name);
    // Empty for a name that was never published, was closed, or got no mid.
    if (mid.isEmpty())
        co_return false;
    Sender* sender = nullptr;
    for (Sender& candidate : senders_) {
        if (!candidate.closed && pc->localMid(candidate.mline) == mid) {
            sender = &candidate;
            break;
        }
    }
    if (!sender)
        co_return false;
    // The same track again counts as success and changes nothing.
    if (sender->track->id() != local->id()) {
        // The same sink pad: the far end sees the new source without a renegotiation.
        pc->setTrackSource(sender->mline, local->source());
        // The old track is let go before the new one is followed; otherwise its ended signal would
        // clear the new source from the same m-line. follow() then applies the new track's own
        // enabled state.
        unfollow(*sender);
        sender->track = local;
        follow(*sender);
        logEvent(kSfuPeerTag,
                 QStringLiteral("%1 已换到重建后的新轨（mid=%2，连接没重谈）").arg(name, mid));
    }
    co_return true;
}

QCoro::Task<bool> WebrtcSfuPeerConnection::waitConnected(qint64 limitMs)
{
    const QPointer<WebrtcSfuPeerConnection> self(this);
    try {
        PeerConnection* pc = co_await guarded(self, connection());
        // A state already settled is answered at once, since no further change might come to end
        // the wait.
        const PeerConnectionState now = pc->state();
        if (now == PeerConnectionState::connected)
            co_return true;
        if (now == PeerConnectionState::failed || now == PeerConnectionState::closed)
            co_return false;
        auto wait = std::make_shared<StateWait>();
        stateWaits_.append(wait);
        Scheduler* scheduler = options_.scheduler;
        // The timer holds the shared wait and not this object, so firing after destruction is
        // harmless. Without a scheduler only a state change or close() ends the wait.
        const Scheduler::TimerId timer =
            scheduler ? scheduler->schedule(limitMs, [wait] { wait->finish(false); }) : 0;
        co_await StateWait::Awaiter{wait};
        if (!self)
            co_return false;
        if (scheduler)
            scheduler->cancel(timer);
        stateWaits_.removeOne(wait);
        // A timeout, a failure and a close all arrive here alike; only a last state of connected
        // gives true.
        co_return !closed_ && lastState_ == PeerConnectionState::connected;
    } catch (const OwnerGone&) {
        co_return false;
    } catch (const std::exception& e) {
        if (self)
            logEvent(kSfuPeerTag, QStringLiteral("等 ICE 连通时出错：") + sfuErrorText(e));
        co_return false;
    }
}

QCoro::Task<QHash<QString, double>> WebrtcSfuPeerConnection::audioLevels()
{
    // Reading levels never creates the connection: before first use and after close the result is
    // simply empty.
    if (!pc_ || closed_)
        co_return {};
    const QPointer<WebrtcSfuPeerConnection> self(this);
    try {
        const QList<PeerStatsEntry> stats = co_await guarded(self, pc_->getStats());
        co_return sfuAudioLevelsOf(stats);
    } catch (const std::exception& e) {
        // An error caused by closing in the middle of the read is expected and stays out of the
        // log.
        if (self && !closed_)
            logEvent(kSfuPeerTag, QStringLiteral("读音频能量失败：") + sfuErrorText(e));
        co_return {};
    }
}

QCoro::Task<QHash<QString, qint64>> WebrtcSfuPeerConnection::inboundVideoCounters()
{
    if (!pc_ || closed_)
        co_return {};
    const QPointer<WebrtcSfuPeerConnection> self(this);
    try {
        const QList<PeerStatsEntry> stats = co_await guarded(self, pc_->getStats());
        co_return sfuInboundVideoCountersOf(stats);
    } catch (const std::exception& e) {
        if (self && !closed_)
            logEvent(kSfuPeerTag, QStringLiteral("读视频收流计数失败：") + sfuErrorText(e));
        co_return {};
    }
}

void WebrtcSfuPeerConnection::close()
{
    if (closed_)
        return;
    // Set first, so that a nested call, or the destructor's, returns at once and the signal
    // handlers ignore late events.
    closed_ = true;
    lastState_.reset();
    // Local tracks are shared with the local media and may live on; their signals must no longer
    // reach this object.
    for (Sender& sender : senders_)
        unfollow(sender);
    for (const QPointer<CallMediaStream>& stream : std::exchange(streams_, {})) {
        if (stream)
            stream->deleteLater();
    }
    // Closing the native connection and the state waits resume coroutines;
    // one of them may drop the last owner of this object (and of the native
    // connection, its child), so every member is done with before them and
    // nothing of this object is touched once it is gone.
    QPointer<WebrtcSfuPeerConnection> self(this);
    // pc_ is emptied before the native close, so code resumed by it finds no connection to use.
    if (QPointer<PeerConnection> pc = std::exchange(pc_, nullptr)) {
        disconnect(pc, nullptr, this, nullptr);
        try {
            pc->close();
        } catch (const std::exception& e) {
            logEvent(kSfuPeerTag, QStringLiteral("关闭连接失败：") + sfuErrorText(e));
        }
        // Empty if this object was destroyed during the close and took its child along.
        if (pc)
            pc->deleteLater();
    }
    if (!self)
        return;
    finishStateWaits();
    // Operations still waiting for the creation wake, find no connection, and throw the closed
    // error.
    if (self)
        created_.wakeAll();
}

} // namespace tessaro
