/*
 * Feeds a notification's call payload into the call intake, then takes the notification down.
 * deliver waits for the user, drops payloads that are not a call, repeated, stale or incomplete,
 * and passes the signal to the sync service. From then on the controller's state changes drive
 * syncIncomingNotice, which shares noticePending_ with deliver.
 */
#include "features/call/call_push_delivery.h"

#include "core/platform/window_container.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "domain/call/call_controller.h"
#include "domain/call/call_sync_service.h"
#include "domain/call/incoming_call_push.h"

namespace tessaro {

namespace {
constexpr QStringView kCallPushDeliveryTag = u"[来电]";
} // namespace

CallPushDelivery::Parts CallPushDelivery::Parts::from(WindowContainer& c)
{
    Parts p;
    p.fillFrom(c);
    p.sync = &c.read(callSyncServiceProvider);
    p.calls = &c.read(callControllerProvider);
    return p;
}

CallPushDelivery::CallPushDelivery(QObject* parent)
    : CallNotificationDelivery(
          {kCallPushDeliveryTag, QStringLiteral("call push"), &MessageNotificationPresenter::setOnIncomingCallTap,
           &MessageNotificationPresenter::takeLaunchIncomingCall,
           QStringLiteral("来电推送接不上通话链路："), QStringLiteral("读冷启动的来电报文失败："),
           QStringLiteral("等了 2 秒还没恢复出登录用户，仍然试着接这通电话")},
          parent)
{
}

void CallPushDelivery::startIn(WindowContainer& container)
{
    start(Parts::from(container));
}

void CallPushDelivery::start(Parts parts)
{
    parts_ = std::move(parts);
    listen(parts_);
}

QCoro::Task<> CallPushDelivery::deliver(QString payload)
{
    const OwnerGuard guard(this);
    co_await guard(awaitUser());

    const QJsonObject map = payloadMap(payload);
    const std::optional<IncomingCallPush> call = incomingCallFromSignal(map, userId());
    if (!call) {
        logEvent(kCallPushDeliveryTag, QStringLiteral("通知里的 payload 不是一通来电，忽略"));
        co_return;
    }
    // Going through QVariant gives text for a numeric id too: 42 becomes "42". A payload with no
    // id skips the duplicate check.
    const QString id = map.value(u"id").toVariant().toString();
    if (!id.isEmpty() && !firstTime(id)) {
        logEvent(kCallPushDeliveryTag, QStringLiteral("同一通电话已经处理过：") + id);
        co_return;
    }
    if (!call->isFresh(parts_.clock->nowMs())) {
        logEvent(kCallPushDeliveryTag, QStringLiteral("通知里的这通电话已超龄：") + id);
        co_return;
    }
    if (!call->canRebuildSession()) {
        logEvent(kCallPushDeliveryTag, QStringLiteral("payload 不完整，无法重建会话：") + call->peerId);
        co_return;
    }
    // The flag and the connection come before the handover, so a phase change during
    // handlePushedCalling is already noticed.
    noticePending_ = true;
    watchSession();
    logEvent(kCallPushDeliveryTag, QStringLiteral("推送里的来电接进通话链路：") + call->peerId +
                       (call->video ? QStringLiteral("（视频）") : QStringLiteral("（语音）")));
    co_await guard(parts_.sync->handlePushedCalling(call->signal));
}

void CallPushDelivery::watchSession()
{
    // One connection serves later pushes too. watched_ turns null when its controller is
    // destroyed, and the next push then connects to the current one.
    if (watched_ || !parts_.calls)
        return;
    watched_ = parts_.calls->current();
    connect(watched_, &CallController::stateChanged, this, [this] { syncIncomingNotice(); });
}

void CallPushDelivery::syncIncomingNotice()
{
    if (!noticePending_ || !watched_ || watched_->state().session.phase == CallPhase::incoming)
        return;
    // Cleared before the cancel starts, so further state changes of this call do not cancel again.
    noticePending_ = false;
    spawn(parts_.presenter->cancelIncomingCall(), QStringLiteral("call push withdraw"));
}

} // namespace tessaro
