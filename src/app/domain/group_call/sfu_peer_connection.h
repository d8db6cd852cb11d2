#pragma once

#include "core/webrtc/peer_connection.h"
#include "domain/group_call/sfu_media.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

// One WebRTC peer connection to the SFU: the room engine owns one for its
// publish session and one for its receive session. ICE is not trickled:
// every local description is handed out after gathering completed or 5 s
// passed. Nothing here talks to the server.
//
// The operations throw StateError with "这条会话已经关掉了" once closed,
// "本机 offer 是空的" / "本机 answer 是空的" for an empty local description,
// and "建连接失败（ICE 服务器地址可能不合法）：" + the reason when the native
// connection cannot be made.
class SfuPeerConnection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SfuPeerConnection() override = default;

    // Adds a send-only sender for each local track the media has (a name
    // already listed, or one the media lacks, is skipped) and makes the
    // publish offer; the published mids grow by the result's map.
    virtual QCoro::Task<SfuPreparedSdp> preparePublish(QList<SfuLocalTrack> tracks) = 0;
    // Sets the SFU's answer as the remote description.
    virtual QCoro::Task<> applyAnswer(QString sdp) = 0;
    // Sets the SFU's offer and returns the local answer.
    virtual QCoro::Task<QString> answerSfuOffer(QString sdp) = 0;
    // Stops the senders of these mids (they send silence or black; an
    // m-line is never made inactive, which on webrtcbin 1.22 stops every
    // stream of the connection) and forgets them and the received tracks
    // of these mids. Makes no offer and answers none: the caller closes
    // with force and no offer, and the SFU drops its side of those mids.
    virtual QCoro::Task<std::optional<SfuPreparedSdp>> prepareClose(QStringList mids) = 0;
    // Puts the media's current track of that name on the sender that
    // already carries the name, without renegotiation; false when there is
    // no such track or sender.
    virtual QCoro::Task<bool> replaceTrackByName(QString name) = 0;
    // True when the connection is, or becomes within the limit, connected;
    // false at once on failed or closed.
    virtual QCoro::Task<bool> waitConnected(qint64 limitMs) = 0;
    // mid -> level in 0..1 of each received audio track; empty before the
    // connection exists, after close, and on any error.
    virtual QCoro::Task<QHash<QString, double>> audioLevels() = 0;
    // mid -> a growing counter of each received video track; as above.
    virtual QCoro::Task<QHash<QString, qint64>> inboundVideoCounters() = 0;
    // Closes for good; never throws. Nothing is reported afterwards.
    virtual void close() = 0;
    [[nodiscard]] virtual bool isClosed() const = 0;

signals:
    // A remote track arrived (receive side).
    void incomingTrack(const tessaro::SfuIncomingTrack& track);
    void connectionStateChanged(tessaro::PeerConnectionState state);
    // A received sound track plays nowhere: the sound output did not open.
    void soundOutputFailed();
};

// Makes a fresh connection for each side of a room.
using SfuConnectionFactory = std::function<std::unique_ptr<SfuPeerConnection>()>;

} // namespace tessaro
