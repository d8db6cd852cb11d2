/*
 * Starts notification handling for a main window and turns a notification's conversation into
 * navigation. Completion or the container constructor leads to start(), which spawns initialize();
 * a conversation id coming back from there goes through openConversation(), which QML can also
 * call directly.
 */
#include "features/shell/notification_host_model.h"

#include "core/notify/message_notification_presenter.h"
#include "core/platform/app_foreground.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/router/route_location.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

#include <QQmlEngine>

namespace tessaro {

NotificationHostModel::NotificationHostModel(QObject* parent) : QObject(parent) {}

NotificationHostModel::NotificationHostModel(WindowContainer& container, QObject* parent)
    : QObject(parent)
{
    start(container);
}

void NotificationHostModel::componentComplete()
{
    // Keeps the presenter from being initialised a second time when the constructor was given a
    // container.
    if (container_)
        return;
    WindowContext* context = WindowContext::of(qmlEngine(this));
    // Child windows have no notification host behaviour.
    if (context && context->isMain())
        start(context->container());
}

void NotificationHostModel::start(WindowContainer& c)
{
    // Must be set before the spawn, because initialize() reads it straight away.
    container_ = &c;
    // The flag follows the application's state from its making on.
    c.read(appForegroundProvider);
    spawn(initialize(), QStringLiteral("[通知] 初始化"));
}

QCoro::Task<> NotificationHostModel::initialize()
{
    // QML may destroy this model during the wait, and the steps after it use its members.
    OwnerGuard guard(this);
    const std::optional<QString> launched =
        co_await guard(container_->read(messageNotificationPresenterProvider).initialize());
    if (!launched || launched->isEmpty())
        co_return;
    logEvent(logtag::notice, QStringLiteral("冷启动带回来的会话：") + *launched);
    openConversation(*launched);
}

void NotificationHostModel::openConversation(const QString& conversationId)
{
    if (!container_ || conversationId.isEmpty())
        return;
    logEvent(logtag::notice, QStringLiteral("点通知进会话：") + conversationId);
    // Spawned and not awaited, so the chat opens without waiting for the withdrawal.
    spawn(container_->read(messageNotificationPresenterProvider).cancelConversation(conversationId),
          QStringLiteral("[通知] 撤回会话通知"));
    container_->read(appRouterProvider)
        .push(routeLocationOf(QStringLiteral("/message/chat"), {{QStringLiteral("id"), conversationId}}));
}

} // namespace tessaro
