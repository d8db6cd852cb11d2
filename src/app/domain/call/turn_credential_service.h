#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonValue>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

class Clock;
class Scheduler;

// The TURN servers whose short-lived accounts the messaging server hands
// out, cached for most of their life and shared by every call of a window.
// A failure means STUN only for a while; it never reaches the user, and the
// accounts never reach a log line.
class TurnCredentialService final : public QObject {
    Q_OBJECT

public:
    // The credentials request; its reply's data.
    using Fetch = std::function<QCoro::Task<QJsonValue>()>;

    static constexpr qint64 requestLimitMs = 4'000;
    static constexpr qint64 defaultCacheLifeMs = 1'800'000;
    static constexpr qint64 stunOnlyBackoffMs = 300'000;

    TurnCredentialService(Fetch fetch, const Clock& clock, Scheduler& scheduler,
                          QObject* parent = nullptr);
    ~TurnCredentialService() override;

    // The cached list while it is fresh; an empty list for a while after a
    // failure; else one request, shared by every caller that asks meanwhile.
    QCoro::Task<QJsonArray> iceServers();

    // How long a reply's list is kept: 0.8 of "expiresIn", at least 30 s;
    // 1800 s when the reply names no positive life.
    [[nodiscard]] static qint64 cacheLifeMsOf(const QJsonValue& reply);

private:
    struct Pending;

    QCoro::Task<QJsonArray> load();

    Fetch fetch_;
    const Clock& clock_;
    Scheduler& scheduler_;
    QJsonArray cached_;
    std::optional<qint64> expiresAtMs_;
    std::optional<qint64> stunOnlyUntilMs_;
    std::shared_ptr<Pending> pending_;
};

extern const Provider<TurnCredentialService> turnCredentialServiceProvider;

} // namespace tessaro
