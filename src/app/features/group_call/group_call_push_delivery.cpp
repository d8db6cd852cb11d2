#include "features/group_call/group_call_push_delivery.h"

#include "core/i18n/app_i18n.h"
#include "core/notify/message_notification_presenter.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "core/util/async.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "domain/call/call_controller.h"
#include "domain/group_call/group_call_push.h"
#include "domain/group_call/sfu_trace.h"
#include "features/group_call/group_call_route.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>

namespace tessaro {

namespace {

QString pushErrorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

GroupCallPushDelivery::Parts GroupCallPushDelivery::Parts::from(WindowContainer& c)
{
    Parts p;
    SessionStore* session = &c.read(sessionStoreProvider);
    p.userId = [session] {
        const SessionState& s = session->state();
        return s.user ? s.user->id : QString();
    };
    p.presenter = &c.read(messageNotificationPresenterProvider);
    p.scheduler = &c.read(schedulerProvider);
    p.clock = &c.read(clockProvider);
    CallBusyNotifier* busy = &c.read(callBusyProvider);
    p.callBusy = [busy] { return busy->busy(); };
    AppRouter* router = &c.read(appRouterProvider);
    p.push = [router](const QString& route) { router->push(route); };
    NoticeBus* notices = &c.read(noticeBusProvider);
    AppI18n* i18n = &c.read(appI18nProvider);
    p.toast = [notices, i18n](const QString& key) { notices->toast(i18n->t(key)); };
    return p;
}

GroupCallPushDelivery::GroupCallPushDelivery(QObject* parent) : QObject(parent) {}

GroupCallPushDelivery::~GroupCallPushDelivery()
{
    if (parts_.presenter)
        parts_.presenter->setOnGroupCallTap({});
}

void GroupCallPushDelivery::componentComplete()
{
    WindowContext* context = WindowContext::of(qmlEngine(this));
    if (!context || !context->isMain())
        return;
    try {
        start(Parts::from(context->container()));
    } catch (const std::exception& e) {
        logEvent(groupCallLogTag, QStringLiteral("邀请推送接不上群通话页：") + pushErrorText(e));
    }
}

void GroupCallPushDelivery::start(Parts parts)
{
    parts_ = std::move(parts);
    QPointer<GroupCallPushDelivery> self(this);
    parts_.presenter->setOnGroupCallTap([self](const QString& payload) {
        if (self)
            spawn(self->deliver(payload), QStringLiteral("group call push tap"));
    });
    spawn(deliverLaunchPayload(), QStringLiteral("group call push launch"));
}

QCoro::Task<> GroupCallPushDelivery::deliverLaunchPayload()
{
    const OwnerGuard guard(this);
    std::optional<QString> payload;
    try {
        payload = co_await guard(parts_.presenter->takeLaunchGroupCall());
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(groupCallLogTag, QStringLiteral("读冷启动的邀请报文失败：") + pushErrorText(e));
        co_return;
    }
    if (payload && !payload->isEmpty())
        co_await deliver(*payload);
}

QCoro::Task<> GroupCallPushDelivery::deliver(QString payload)
{
    const OwnerGuard guard(this);
    for (int check = 0; check < kUserChecks && parts_.userId().isEmpty(); ++check) {
        co_await sleep(*parts_.scheduler, kUserCheckMs);
        guard.check();
    }
    if (parts_.userId().isEmpty())
        logEvent(groupCallLogTag,
                 QStringLiteral("等了 2 秒还没恢复出登录用户，仍然试着进那个群通话页"));

    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8());
    const QJsonObject map = document.isObject() ? document.object() : QJsonObject();
    const std::optional<GroupCallPush> invite = groupCallFromSignal(map);
    if (!invite) {
        logEvent(groupCallLogTag, QStringLiteral("通知里的 payload 不是一条群通话邀请，忽略"));
        co_return;
    }
    const QString key = invite->callId.isEmpty() ? invite->conversationId : invite->callId;
    if (handled_.contains(key)) {
        logEvent(groupCallLogTag, QStringLiteral("同一条邀请已经处理过：") + key);
        co_return;
    }
    handled_.insert(key);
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
        logEvent(groupCallLogTag, QStringLiteral("收掉邀请通知失败：") + pushErrorText(e));
    }
    if (parts_.callBusy && parts_.callBusy()) {
        parts_.toast(QStringLiteral("group.callBusy"));
        co_return;
    }
    logEvent(groupCallLogTag, QStringLiteral("推送来的邀请进群通话页：") + invite->conversationId);
    parts_.push(groupCallRoute(invite->conversationId, invite->name));
}

} // namespace tessaro
