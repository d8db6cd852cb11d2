#pragma once

#include "core/webrtc/ice_gather_barrier.h"
#include "core/webrtc/media_source.h"
#include "core/webrtc/peer_silence_watch.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>

class QVideoSink;

namespace tessaro {

class Clock;

class Scheduler;

// Why an operation of the peer connection failed; what() is the English text.
class PeerConnectionError : public std::runtime_error {
public:
    explicit PeerConnectionError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    [[nodiscard]] const QString& message() const { return message_; }

private:
    QString message_;
};

enum class PeerConnectionState { fresh, connecting, connected, disconnected, failed, closed };
enum class SdpKind { offer, answer };

struct PeerConnectionConfig {
    QString stunServer;         // "stun://host:port", at most one (webrtcbin takes one)
    QStringList turnServers;    // "turn://user:pass@host:port?transport=udp" or "turns://..."
    QStringList localAddresses; // restricts ICE to these addresses (tests: "127.0.0.1")
    Scheduler* scheduler = nullptr; // bounds the waits for the outgoing media and for gathering
    // The silence watch reads its monotonic time; without one it counts looks.
    const Clock* clock = nullptr;
    // The element that plays the peer's sound, after a level meter. Tests
    // give "fakesink"; an output that cannot open is logged and reported
    // (soundOutputFailed), the sound dropped, the call goes on.
    QString audioOutput = QStringLiteral("pulsesink");
    // The area tag of the connection's own log lines.
    QString logTag = QStringLiteral("[通话]");
    // With the scheduler: once connected, the peer's silence is watched.
    std::optional<PeerSilenceBounds> silence;
};

// One ICE candidate line as it crosses the signalling: "candidate:..." without "a=".
struct IceCandidateLine {
    QString candidate;
    QString sdpMid;
    int sdpMLineIndex = -1;
    bool operator==(const IceCandidateLine&) const = default;
};

// One entry of a statistics reading, in the W3C shape (camelCase keys) that
// the diagnostics read: RTP entries keyed by ssrc with their kind from the
// SDP, the selected candidate pair marked, the round trip from the remote
// receiver report, frame counters from our own probes.
struct PeerStatsEntry {
    QString id;
    QString type;
    QJsonObject values;
};

// What an offer carries on one m-line: its kind and the payload type of the
// codec we speak (Opus for audio, VP8 for video), or -1.
struct OfferedMedia {
    int mline = -1;
    QString kind;
    QString mid;
    int payloadType = -1;
};

// Counters of what this end has sent and received, read by tests and stats.
struct MediaCounters {
    qint64 audioPacketsReceived = 0;
    qint64 audioBuffersDecoded = 0;
    qint64 videoPacketsReceived = 0;
    qint64 videoFramesDecoded = 0;
    qint64 videoFramesSent = 0;
    QSize videoFrameSize;
    // The loudest of the peer's sound streams in the last reading of their
    // level meters (RMS, dB; -200 before any and for digital silence); a
    // stream whose packets stopped counts no more (RemoteTrackInfo::levelDb).
    double remoteAudioLevelDb = -200;
    // Pictures of what the video track sends, handed to the preview.
    qint64 previewFrames = 0;
};

// One stream the peer sends, as its decode branch has seen it so far.
struct RemoteTrackInfo {
    QString mid;
    QString kind; // "audio" or "video"
    qint64 packetsReceived = 0;
    // Decoded pictures (video) or sound buffers (audio).
    qint64 decoded = 0;
    // Video: pictures whose last packet arrived, decoded or dropped.
    qint64 picturesReceived = 0;
    QSize frameSize;
    // Audio: the loudest channel's RMS in dB in the latest reading of its
    // level meter (-200 for digital silence); none before the first, and
    // none once its packets stopped: with the config's scheduler, every
    // 300 ms a stream whose packets did not move since the last look loses
    // its reading until the meter reads again.
    std::optional<double> levelDb;
};

struct PeerLink;

// A WebRTC peer connection over webrtcbin. Everything webrtcbin reports on
// its own threads is copied and handed to the thread that owns this object,
// where it is dropped once the connection was closed. Outgoing tracks are
// sink pads requested by explicit m-line; each has a selector in front of its
// encoder, so a source can be swapped or blanked without renegotiation.
class PeerConnection : public QObject {
    Q_OBJECT
public:
    // Throws PeerConnectionError when GStreamer or an element is missing or an
    // ICE server address is not usable.
    explicit PeerConnection(const PeerConnectionConfig& config, QObject* parent = nullptr);
    ~PeerConnection() override;

