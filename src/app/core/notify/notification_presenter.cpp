/*
 * Gives a container a presenter whose cancelAll finishes at once, so callers can await it without
 * checking the platform.
 */
#include "core/notify/notification_presenter.h"

#include "core/platform/window_container.h"

namespace tessaro {

QCoro::Task<> NoopNotificationPresenter::cancelAll()
{
    co_return;
}

const Provider<NotificationPresenter> notificationPresenterProvider{
    QStringLiteral("notificationPresenter"),
    [](WindowContainer&) { return std::make_unique<NoopNotificationPresenter>(); }};

} // namespace tessaro
