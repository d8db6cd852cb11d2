#pragma once

#include "data/api/sfu_api.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace tessaro {
class Clock;
}

namespace tessaro::test {

// An SfuApi in front of a real one: it notes each call ("session",
// "publish", ... with the clock's time), counts the calls still on their
// way so a test can wait until the room is quiet, and can change what an
// exchange answered.
class ObservedSfuApi final : public SfuApi {
public:
    struct Call {
        QString operation;
        qint64 atMs = 0;
    };

    ObservedSfuApi(SfuApi& inner, const Clock& clock);

    // Run before each call is passed on, with the operation's name and how
    // many calls of it came before (a test arms a fault for one of them).
    std::function<void(const QString& operation, int earlier)> beforeCall;
    // Changes what "publish", "subscribe" or "close" answered before the
    // room sees it (an SFU whose track results come in another order).
    std::function<void(const QString& operation, SfuExchangeResult& result)> editExchange;

    [[nodiscard]] int inFlight() const { return *inFlight_; }
    [[nodiscard]] const QList<Call>& calls() const { return calls_; }
    [[nodiscard]] int count(const QString& operation) const;
    // The times of each call of the operation, in order.
    [[nodiscard]] QList<qint64> timesOf(const QString& operation) const;

    QCoro::Task<QString> createSession(QString purpose, QString roomId) override;
    QCoro::Task<SfuExchangeResult> publish(QString sessionId, QString sdpOffer,
                                           QList<SfuPublishTrack> tracks) override;
    QCoro::Task<SfuExchangeResult> subscribe(QString sessionId,
                                             QList<SfuSubscribeTrack> tracks) override;
    QCoro::Task<> renegotiate(QString sessionId, QString sdpAnswer) override;
    QCoro::Task<SfuExchangeResult> closeTracks(QString sessionId, QStringList mids,
                                               std::optional<QString> sdpOffer,
                                               bool force) override;
    QCoro::Task<SfuRoomState> roomState(QString roomId) override;
    QCoro::Task<> setMuted(QString roomId, bool muted) override;
    QCoro::Task<SfuHeartbeat> heartbeat(QString roomId) override;
    QCoro::Task<SfuLeaveResult> leave(QString roomId, QStringList sessionIds,
                                      bool closing = false) override;

private:
    // Notes the call and counts it as on its way; track() counts it off.
    void note(const QString& operation);
    template <typename T> QCoro::Task<T> track(QCoro::Task<T> task);
    QCoro::Task<SfuExchangeResult> edited(QString operation, QCoro::Task<SfuExchangeResult> task);

    SfuApi& inner_;
    const Clock& clock_;
    // Shared with the calls on their way: one may end after this object.
    std::shared_ptr<int> inFlight_ = std::make_shared<int>(0);
    QList<Call> calls_;
};

} // namespace tessaro::test
