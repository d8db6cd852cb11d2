#pragma once

#include "core/net/session_stamp.h"
#include "core/platform/provider.h"
#include "data/api/sfu_failure.h"
#include "data/api/sfu_replies.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessaro {

class ApiClient;

// One track of a publish: the name and the mid of the sender that carries it.
struct SfuPublishTrack {
    QString trackName;
    QString mid;
    bool operator==(const SfuPublishTrack&) const = default;
};

// One track a receive session asks for: whose publish session and which name.
struct SfuSubscribeTrack {
    QString publisherSessionId;
    QString trackName;
    bool operator==(const SfuSubscribeTrack&) const = default;
};

// The client of the SFU's signalling: nine posts under "/enterprise/sfu/"
// through the window's ApiClient. Nothing here raises a notice (the room
// engine decides what the user sees, also for an expired session), every
// post waits up to 30 s (an exchange can make the SFU set up media before it
// answers), and every failure of the server access layer reaches the caller
// as an SfuFailure naming the operation. It holds no state and does not
// order calls: keeping one session's calls in order is SfuSessionQueue's.
//
// The operations are virtual so a test can script the SFU without a server.
// No SDP text and no credential goes into a log line.
class SfuApi {
public:
    static constexpr qint64 timeoutMs = 30'000;

    explicit SfuApi(ApiClient& client) : client_(&client) {}
    // Posts that belong to that session: once it ended, none goes out (not
    // under the next account's token either); they fail as expired.
    SfuApi(ApiClient& client, SessionStamp session) : client_(&client), session_(session) {}
    virtual ~SfuApi() = default;
    SfuApi(const SfuApi&) = delete;
    SfuApi& operator=(const SfuApi&) = delete;

    // A new session of purpose "publish" or "receive" in the room; its id,
    // or an empty text when the reply carries none (the caller decides).
    virtual QCoro::Task<QString> createSession(QString purpose, QString roomId);
    // Sends the local offer with the tracks it carries, in that order.
    virtual QCoro::Task<SfuExchangeResult> publish(QString sessionId, QString sdpOffer,
                                                   QList<SfuPublishTrack> tracks);
    // Asks for other members' tracks on the receive session.
    virtual QCoro::Task<SfuExchangeResult> subscribe(QString sessionId,
                                                     QList<SfuSubscribeTrack> tracks);
    // Returns the local answer to an offer the SFU made.
    virtual QCoro::Task<> renegotiate(QString sessionId, QString sdpAnswer);
    // Closes the tracks of these mids. With an offer (the local senders were
    // stopped) the SFU answers it; without one the SFU drops them by force.
    virtual QCoro::Task<SfuExchangeResult> closeTracks(QString sessionId, QStringList mids,
                                                       std::optional<QString> sdpOffer, bool force);
    virtual QCoro::Task<SfuRoomState> roomState(QString roomId);
    virtual QCoro::Task<> setMuted(QString roomId, bool muted);
    virtual QCoro::Task<SfuHeartbeat> heartbeat(QString roomId);
    // closing true: the member leaves the call; false: only these sessions
    // go (one side of a rebuild), and the reply means nothing.
    virtual QCoro::Task<SfuLeaveResult> leave(QString roomId, QStringList sessionIds,
                                              bool closing = false);

    // The request bodies, exactly as they are posted.
    [[nodiscard]] static QJsonObject sessionBody(const QString& purpose, const QString& roomId);
    [[nodiscard]] static QJsonObject publishBody(const QString& sessionId, const QString& sdpOffer,
                                                 const QList<SfuPublishTrack>& tracks);
    [[nodiscard]] static QJsonObject subscribeBody(const QString& sessionId,
                                                   const QList<SfuSubscribeTrack>& tracks);
    [[nodiscard]] static QJsonObject renegotiateBody(const QString& sessionId,
                                                     const QString& sdpAnswer);
    [[nodiscard]] static QJsonObject closeBody(const QString& sessionId, const QStringList& mids,
                                               const std::optional<QString>& sdpOffer, bool force);
    [[nodiscard]] static QJsonObject leaveBody(const QString& roomId, const QStringList& sessionIds,
                                               bool closing);

    // The session id of a "session" reply: "session_id", else "sessionId".
    [[nodiscard]] static QString sessionIdOf(const QJsonObject& data);

protected:
    // For test doubles that override every operation; the base operations
    // then throw std::logic_error.
    SfuApi() = default;

private:
    QCoro::Task<QJsonObject> postMap(QString operation, QString path, QJsonObject body);
    QCoro::Task<> postVoid(QString operation, QString path, QJsonObject body);
    [[nodiscard]] ApiClient& client() const;

    ApiClient* client_ = nullptr;
    std::optional<SessionStamp> session_;
};

// One per window, over the window's ApiClient.
extern const Provider<SfuApi> sfuApiProvider;

} // namespace tessaro
