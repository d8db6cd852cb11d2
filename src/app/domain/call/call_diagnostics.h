#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace tessaro {

class Clock;

enum class IceCandidateKind { host, srflx, prflx, relay, unknown };

// "IceCandidateKind.host", ...
[[nodiscard]] QString iceCandidateKindText(IceCandidateKind kind);
// The kind named after "typ" in a candidate line; unknown without one.
[[nodiscard]] IceCandidateKind iceCandidateKind(const QString& candidateLine);

// One reading of a peer connection's statistics.
struct CallMediaSample {
    // Absent when no candidate pair was chosen; 0 when the pair has none.
    std::optional<qint64> roundTripMs;
    QString localCandidateType;
    QString remoteCandidateType;
    QString protocol;
    qint64 bytesSent = 0;
    qint64 bytesReceived = 0;
    qint64 packetsLost = 0;
    qint64 jitterMs = 0;
    qint64 framesPerSecond = 0;
    qint64 videoFramesSent = 0;
    qint64 videoFramesReceived = 0;
    qint64 videoFramesDecoded = 0;
    qint64 videoBytesSent = 0;
    qint64 videoBytesReceived = 0;
    // False for a sample that crossed the call window's channel: the window
    // keeps the video counters to itself, so the five above read 0 here
    // whatever flows.
    bool videoCounted = true;

    [[nodiscard]] bool relayed() const
    {
        return localCandidateType == u"relay" || remoteCandidateType == u"relay";
    }
    [[nodiscard]] QString videoFlowSummary() const;
    // The statistics log line after its tag: the video flow and the round
    // trip; for a sample without video counters, where they are counted
    // instead of a flow of zeros.
    [[nodiscard]] QString logLine() const;
    [[nodiscard]] QString toString() const;

    bool operator==(const CallMediaSample&) const = default;
};

// One statistics report of the peer connection.
struct CallStatsReport {
    QString id;
    QString type;
    QJsonObject values;
};

// Reads a sample leniently: values of the wrong type, negative counters and
// missing reports read as 0 or empty.
[[nodiscard]] CallMediaSample parseCallMediaSample(const QList<CallStatsReport>& reports);

// One text per ICE server: its URLs and whether it carries an account, never
// the account itself.
[[nodiscard]] QStringList describeIceServers(const QJsonArray& iceServers);

struct CallDiagnosticsEvent {
    QString text;
    // The record's start and the time since then: the wall clock set
    // during a call changes no event's place on the timeline.
    QDateTime at;

    bool operator==(const CallDiagnosticsEvent&) const = default;
};

// Counts by kind or name, in order of first use.
template<typename Key>
using OrderedCounts = QList<std::pair<Key, int>>;

// What one call's record holds when the snapshot was taken.
struct CallDiagnostics {
    std::optional<QDateTime> startedAt;
    bool isVideo = false;
    bool isCaller = true;
    QString peerName;
    QList<CallDiagnosticsEvent> events;
    OrderedCounts<IceCandidateKind> localCandidates;
    OrderedCounts<IceCandidateKind> remoteCandidates;
    OrderedCounts<QString> signalsSent;
    OrderedCounts<QString> signalsFailed;
    std::optional<CallMediaSample> lastSample;
    std::optional<double> sendKbps;
    std::optional<double> recvKbps;
    std::optional<qint64> minRttMs;
    std::optional<qint64> maxRttMs;
    int sampleCount = 0;
    QStringList iceServers;
    QString hint;
    bool connected = false;

    [[nodiscard]] int localCandidateCount() const;
    [[nodiscard]] int remoteCandidateCount() const;
    [[nodiscard]] QString toString() const;

    bool operator==(const CallDiagnostics&) const = default;
};

// The plain-text summary that the diagnostics sheet copies and exports.
[[nodiscard]] QString buildCallSummary(const CallDiagnostics& diagnostics);

// The diagnostic record of the current or last call; every time stamp comes
// from the clock.
class CallDiagnosticsRecorder {
public:
    static constexpr int maxEvents = 200;

    explicit CallDiagnosticsRecorder(const Clock& clock) : clock_(clock) {}

    void begin(bool isCaller, const QStringList& iceServers, const QString& peerName,
               bool isVideo);
    void event(const QString& text);
    void signalSent(const QString& event);
    void signalFailed(const QString& event, const QString& error);
    void localCandidate(const QString& candidateLine);
    void remoteCandidate(const QString& candidateLine);
    void updateIceServers(const QStringList& iceServers);
    void setConnected(bool connected);
    void sample(const CallMediaSample& sample);
    void finish(qint64 durationSeconds);
    [[nodiscard]] CallDiagnostics snapshot() const;

private:
    [[nodiscard]] QString diagnoseHint() const;

    const Clock& clock_;
    CallDiagnostics record_;
    // The start on the clock's monotonic reading: each event is dated from
    // the start by it, so a wall clock set during the call does not move
    // the timeline. The rate between two samples reads it too.
    qint64 startedAtMonotonicMs_ = 0;
    std::optional<qint64> previousBytesAtMs_;
    qint64 previousBytesSent_ = 0;
    qint64 previousBytesReceived_ = 0;
    bool finished_ = false;
};

} // namespace tessaro
