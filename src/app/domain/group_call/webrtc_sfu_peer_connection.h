#pragma once

#include "core/util/wait_list.h"
#include "domain/group_call/sfu_peer_connection.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

class CallMediaStream;
class Scheduler;

struct WebrtcSfuConnectionOptions {
    // The ICE server entries ("urls", and for TURN "username" and
    // "credential"), asked once, when the native connection is made.
    std::function<QCoro::Task<QJsonArray>()> iceServers;
    // The member's current local track of a name, or none.
    std::function<SfuMediaTrackPtr(const QString&)> trackOf;
    // The window's: bounds the waits for ICE gathering and for the connection.
    Scheduler* scheduler = nullptr;
    // Restricts ICE to these addresses (tests: "127.0.0.1").
    QStringList localAddresses;
    // What plays each received sound; tests give "fakesink".
    QString audioOutput = QStringLiteral("pulsesink");
};

// The SFU side of a group call over our PeerConnection. Each published
// track is a sender on an m-line of its own, requested by index; its mid is
// read from the local description. A closed track is never made inactive
// (on webrtcbin 1.22 that stops every stream of the connection): its sender
// goes to silence or black and its mid is forgotten. Received tracks are
// told apart by mid, each with its own decoder, level meter and frame count.
class WebrtcSfuPeerConnection final : public SfuPeerConnection {
    Q_OBJECT
public:
    explicit WebrtcSfuPeerConnection(WebrtcSfuConnectionOptions options, QObject* parent = nullptr);
    ~WebrtcSfuPeerConnection() override;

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

    // Track name -> mid of what this side publishes.
    [[nodiscard]] QHash<QString, QString> publishedMids() const { return published_; }
    // The native connection: none before first use and after close.
    [[nodiscard]] PeerConnection* peerConnection() const { return pc_; }

private:
    struct Sender {
        QString name;
        SfuMediaTrackPtr track;
        int mline = -1;
        bool closed = false;
        QList<QMetaObject::Connection> watching;
    };
    struct StateWait;

    QCoro::Task<PeerConnection*> connection();
    QCoro::Task<PeerConnection*> createConnection();
    void attach(PeerConnection* pc);
    void onConnectionState(PeerConnectionState state);
    void onRemoteTrack(const QString& kind, const QString& mid);
    void follow(Sender& sender);
    void unfollow(Sender& sender);
    Sender* senderOnMline(int mline);
    QCoro::Task<QString> gatheredDescription(PeerConnection* pc, const QString& created,
                                             const QString& emptyError);
    void finishStateWaits();
    void throwIfClosed() const;

    WebrtcSfuConnectionOptions options_;
    QPointer<PeerConnection> pc_;
    bool creating_ = false;
    WaitList created_;
    bool closed_ = false;
    std::optional<PeerConnectionState> lastState_;
    QList<Sender> senders_;
    QHash<QString, QString> published_;
    QList<QPointer<CallMediaStream>> streams_;
    QList<std::shared_ptr<StateWait>> stateWaits_;
};

} // namespace tessaro