    // An outgoing track on m-line `mline` (-1: the next free one) sending
    // `source`; as answerer use the m-line and payload type of the offer.
    // Throws PeerConnectionError when the source cannot start (a missing device).
    int addSendTrack(const MediaSourceSpec& source, int payloadType = -1, int mline = -1);
    // A video track before its m-line is known (the own picture while a call
    // rings): `source` runs and feeds the local video sink, nothing goes to
    // webrtcbin. Returns its handle, a number below -1 that the calls taking
    // an m-line accept until bindTrack. Throws like addSendTrack.
    int addPreviewTrack(const MediaSourceSpec& source);
    // A preview track starts sending on m-line `mline` (-1: the next free
    // one) with its current source and flag; returns the m-line, its handle
    // from then on.
    int bindTrack(int handle, int payloadType = -1, int mline = -1);
    // Replaces what the track sends (same kind); throws like addSendTrack.
    void setTrackSource(int mline, const MediaSourceSpec& source);
    // Sends the stand-in (silence or black) until a source is set again.
    void clearTrackSource(int mline);
    // Audio: silence that keeps RTP flowing. Video: black frames.
    void setTrackEnabled(int mline, bool enabled);
    // The track only sends (an SFU's publish and forward sides); before the
    // offer that first carries it.
    void setTrackSendOnly(int mline);
    // The m-lines that send (preview tracks not yet bound are left out).
    [[nodiscard]] QList<int> sendTracks() const;
    [[nodiscard]] bool trackIsVideo(int mline) const;
    [[nodiscard]] bool trackHasSource(int mline) const;

    QCoro::Task<QString> createOffer();
    QCoro::Task<QString> createAnswer();
    // Garbage or an oversized text fails before webrtcbin sees it. The text is
    // taken by value: the coroutine outlives its caller's temporaries.
    QCoro::Task<> setRemoteDescription(SdpKind kind, QString sdp);
    // Validated; kept until a remote description exists. A bad line throws.
    void addIceCandidate(const IceCandidateLine& candidate);
    // For a peer that takes no trickled candidates: after createOffer or
    // createAnswer, waits until ICE gathering completed (or 5 s passed) and
    // returns the local description as it is then, candidates included.
    // Needs the config's scheduler.
    QCoro::Task<QString> gatheredLocalDescription();
    QCoro::Task<QList<PeerStatsEntry>> getStats();

    [[nodiscard]] QString localDescription() const { return localSdp_; }
    [[nodiscard]] QString remoteDescription() const { return remoteSdp_; }
    [[nodiscard]] bool hasRemoteDescription() const { return !remoteSdp_.isEmpty(); }
    [[nodiscard]] QList<OfferedMedia> remoteMedia() const;
    // The a=mid of m-line `mline` in the local description, or empty: a new
    // transceiver's own mid stays empty on webrtcbin 1.22 until the answer.
    [[nodiscard]] QString localMid(int mline) const;
    [[nodiscard]] PeerConnectionState state() const { return state_; }
    // A lost peer leaves the connection failed; webrtcbin's own states are
    // not reported after that.
    [[nodiscard]] PeerSilence silence() const { return silence_; }
    // What the peer's latest receiver reports say it got of our streams:
    // the highest sequence number of each (by ssrc).
    [[nodiscard]] QHash<quint32, quint32> peerReports() const;
    // The newest packet this side handed on of each of its streams (by
    // ssrc), its sequence number counted past the wraps.
    [[nodiscard]] QHash<quint32, quint32> sentNumbers() const;
    [[nodiscard]] MediaCounters counters() const;
    [[nodiscard]] bool isClosed() const { return closed_; }

