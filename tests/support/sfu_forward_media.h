#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <coroutine>
#include <functional>
#include <memory>

namespace tessaro::test {

struct SfuMediaLink;

// The GStreamer side of the forwarder: one pipeline holding a webrtcbin per
// SFU session ("endpoint"), a tee behind every stream a publishing endpoint
// receives, and per subscription a branch tee -> queue -> depayloader ->
// payloader -> a sink_<n> pad of the receiving endpoint. Nothing is decoded.
//
// Everything GStreamer reports on its own threads is copied and posted to
// the thread that owns this object, and dropped there once it was closed or
// the endpoint it names was removed.
class SfuForwardMedia final : public QObject {
    Q_OBJECT
public:
    // Throws std::runtime_error when GStreamer or webrtcbin is missing.
    SfuForwardMedia(QStringList localAddresses, int latencyMs, QObject* parent = nullptr);
    ~SfuForwardMedia() override;

    // A new webrtcbin; ICE only on the local addresses, bundled, no STUN.
    int addEndpoint();
    // Detaches every branch it feeds or is fed by, stops it and takes it out
    // of the pipeline; its pending operations fail.
    void removeEndpoint(int endpoint);
    [[nodiscard]] bool hasEndpoint(int endpoint) const { return endpoints_.contains(endpoint); }

    // The description webrtcbin takes; fails with webrtcbin's reason.
    QCoro::Task<> setRemoteDescription(int endpoint, bool offer, QString sdp);
    // Creates an offer or answer and sets it as the local description;
    // returns the created text (without candidates).
    QCoro::Task<QString> createLocalDescription(int endpoint, bool offer);
    // The local description as it is now, candidates included.
    [[nodiscard]] QString localDescription(int endpoint) const;
    [[nodiscard]] bool gatheringComplete(int endpoint) const;

    // Streams a publishing endpoint receives, by the mid of their m-line.
    [[nodiscard]] bool hasStream(int endpoint, const QString& mid) const;
    [[nodiscard]] QString streamKind(int endpoint, const QString& mid) const;
    // How long ago the stream's last packet arrived; -1 without the stream.
    [[nodiscard]] qint64 streamIdleMs(int endpoint, const QString& mid) const;

    // A branch from the publisher's stream to m-line `mline` of the
    // receiving endpoint, sent with the forwarder's own payload type. Returns
    // its id, or -1 when the stream or an element is missing.
    int addBranch(int receiver, int mline, int publisher, const QString& mid);
    // The payloader's caps reached webrtcbin (its offer then has a=ssrc).
    [[nodiscard]] bool branchHasCaps(int branch) const;
    [[nodiscard]] bool branchIsLive(int branch) const { return branches_.contains(branch); }
    // Unlinks it from the tee while nothing passes; its elements go with
    // the receiving endpoint, webrtcbin's pad (and so its m-line) stays.
    void removeBranch(int branch);
    // Branches fed by a publisher's stream.
    [[nodiscard]] QList<int> branchesFrom(int publisher, const QString& mid) const;
    [[nodiscard]] int branchCount() const { return int(branches_.size()); }

    // Elements in the pipeline (tests: nothing is left behind).
    [[nodiscard]] int elementCount() const;
    // Pipelines of any forwarder not yet finalised.
    static int livePipelines();

    void close();

signals:
    // A publishing endpoint started receiving a stream.
    void streamArrived(int endpoint, const QString& mid, const QString& kind);
    // A branch's caps arrived, gathering completed, or a branch or
    // endpoint went away: whoever waits checks again.
    void changed();
    void connectionStateChanged(int endpoint, const QString& state);
    void mediaError(const QString& text);

private:
    struct Endpoint;
    struct Stream;
    struct Branch;
    struct Operation;
    class OperationAwaiter;

    friend struct SfuMediaLink;

    std::shared_ptr<Operation> startOperation(int endpoint);
    void finishOperation(quint64 id, void* reply, const QString& error);
    void onStreamAdded(int endpoint, const QString& mid, const QString& kind, void* tee,
                       void* pad, std::shared_ptr<std::atomic<quint64>> lastPacket);
    void finishBranchRemoval(int branch);
    void failOperations(int endpoint);
    void park(Branch& branch);
    void destroyParked(Branch& branch);
    Endpoint* endpoint(int id);
    [[nodiscard]] const Endpoint* endpoint(int id) const;

    std::shared_ptr<SfuMediaLink> link_;
    void* pipeline_ = nullptr;
    QStringList localAddresses_;
    int latencyMs_ = 50;
    QHash<int, std::shared_ptr<Endpoint>> endpoints_;
    QHash<int, std::shared_ptr<Branch>> branches_;
    // Branches being unlinked from their tees, and branches off their tees
    // whose elements wait for their receiver to go.
    QHash<int, std::shared_ptr<Branch>> retiring_;
    QHash<int, std::shared_ptr<Branch>> parked_;
    QList<std::shared_ptr<Operation>> operations_;
    int nextEndpoint_ = 1;
    int nextBranch_ = 1;
    quint64 nextOperation_ = 1;
    bool closed_ = false;
};

} // namespace tessaro::test
