/*
 * Hands out TURN server lists while sending as few requests as it can. A call is answered from the
 * cache, then from the back-off after a failure, then by joining a request under way, and only
 * then by a request of its own. An error in that request starts the back-off, a non-empty list
 * fills the cache. As the owner may be destroyed during a wait, the coroutines test their guard
 * before touching members again.
 */
#include "domain/call/turn_credential_service.h"

#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/json_value.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/wait_list.h"
#include "data/api/chat_api.h"
#include "domain/call/call_media_config.h"

#include <algorithm>

namespace tessaro {

struct TurnCredentialService::Pending {
    bool done = false;
    QJsonArray result;
    WaitList waiters;
};

TurnCredentialService::TurnCredentialService(Fetch fetch, const Clock& clock,
                                             Scheduler& scheduler, QObject* parent)
    : QObject(parent), fetch_(std::move(fetch)), clock_(clock), scheduler_(scheduler)
{}

TurnCredentialService::~TurnCredentialService()
{
    // Callers still waiting for a shared request are given up here, since the coroutine that would
    // wake them stops at its guard.
    if (pending_)
        pending_->waiters.abandonAll();
}

qint64 TurnCredentialService::cacheLifeMsOf(const QJsonValue& reply)
{
    const qint64 expiresIn = reply.isObject() ? asInt(reply.toObject().value(u"expiresIn")) : 0;
    if (expiresIn <= 0)
        return defaultCacheLifeMs;
    // Seconds times 800 is 80 % of the life in milliseconds: 3600 gives 2,880,000, and 30 gives
    // 24,000, raised to 30,000.
    return std::max<qint64>(expiresIn * 800, 30'000);
}

QCoro::Task<QJsonArray> TurnCredentialService::iceServers()
{
    const qint64 now = clock_.monotonicMs();
    // Copies: a task's co_return of a non-const lvalue moves it out, which
    // would empty the cache, or the shared result, for the next caller.
    if (!cached_.isEmpty() && expiresAtMs_ && now < *expiresAtMs_)
        co_return QJsonArray(cached_);
    if (stunOnlyUntilMs_ && now < *stunOnlyUntilMs_)
        co_return QJsonArray();
    // The local copy keeps the shared state alive even if pending_ is reset before this caller
    // resumes.
    if (const std::shared_ptr<Pending> pending = pending_) {
        while (!pending->done)
            co_await pending->waiters.wait();
        co_return QJsonArray(pending->result);
    }

    auto pending = std::make_shared<Pending>();
    pending_ = pending;
    const OwnerGuard guard(this);
    QJsonArray result;
    try {
        result = co_await guard(load());
    } catch (const OwnerGone&) {
        // The service is gone here, so only the local pending may be touched.
        pending->done = true;
        co_return QJsonArray();
    }
    pending->done = true;
    pending->result = result;
    // pending_ is cleared and the result stored before anyone wakes, so a woken caller that asks
    // again does not join a finished request.
    if (pending_ == pending)
        pending_.reset();
    pending->waiters.wakeAll();
    co_return result;
}

QCoro::Task<QJsonArray> TurnCredentialService::load()
{
    const OwnerGuard guard(this);
    try {
        const QJsonValue reply = co_await withTimeout(scheduler_, fetch_(), requestLimitMs);
        guard.check();
        const QJsonArray servers = parseTurnIceServers(reply);
        // An empty list is not a failure: neither cache nor back-off changes, so the next caller
        // asks again.
        if (servers.isEmpty())
            co_return servers;
        cached_ = servers;
        expiresAtMs_ = clock_.monotonicMs() + cacheLifeMsOf(reply);
        stunOnlyUntilMs_.reset();
        co_return servers;
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& error) {
        guard.check();
        logEvent(u"[通话]", QStringLiteral("取 TURN 凭据失败（改用只有 STUN 的列表）：") +
                                  QString::fromUtf8(error.what()));
    }
    stunOnlyUntilMs_ = clock_.monotonicMs() + stunOnlyBackoffMs;
    co_return QJsonArray();
}

const Provider<TurnCredentialService> turnCredentialServiceProvider{
    QStringLiteral("turnCredentialService"), [](WindowContainer& c) {
        ChatApi& api = c.read(chatApiProvider);
        return std::make_unique<TurnCredentialService>([&api] { return api.turnCredentials(); },
                                                       c.read(clockProvider),
                                                       c.read(schedulerProvider));
    }};

} // namespace tessaro