    // Where decoded remote pictures go (on this thread; frames are dropped
    // while the previous one is still waiting): those of every video stream
    // without a sink of its own.
    void setRemoteVideoSink(QVideoSink* sink);
    // Where the pictures of the stream with this mid go.
    void setRemoteVideoSink(const QString& mid, QVideoSink* sink);
    // Every stream the peer sends, in arrival order, but forgotten ones.
    [[nodiscard]] QList<RemoteTrackInfo> remoteTracks() const;
    // The stream of this mid is no more: it leaves the readings, the
    // statistics' mids and the sinks. False when no stream has that mid.
    bool forgetRemoteTrack(const QString& mid);
    // Where the pictures the video track sends go: the own preview (the
    // camera, the shared screen, black while the camera is off).
    void setLocalVideoSink(QVideoSink* sink);

    // Stops everything; pending operations fail, nothing is reported after.
    void close();

signals:
    void iceCandidate(const tessaro::IceCandidateLine& candidate);
    void connectionStateChanged(tessaro::PeerConnectionState state);
    // Each change of what the silence watch makes of the peer.
    void peerSilenceChanged(tessaro::PeerSilence silence);
    void remoteTrack(const QString& kind, const QString& mid);
    void remoteVideoFrame();
    void localVideoFrame();
    void mediaError(const QString& text);
    // A sound stream of the peer plays nowhere: the output did not open (once
    // for each such stream). It is still decoded and metered.
    void soundOutputFailed();

private:
    struct Track;
    struct Operation;
    class OperationAwaiter;

    std::shared_ptr<Operation> startOperation();
    void finishOperation(quint64 id, void* reply, const QString& error);
    QCoro::Task<> waitForTrackCaps();
    QCoro::Task<QString> describeAndSet(SdpKind kind);
    QCoro::Task<> applyDescription(bool local, SdpKind kind, const QString& sdp);
    void flushCandidates();
    void sendCandidate(const IceCandidateLine& candidate);
    void onLocalCandidate(int mline, const QString& candidate);
    void onConnectionState(int state);
    void onGatheringState(int state);
    void onCapsReady();
    void onRemoteStream(const QString& pad);
    void sweepLevels();
    void watchSilence();
    void silenceTick();
    // The silence watch's time: the clock's monotonic reading, else the looks made.
    [[nodiscard]] qint64 silenceNowMs() const;
    Track& trackAt(int mline);
    int startTrack(bool video);
    void removeTrack(int handle);
    void linkSource(Track& track, const MediaSourceSpec& source);
    void dropSource(Track& track);
    void selectInput(Track& track);
    QString sourceFailure(const QString& binName, const QString& fallback);

    std::shared_ptr<PeerLink> link_;
    QPointer<QVideoSink> videoSink_;
    QPointer<QVideoSink> localVideoSink_;
    std::unique_ptr<IceGatherBarrier> gatherBarrier_;
    bool gatheringComplete_ = false;
    void* pipeline_ = nullptr;
    void* webrtc_ = nullptr;
    PeerConnectionConfig config_;
    QList<std::shared_ptr<Track>> tracks_;
    QList<std::shared_ptr<Operation>> operations_;
    quint64 nextOperation_ = 1;
    QList<IceCandidateLine> pendingCandidates_;
    QList<std::coroutine_handle<>> capsWaiters_;
    QString localSdp_;
    QString remoteSdp_;
    PeerConnectionState state_ = PeerConnectionState::fresh;
    bool closed_ = false;
    int sourceSerial_ = 0;
    int nextHandle_ = -2;
    quint64 levelSweep_ = 0; // the scheduler's timer of the next sweep, or 0
    // The silence watch: its next look, its judgement, the looks made,
    // whether the session reports often enough yet.
    quint64 silenceTimer_ = 0;
    std::optional<PeerSilenceWatch> silenceWatch_;
    qint64 looks_ = 0;
    PeerSilence silence_ = PeerSilence::heard;
    bool reportsQuickened_ = false;
};

} // namespace tessaro
