/*
 * Forwards room requests to another SfuApi while recording them. Each public request first goes
 * through note(), which logs the call and raises the in-flight count, then starts the inner
 * request inside track(), which lowers the count when that ends. Requests that return an exchange
 * result also pass through edited(), where a test can alter the answer.
 */
#include "observed_sfu_api.h"

#include "core/util/clock.h"

#include <algorithm>

namespace tessaro::test {

ObservedSfuApi::ObservedSfuApi(SfuApi& inner, const Clock& clock) : inner_(inner), clock_(clock) {}

int ObservedSfuApi::count(const QString& operation) const
{
    return static_cast<int>(std::count_if(calls_.cbegin(), calls_.cend(),
                                          [&](const Call& c) { return c.operation == operation; }));
}

QList<qint64> ObservedSfuApi::timesOf(const QString& operation) const
{
    QList<qint64> times;
    for (const Call& call : calls_) {
        if (call.operation == operation)
            times << call.atMs;
    }
    return times;
}

void ObservedSfuApi::note(const QString& operation)
{
    // Counted before this call is added, so the first "publish" gives 0 and the third gives 2.
    // beforeCall runs last, when the call is already listed and counted as in flight, and still
    // before the inner request is made.
    const int earlier = count(operation);
    calls_ << Call{operation, clock_.nowMs()};
    ++*inFlight_;
    if (beforeCall)
        beforeCall(operation, earlier);
}

template <typename T> QCoro::Task<T> ObservedSfuApi::track(QCoro::Task<T> task)
{
    // The destructor does the counting down, so a request that throws is counted off like one that
    // returns. The guard holds its own share of the counter, which stays valid however long the
    // coroutine lives.
    struct Done {
        std::shared_ptr<int> inFlight;
        ~Done() { --*inFlight; }
    } done{inFlight_};
    co_return co_await std::move(task);
}

QCoro::Task<SfuExchangeResult> ObservedSfuApi::edited(QString operation,
                                                      QCoro::Task<SfuExchangeResult> task)
{
    // Read when the answer comes: a test may set it after the call went out.
    const auto* self = this;
    // An exception leaves here, so editExchange sees successful answers alone.
    SfuExchangeResult result = co_await std::move(task);
    if (self->editExchange)
        self->editExchange(operation, result);
    co_return result;
}

QCoro::Task<QString> ObservedSfuApi::createSession(QString purpose, QString roomId)
{
    note("session");
    return track(inner_.createSession(purpose, roomId));
}

QCoro::Task<SfuExchangeResult> ObservedSfuApi::publish(QString sessionId, QString sdpOffer,
                                                       QList<SfuPublishTrack> tracks)
{
    note("publish");
    // track() is the outer wrapper, so the call stays in flight until its answer has been edited.
    return track(edited("publish", inner_.publish(sessionId, sdpOffer, tracks)));
}

QCoro::Task<SfuExchangeResult> ObservedSfuApi::subscribe(QString sessionId,
                                                         QList<SfuSubscribeTrack> tracks)
{
    note("subscribe");
    return track(edited("subscribe", inner_.subscribe(sessionId, tracks)));
}

QCoro::Task<> ObservedSfuApi::renegotiate(QString sessionId, QString sdpAnswer)
{
    note("renegotiate");
    return track(inner_.renegotiate(sessionId, sdpAnswer));
}

QCoro::Task<SfuExchangeResult> ObservedSfuApi::closeTracks(QString sessionId, QStringList mids,
                                                           std::optional<QString> sdpOffer,
                                                           bool force)
{
    note("close");
    return track(edited("close", inner_.closeTracks(sessionId, mids, sdpOffer, force)));
}

QCoro::Task<SfuRoomState> ObservedSfuApi::roomState(QString roomId)
{
    note("room");
    return track(inner_.roomState(roomId));
}

QCoro::Task<> ObservedSfuApi::setMuted(QString roomId, bool muted)
{
    note("mute");
    return track(inner_.setMuted(roomId, muted));
}

QCoro::Task<SfuHeartbeat> ObservedSfuApi::heartbeat(QString roomId)
{
    note("heartbeat");
    return track(inner_.heartbeat(roomId));
}

QCoro::Task<SfuLeaveResult> ObservedSfuApi::leave(QString roomId, QStringList sessionIds,
                                                  bool closing)
{
    note("leave");
    return track(inner_.leave(roomId, sessionIds, closing));
}

} // namespace tessaro::test
