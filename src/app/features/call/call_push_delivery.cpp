#include "features/call/call_push_delivery.h"

#include "core/notify/message_notification_presenter.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/store/session_store.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "domain/call/call_controller.h"
#include "domain/call/call_sync_service.h"
#include "domain/call/incoming_call_push.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>

namespace tessaro {

namespace {
constexpr QStringView kCallPushDeliveryTag = u"[来电]";
constexpr int kSessionTries = 20;
constexpr qint64 kSessionTryMs = 100;
} // namespace

CallPushDelivery::Parts CallPushDelivery::Parts::from(WindowContainer& c)
{
    Parts p;
    SessionStore* session = &c.read(sessionStoreProvider);
    p.userId = [session] {
        const SessionState& s = session->state();
        return s.user ? s.user->id : QString();
    };
    p.sync = &c.read(callSyncServiceProvider);
    p.calls = &c.read(callControllerProvider);
    p.presenter = &c.read(messageNotificationPresenterProvider);
    p.scheduler = &c.read(schedulerProvider);
    p.clock = &c.read(clockProvider);
    return p;
}

CallPushDelivery::CallPushDelivery(QObject* parent) : QObject(parent) {}

CallPushDelivery::~CallPushDelivery()
{
    if (parts_.presenter)
        parts_.presenter->setOnIncomingCallTap({});
}

void CallPushDelivery::componentComplete()
{
    WindowContext* context = WindowContext::of(qmlEngine(this));
    if (!context || !context->isMain())
        return;
    try {
        start(Parts::from(context->container()));
    } catch (const std::exception& e) {
        logEvent(kCallPushDeliveryTag, QStringLiteral("来电推送接不上通话链路：") + QString::fromUtf8(e.what()));
    }
}

void CallPushDelivery::start(Parts parts)
{
    parts_ = std::move(parts);
    QPointer<CallPushDelivery> self(this);
    parts_.presenter->setOnIncomingCallTap([self](const QString& payload) {
        if (self)
            spawn(self->deliver(payload), QStringLiteral("call push tap"));
    });
    spawn(deliverLaunchPayload(), QStringLiteral("call push launch"));
}

QCoro::Task<> CallPushDelivery::deliverLaunchPayload()
{
    const OwnerGuard guard(this);
    std::optional<QString> payload;
    try {
        payload = co_await guard(parts_.presenter->takeLaunchIncomingCall());
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(kCallPushDeliveryTag, QStringLiteral("读冷启动的来电报文失败：") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (payload && !payload->isEmpty())
        co_await deliver(*payload);
}

QCoro::Task<> CallPushDelivery::deliver(QString payload)
{
    const OwnerGuard guard(this);
    for (int attempt = 0; attempt < kSessionTries && parts_.userId().isEmpty(); ++attempt) {
        co_await sleep(*parts_.scheduler, kSessionTryMs);
        guard.check();
    }
    if (parts_.userId().isEmpty())
        logEvent(kCallPushDeliveryTag, QStringLiteral("等了 2 秒还没恢复出登录用户，仍然试着接这通电话"));

    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8());
    const QJsonObject map = document.isObject() ? document.object() : QJsonObject();
    const std::optional<IncomingCallPush> call = incomingCallFromSignal(map, parts_.userId());
    if (!call) {
        logEvent(kCallPushDeliveryTag, QStringLiteral("通知里的 payload 不是一通来电，忽略"));
        co_return;
    }
    const QString id = map.value(u"id").toVariant().toString();
    if (!id.isEmpty()) {
        if (handled_.contains(id)) {
            logEvent(kCallPushDeliveryTag, QStringLiteral("同一通电话已经处理过：") + id);
            co_return;
        }
        handled_.insert(id);
    }
    if (!call->isFresh(parts_.clock->nowMs())) {
        logEvent(kCallPushDeliveryTag, QStringLiteral("通知里的这通电话已超龄：") + id);
        co_return;
    }
    if (!call->canRebuildSession()) {
        logEvent(kCallPushDeliveryTag, QStringLiteral("payload 不完整，无法重建会话：") + call->peerId);
        co_return;
    }
    noticePending_ = true;
    watchSession();
    logEvent(kCallPushDeliveryTag, QStringLiteral("推送里的来电接进通话链路：") + call->peerId +
                       (call->video ? QStringLiteral("（视频）") : QStringLiteral("（语音）")));
    co_await guard(parts_.sync->handlePushedCalling(call->signal));
}

void CallPushDelivery::watchSession()
{
    if (watched_ || !parts_.calls)
        return;
    watched_ = parts_.calls->current();
    connect(watched_, &CallController::stateChanged, this, [this] { syncIncomingNotice(); });
}

void CallPushDelivery::syncIncomingNotice()
{
    if (!noticePending_ || !watched_ || watched_->state().session.phase == CallPhase::incoming)
        return;
    noticePending_ = false;
    spawn(parts_.presenter->cancelIncomingCall(), QStringLiteral("call push withdraw"));
}

} // namespace tessaro
