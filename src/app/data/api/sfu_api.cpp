/*
 * Carries out the SFU signalling calls as posts with JSON bodies. An operation builds its body,
 * mostly with one of the static body functions, and awaits postMap or postVoid, which alone set
 * the post options and turn an ApiException into an SfuFailure. Where the reply matters, its data
 * then goes through a fromJson or sessionIdOf, so callers see typed results instead of JSON. The
 * operation name travels beside the path only to label a failure.
 */
#include "data/api/sfu_api.h"

#include "core/net/api_client.h"
#include "core/platform/window_container.h"
#include "core/util/json_value.h"

#include <QJsonArray>
#include <stdexcept>

namespace tessaro {
namespace {

QString sfu(QStringView name)
{
    return QStringLiteral("/enterprise/sfu/") + name.toString();
}

} // namespace

QJsonObject SfuApi::sessionBody(const QString& purpose, const QString& roomId)
{
    return {{QStringLiteral("room_id"), roomId}, {QStringLiteral("purpose"), purpose}};
}

// The tracks keep the caller's order in the JSON array, each pairing a name with the mid that
// carries it in the offer.
QJsonObject SfuApi::publishBody(const QString& sessionId, const QString& sdpOffer,
                                const QList<SfuPublishTrack>& tracks)
{
    QJsonArray list;
    for (const SfuPublishTrack& track : tracks)
        list.append(QJsonObject{{QStringLiteral("track_name"), track.trackName},
                                {QStringLiteral("mid"), track.mid}});
    return {{QStringLiteral("session_id"), sessionId},
            {QStringLiteral("sdp_offer"), sdpOffer},
            {QStringLiteral("tracks"), list}};
}

// Two different sessions meet in this body: the outer session_id is the one that receives, while
// the session_id inside each track is the publisher's.
QJsonObject SfuApi::subscribeBody(const QString& sessionId, const QList<SfuSubscribeTrack>& tracks)
{
    QJsonArray list;
    for (const SfuSubscribeTrack& track : tracks)
        list.append(QJsonObject{{QStringLiteral("session_id"), track.publisherSessionId},
                                {QStringLiteral("track_name"), track.trackName}});
    return {{QStringLiteral("session_id"), sessionId}, {QStringLiteral("tracks"), list}};
}

QJsonObject SfuApi::renegotiateBody(const QString& sessionId, const QString& sdpAnswer)
{
    return {{QStringLiteral("session_id"), sessionId}, {QStringLiteral("sdp_answer"), sdpAnswer}};
}

QJsonObject SfuApi::closeBody(const QString& sessionId, const QStringList& mids,
                              const std::optional<QString>& sdpOffer, bool force)
{
    QJsonObject body{{QStringLiteral("session_id"), sessionId},
                     {QStringLiteral("mids"), QJsonArray::fromStringList(mids)}};
    // Without an offer the key is left out altogether, not sent as null or as an empty text. An
    // offer that is present but empty is still sent.
    if (sdpOffer)
        body.insert(QStringLiteral("sdp_offer"), *sdpOffer);
    body.insert(QStringLiteral("force"), force);
    return body;
}

QJsonObject SfuApi::leaveBody(const QString& roomId, const QStringList& sessionIds, bool closing)
{
    return {{QStringLiteral("room_id"), roomId},
            {QStringLiteral("session_ids"), QJsonArray::fromStringList(sessionIds)},
            {QStringLiteral("closing"), closing}};
}

// Falls back to the camelCase key only when session_id is missing or null. {"session_id": null,
// "sessionId": "a1"} gives "a1", but an empty session_id counts as present and hides sessionId.
QString SfuApi::sessionIdOf(const QJsonObject& data)
{
    const QJsonValue snake = data.value(u"session_id");
    return asText(snake.isNull() || snake.isUndefined() ? data.value(u"sessionId") : snake);
}

// The pointer is null only after the protected default constructor. The logic_error is no
// ApiException, so postMap and postVoid let it through without turning it into an SfuFailure.
ApiClient& SfuApi::client() const
{
    if (!client_)
        throw std::logic_error("SfuApi: this double has no ApiClient behind it");
    return *client_;
}

// The texts are taken by value because they live in the coroutine's frame: operation is still read
// in the catch block, after the caller's own arguments may be gone.
QCoro::Task<QJsonObject> SfuApi::postMap(QString operation, QString path, QJsonObject body)
{
    ApiClient& api = client();
    try {
        // The await has to stay inside the try. Handing the client's task back unawaited would let
        // its exception surface in the caller, past the catch below, as a raw ApiException.
        co_return co_await api.postMap(std::move(path), std::move(body),
                                       {.notify = false, .timeoutMs = timeoutMs, .session = session_});
    } catch (const ApiException& failure) {
        throw SfuFailure::fromApiException(failure, operation);
    }
}

// The same path as postMap for replies whose data nobody reads; options and failure handling must
// stay alike in both.
QCoro::Task<> SfuApi::postVoid(QString operation, QString path, QJsonObject body)
{
    ApiClient& api = client();
    try {
        co_await api.postVoid(std::move(path), std::move(body),
                              {.notify = false, .timeoutMs = timeoutMs, .session = session_});
    } catch (const ApiException& failure) {
        throw SfuFailure::fromApiException(failure, operation);
    }
}

// An empty id is returned like any other, so a caller must check for it before using it in a later
// call.
QCoro::Task<QString> SfuApi::createSession(QString purpose, QString roomId)
{
    const QJsonObject data =
        co_await postMap(sfuop::session.toString(), sfu(u"session"), sessionBody(purpose, roomId));
    co_return sessionIdOf(data);
}

QCoro::Task<SfuExchangeResult> SfuApi::publish(QString sessionId, QString sdpOffer,
                                               QList<SfuPublishTrack> tracks)
{
    const QJsonObject data = co_await postMap(sfuop::publish.toString(), sfu(u"publish"),
                                              publishBody(sessionId, sdpOffer, tracks));
    co_return SfuExchangeResult::fromJson(data);
}

QCoro::Task<SfuExchangeResult> SfuApi::subscribe(QString sessionId, QList<SfuSubscribeTrack> tracks)
{
    const QJsonObject data = co_await postMap(sfuop::subscribe.toString(), sfu(u"subscribe"),
                                              subscribeBody(sessionId, tracks));
    co_return SfuExchangeResult::fromJson(data);
}

QCoro::Task<> SfuApi::renegotiate(QString sessionId, QString sdpAnswer)
{
    co_await postVoid(sfuop::renegotiate.toString(), sfu(u"renegotiate"),
                      renegotiateBody(sessionId, sdpAnswer));
}

// The offer and force are passed on independently; nothing here checks that they fit together, so
// the caller picks a matching pair.
QCoro::Task<SfuExchangeResult> SfuApi::closeTracks(QString sessionId, QStringList mids,
                                                   std::optional<QString> sdpOffer, bool force)
{
    const QJsonObject data = co_await postMap(sfuop::close.toString(), sfu(u"close"),
                                              closeBody(sessionId, mids, sdpOffer, force));
    co_return SfuExchangeResult::fromJson(data);
}

QCoro::Task<SfuRoomState> SfuApi::roomState(QString roomId)
{
    const QJsonObject data = co_await postMap(sfuop::room.toString(), sfu(u"room"),
                                              {{QStringLiteral("room_id"), roomId}});
    co_return SfuRoomState::fromJson(data);
}

QCoro::Task<> SfuApi::setMuted(QString roomId, bool muted)
{
    co_await postVoid(sfuop::mute.toString(), sfu(u"mute"),
                      {{QStringLiteral("room_id"), roomId}, {QStringLiteral("muted"), muted}});
}

QCoro::Task<SfuHeartbeat> SfuApi::heartbeat(QString roomId)
{
    const QJsonObject data = co_await postMap(sfuop::heartbeat.toString(), sfu(u"heartbeat"),
                                              {{QStringLiteral("room_id"), roomId}});
    co_return SfuHeartbeat::fromJson(data);
}

// The result is read from the reply whatever closing was, so its fields mean something only after
// a call with closing true.
QCoro::Task<SfuLeaveResult> SfuApi::leave(QString roomId, QStringList sessionIds, bool closing)
{
    const QJsonObject data = co_await postMap(sfuop::leave.toString(), sfu(u"leave"),
                                              leaveBody(roomId, sessionIds, closing));
    co_return SfuLeaveResult::fromJson(data);
}

// Uses the constructor without a stamp, so session_ stays empty and posts from this instance are
// not bound to one session.
const Provider<SfuApi> sfuApiProvider{
    QStringLiteral("sfuApi"),
    [](WindowContainer& c) { return std::make_unique<SfuApi>(c.read(apiClientProvider)); }};

} // namespace tessaro
