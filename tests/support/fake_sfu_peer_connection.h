#pragma once

#include "domain/group_call/sfu_peer_connection.h"
#include "gate.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

namespace tessaro {
class Scheduler;
}

namespace tessaro::test {

// A peer connection that only follows its script. Every operation is written
// to the shared journal as "#<index> <operation> <argument>" and answers at
// once, unless the test holds it at a gate or makes it fail. Senders take
// mids "0", "1", ... in the order they are added, never reused (a closed
// sender leaves its m-line behind, as on the real connection).
class FakeSfuPeerConnection final : public SfuPeerConnection {
    Q_OBJECT
public:
    FakeSfuPeerConnection(int index, QStringList& journal,
                          std::function<SfuMediaTrackPtr(const QString&)> trackOf,
                          Scheduler* scheduler, QObject* parent = nullptr);
    ~FakeSfuPeerConnection() override;

    // --- the script ---
    // waitConnected answers this; false waits out the limit on the scheduler
    // (at once without one).
    bool connects = true;
    // prepareClose of a known mid makes an offer; by default it forgets the
    // mids and makes none, so the close goes out with force.
    bool closeMakesOffer = false;
    // Operation name ("preparePublish", "applyAnswer", "answerSfuOffer",
    // "prepareClose", "replaceTrackByName", "waitConnected", "audioLevels",
    // "inboundVideoCounters") -> the StateError text it throws.
    QHash<QString, QString> failing;
    // Operation name -> a gate it waits at before it answers.
    QHash<QString, Gate*> gates;
    QHash<QString, double> levels;
    QHash<QString, qint64> counters;

    // --- what happened ---
    [[nodiscard]] int index() const { return index_; }
    [[nodiscard]] const QList<SfuTrackMid>& published() const { return published_; }
    [[nodiscard]] QStringList remoteSdps() const { return remoteSdps_; }

    // Reports a remote track on this connection; the stream is the
    // connection's own and goes with it.
    CallMediaStream* deliverTrack(const QString& mid, const QString& kind);
    // Reports a received sound track whose sound output did not open.
    void failSoundOutput();

    QCoro::Task<SfuPreparedSdp> preparePublish(QList<SfuLocalTrack> tracks) override;
    QCoro::Task<> applyAnswer(QString sdp) override;
    QCoro::Task<QString> answerSfuOffer(QString sdp) override;
    QCoro::Task<std::optional<SfuPreparedSdp>> prepareClose(QStringList mids) override;
    QCoro::Task<bool> replaceTrackByName(QString name) override;
    QCoro::Task<bool> waitConnected(qint64 limitMs) override;
    QCoro::Task<QHash<QString, double>> audioLevels() override;
    QCoro::Task<QHash<QString, qint64>> inboundVideoCounters() override;
    void close() override;
    [[nodiscard]] bool isClosed() const override { return closed_; }

private:
    QCoro::Task<> step(QString operation, QString argument);

    int index_;
    QStringList& journal_;
    std::function<SfuMediaTrackPtr(const QString&)> trackOf_;
    Scheduler* scheduler_;
    bool closed_ = false;
    int nextMid_ = 0;
    int offers_ = 0;
    QList<SfuTrackMid> published_;
    QStringList remoteSdps_;
};

// The room's connection factory: every connection it made, in order, with one
// journal. A script set here applies to every later connection.
class FakeSfuConnections {
public:
    explicit FakeSfuConnections(std::function<SfuMediaTrackPtr(const QString&)> trackOf = {},
                                Scheduler* scheduler = nullptr);

    QStringList journal;
    // Run on each new connection before the room gets it.
    std::function<void(FakeSfuPeerConnection&)> onMake;

    [[nodiscard]] SfuConnectionFactory factory();
    [[nodiscard]] int count() const { return static_cast<int>(made_.size()); }
    // Null once the room destroyed it.
    [[nodiscard]] FakeSfuPeerConnection* at(int index) const { return made_.value(index); }
    [[nodiscard]] FakeSfuPeerConnection* last() const
    {
        return made_.isEmpty() ? nullptr : made_.last().data();
    }
    // Whether the connection was closed, also once the room let it go.
    [[nodiscard]] bool closed(int index) const
    {
        return journal.contains(QStringLiteral("#%1 close").arg(index));
    }
    // The journal lines of one operation ("#1 prepareClose 0,1" for "prepareClose").
    [[nodiscard]] QStringList callsOf(const QString& operation) const;

private:
    std::function<SfuMediaTrackPtr(const QString&)> trackOf_;
    Scheduler* scheduler_;
    QList<QPointer<FakeSfuPeerConnection>> made_;
};

} // namespace tessaro::test
