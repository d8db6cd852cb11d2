/*
 * Carries the payload of a tapped or launching call notification to the deliver method of a
 * subclass. In the main window componentComplete calls startIn; listen then stores the reach,
 * installs the tap callback and starts the launch payload's delivery. Both routes end in deliver,
 * where awaitUser, payloadMap and firstTime are there for the subclass to use.
 */
#include "features/call/call_notification_delivery.h"

#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/store/session_store.h"
#include "core/util/async.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"

#include <QJsonDocument>
#include <QPointer>
#include <QQmlEngine>

namespace tessaro {

void CallNotificationDelivery::Reach::fillFrom(WindowContainer& c)
{
    SessionStore* session = &c.read(sessionStoreProvider);
    // Looks the user up on each call, which lets awaitUser notice a sign-in that happens while it
    // waits.
    userId = [session] {
        const SessionState& s = session->state();
        return s.user ? s.user->id : QString();
    };
    presenter = &c.read(messageNotificationPresenterProvider);
    scheduler = &c.read(schedulerProvider);
    clock = &c.read(clockProvider);
}

CallNotificationDelivery::CallNotificationDelivery(Kind kind, QObject* parent)
    : QObject(parent), kind_(std::move(kind))
{
}

CallNotificationDelivery::~CallNotificationDelivery()
{
    // The presenter is null when listen never ran. Otherwise the callback is cleared so that the
    // presenter keeps none for a destroyed delivery.
    if (reach_.presenter)
        (reach_.presenter->*kind_.setTap)({});
}

void CallNotificationDelivery::componentComplete()
{
    WindowContext* context = WindowContext::of(qmlEngine(this));
    if (!context || !context->isMain())
        return;
    try {
        startIn(context->container());
    } catch (const std::exception& e) {
        logEvent(kind_.tag, kind_.unavailableLine + QString::fromUtf8(e.what()));
    }
}

void CallNotificationDelivery::listen(Reach reach)
{
    // Must come first: the tap callback's delivery and the launch task both work through reach_.
    reach_ = std::move(reach);
    QPointer<CallNotificationDelivery> self(this);
    (reach_.presenter->*kind_.setTap)([self, name = kind_.name](const QString& payload) {
        if (self)
            spawn(self->deliver(payload), name + QStringLiteral(" tap"));
    });
    spawn(deliverLaunchPayload(), kind_.name + QStringLiteral(" launch"));
}

QCoro::Task<> CallNotificationDelivery::deliverLaunchPayload()
{
    const OwnerGuard guard(this);
    std::optional<QString> payload;
    try {
        // OwnerGone needs its own handler ahead of the general one, which reads kind_ and would
        // touch a destroyed object.
        payload = co_await guard((reach_.presenter->*kind_.takeLaunch)());
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logEvent(kind_.tag, kind_.launchFailedLine + QString::fromUtf8(e.what()));
        co_return;
    }
    if (payload && !payload->isEmpty())
        co_await deliver(*payload);
}

QCoro::Task<> CallNotificationDelivery::awaitUser()
{
    const OwnerGuard guard(this);
    // Checks before it sleeps, so a signed-in user costs no delay; one who appears during the
    // third sleep is seen after about 300 ms.
    for (int check = 0; check < kUserChecks && userId().isEmpty(); ++check) {
        co_await sleep(*reach_.scheduler, kUserCheckMs);
        // Has to follow the sleep directly, since the loop condition reads members of an object
        // that may have gone meanwhile.
        guard.check();
    }
    if (userId().isEmpty())
        logEvent(kind_.tag, kind_.noUserLine);
}

QJsonObject CallNotificationDelivery::payloadMap(const QString& payload)
{
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8());
    return document.isObject() ? document.object() : QJsonObject();
}

bool CallNotificationDelivery::firstTime(const QString& key)
{
    if (handled_.contains(key))
        return false;
    // Recorded before the caller acts, so a repeat is refused even while the first delivery is
    // still running.
    handled_.insert(key);
    return true;
}

} // namespace tessaro
