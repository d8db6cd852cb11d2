/*
 * Takes the payload of a group-call invitation and, if it passes a chain of checks, pushes the
 * group-call page. The base class supplies the listening and the waiting for a user; deliver does
 * the rest in a fixed order: parse, drop repeats, drop stale ones, require a conversation,
 * withdraw the ring, then look for a running call. What it reaches in the window comes through
 * Parts, which start must store before anything is delivered.
 */
#include "features/group_call/group_call_push_delivery.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/router/app_router.h"
#include "core/ui/notice_bus.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "domain/call/call_controller.h"
#include "domain/group_call/group_call_push.h"
#include "domain/group_call/sfu_trace.h"
#include "features/group_call/group_call_route.h"

namespace tessaro {

GroupCallPushDelivery::Parts GroupCallPushDelivery::Parts::from(WindowContainer& c)
{
    Parts p;
    p.fillFrom(c);
    CallBusyNotifier* busy = &c.read(callBusyProvider);
    p.callBusy = [busy] { return busy->busy(); };
    AppRouter* router = &c.read(appRouterProvider);
    p.push = [router](const QString& route) { router->push(route); };
    NoticeBus* notices = &c.read(noticeBusProvider);
    AppI18n* i18n = &c.read(appI18nProvider);
    p.toast = [notices, i18n](const QString& key) { notices->toast(i18n->t(key)); };
    return p;
}

GroupCallPushDelivery::GroupCallPushDelivery(QObject* parent)
    : CallNotificationDelivery(
          {groupCallLogTag, QStringLiteral("group call push"),
           &MessageNotificationPresenter::setOnGroupCallTap,
           &MessageNotificationPresenter::takeLaunchGroupCall,
           QStringLiteral("邀请推送接不上群通话页："), QStringLiteral("读冷启动的邀请报文失败："),
           QStringLiteral("等了 2 秒还没恢复出登录用户，仍然试着进那个群通话页")},
          parent)
{
}

void GroupCallPushDelivery::startIn(WindowContainer& container)
{
    start(Parts::from(container));
}

void GroupCallPushDelivery::start(Parts parts)
{
    parts_ = std::move(parts);
    // Listens with the member, since the parameter has just been moved from, and only after it is
    // filled, because deliver reads it.
    listen(parts_);
}

QCoro::Task<> GroupCallPushDelivery::deliver(QString payload)
{
    // Awaits go through the guard, which throws OwnerGone if this object was destroyed meanwhile,
    // so no member is touched afterwards.
    const OwnerGuard guard(this);
    co_await guard(awaitUser());

    const std::optional<GroupCallPush> invite = groupCallFromSignal(payloadMap(payload));
    if (!invite) {
        logEvent(groupCallLogTag, QStringLiteral("通知里的 payload 不是一条群通话邀请，忽略"));
        co_return;
    }
    // An invitation without a call id is told apart by its conversation instead, so two such
    // invitations to one conversation count as the same.
    const QString key = invite->callId.isEmpty() ? invite->conversationId : invite->callId;
    if (!firstTime(key)) {
        logEvent(groupCallLogTag, QStringLiteral("同一条邀请已经处理过：") + key);
        co_return;
    }
    if (!invite->isFresh(parts_.clock->nowMs())) {
        logEvent(groupCallLogTag, QStringLiteral("通知里的这条邀请已超龄：") + key);
        co_return;
    }
    if (invite->conversationId.isEmpty()) {
        logEvent(groupCallLogTag, QStringLiteral("邀请里没有群会话 id，无法进群通话页"));
        co_return;
    }
    try {
        co_await guard(parts_.presenter->cancelGroupCallRing());
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(groupCallLogTag, QStringLiteral("收掉邀请通知失败：") + QString::fromUtf8(e.what()));
    }
    // Comes after the ring is withdrawn, so a busy user is left with the toast alone. An unset
    // callBusy counts as not busy.
    if (parts_.callBusy && parts_.callBusy()) {
        parts_.toast(QStringLiteral("group.callBusy"));
        co_return;
    }
    logEvent(groupCallLogTag, QStringLiteral("推送来的邀请进群通话页：") + invite->conversationId);
    parts_.push(groupCallRoute(invite->conversationId, invite->name));
}

} // namespace tessaro
