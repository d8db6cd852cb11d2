/*
 * Answers the notification interface without reaching the system. Showing and cancelling complete
 * at once and drop their arguments, and both permission questions answer yes, so callers can await
 * the same calls whichever presenter they hold. The two launch payloads are the only state these
 * methods read or change.
 */
#include "core/notify/message_notification_presenter.h"

#include "core/platform/window_container.h"

#include <utility>

namespace tessaro {

LocalMessageNotificationPresenter::LocalMessageNotificationPresenter(Translate translate)
    : translate_(std::move(translate))
{}

// Nothing to prepare, so initialize ends at once and the takes below have no
// pending initialisation to wait for.
QCoro::Task<std::optional<QString>> LocalMessageNotificationPresenter::initialize()
{
    co_return std::nullopt;
}

QCoro::Task<bool> LocalMessageNotificationPresenter::enabled()
{
    co_return true;
}

QCoro::Task<bool> LocalMessageNotificationPresenter::requestPermission()
{
    // No prompt appears; the answer matches enabled(), so asking first or requesting directly
    // leads a caller the same way.
    co_return true;
}

QCoro::Task<std::optional<QString>> LocalMessageNotificationPresenter::takeLaunchIncomingCall()
{
    // The exchange empties the field as it reads it, so a payload is handed out once and a second
    // call gets nullopt.
    co_return std::exchange(launchIncomingCall_, std::nullopt);
}

QCoro::Task<std::optional<QString>> LocalMessageNotificationPresenter::takeLaunchGroupCall()
{
    co_return std::exchange(launchGroupCall_, std::nullopt);
}

QCoro::Task<> LocalMessageNotificationPresenter::show(MessageNotification)
{
    co_return;
}

QCoro::Task<> LocalMessageNotificationPresenter::cancelConversation(QString)
{
    co_return;
}

QCoro::Task<> LocalMessageNotificationPresenter::cancelAll()
{
    co_return;
}

QCoro::Task<> LocalMessageNotificationPresenter::showIncomingCall(IncomingCallNotification)
{
    co_return;
}

QCoro::Task<> LocalMessageNotificationPresenter::cancelIncomingCall()
{
    co_return;
}

QCoro::Task<> LocalMessageNotificationPresenter::showGroupCallRing(IncomingCallNotification)
{
    co_return;
}

QCoro::Task<> LocalMessageNotificationPresenter::cancelGroupCallRing()
{
    co_return;
}

// Typed on the interface, so readers don't depend on the concrete class; the container is unused
// and translate_ keeps its default value.
const Provider<MessageNotificationPresenter> messageNotificationPresenterProvider{
    QStringLiteral("messageNotificationPresenter"),
    [](WindowContainer&) { return std::make_unique<LocalMessageNotificationPresenter>(); }};

} // namespace tessaro
