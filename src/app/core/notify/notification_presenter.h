#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>

namespace tessaro {

// Shows and withdraws the system's notifications for this window.
class NotificationPresenter {
public:
    virtual ~NotificationPresenter() = default;
    // Withdraws every notification shown so far (the account changed).
    virtual QCoro::Task<> cancelAll() = 0;
};

// The desktop build shows no system notifications, so there is nothing to
// withdraw.
class NoopNotificationPresenter final : public NotificationPresenter {
public:
    QCoro::Task<> cancelAll() override;
};

extern const Provider<NotificationPresenter> notificationPresenterProvider;

} // namespace tessaro
