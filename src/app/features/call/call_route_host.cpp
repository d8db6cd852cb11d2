/*
 * Pushes and pops the call page as the current controller's state changes. componentComplete wires
 * the main window's slot and router through attach; the slot's currentChanged leads to follow, and
 * the controller's stateChanged to sync. routePushed_ ties these together: it records that a page
 * was pushed for the call and not yet given up.
 */
#include "features/call/call_route_host.h"

#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/util/log.h"
#include "domain/call/call_controller.h"
#include "features/call/call_window_host.h"

#include <QQmlEngine>

namespace tessaro {

CallRouteHost::CallRouteHost(QObject* parent) : QObject(parent) {}

CallRouteHost::~CallRouteHost() = default;

void CallRouteHost::componentComplete()
{
    WindowContext* context = WindowContext::of(qmlEngine(this));
    if (!context || !context->isMain())
        return;
    try {
        WindowContainer& c = context->container();
        // A call the call window shows gets no page here.
        const QPointer<CallWindowHost> windows = &c.read(callWindowHostProvider);
        // The QPointer makes the answer false once the window host is gone, so the page is pushed
        // here again.
        windowServes = [windows](const CallViewState& state) {
            return windows && windows->serves(state);
        };
        attach(c.read(callControllerProvider), c.read(appRouterProvider));
    } catch (const std::exception& e) {
        logEvent(u"[通话]", QStringLiteral("通话宿主接不上通话控制器：") + QString::fromUtf8(e.what()));
    }
}

void CallRouteHost::attach(CallControllerSlot& slot, AppRouter& router)
{
    router_ = &router;
    if (slot_)
        disconnect(slot_, nullptr, this, nullptr);
    slot_ = &slot;
    connect(&slot, &CallControllerSlot::currentChanged, this,
            [this](CallController* controller) { follow(controller); });
    follow(slot.current());
}

void CallRouteHost::follow(CallController* controller)
{
    // Without this return, a repeated signal for the same controller would pop the page of a
    // running call.
    if (controller == controller_)
        return;
    QObject::disconnect(stateConnection_);
    controller_ = controller;
    // A page of the previous controller's call goes at once.
    popPage();
    if (controller)
        stateConnection_ = connect(controller, &CallController::stateChanged, this,
                                   [this](const CallViewState& state) { sync(state); });
}

void CallRouteHost::sync(const CallViewState& state)
{
    if (!router_)
        return;
    const bool live = state.isActive();
    if (live && windowServes && windowServes(state))
        return;
    if (live && !routePushed_) {
        // Stays set for as long as the call is live, so a user who leaves the page is not sent
        // back by the next state change. Set before push, so a state change during it cannot push
        // twice.
        routePushed_ = true;
        router_->push(callPath.toString());
    } else if (!live) {
        popPage();
    }
}

void CallRouteHost::popPage()
{
    if (!routePushed_ || !router_)
        return;
    // Cleared even when the page is covered and stays, so the next live call pushes its own page.
    routePushed_ = false;
    // Only the call page itself: a page the user opened over it stays.
    if (router_->currentPath() == callPath && router_->canPop())
        router_->pop();
}

} // namespace tessaro
