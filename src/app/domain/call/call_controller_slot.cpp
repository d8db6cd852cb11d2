// The window's current call controller, one per signed-in user, and the busy
// flag that follows it.

#include "domain/call/call_controller.h"

#include "core/util/log.h"
#include "core/util/spawn.h"

namespace tessaro {

namespace {
constexpr QStringView kCallControllerSlotTag = u"[通话]";
} // namespace

CallControllerSlot::CallControllerSlot(Factory factory, QString ownUserId, QObject* parent)
    : QObject(parent), factory_(std::move(factory))
{
    std::unique_ptr<CallController> first = factory_(ownUserId);
    // The parent is set before release(), so ownership passes from the unique_ptr to the slot's
    // object tree and current_ may stay a plain pointer.
    first->setParent(this);
    current_ = first.release();
}

CallControllerSlot::~CallControllerSlot() = default;

namespace {
QCoro::Task<> disposeAndDrop(QPointer<CallController> controller)
{
    if (!controller)
        co_return;
    // The slot may be destroyed during this await and take its child along, hence the second test.
    co_await controller->dispose();
    if (controller)
        controller->deleteLater();
}
} // namespace

void CallControllerSlot::setUser(const QString& ownUserId)
{
    // Session changes that leave the user id alone must not replace the controller, or they would
    // cut off a running call.
    if (current_ && current_->ownUserId() == ownUserId)
        return;
    QPointer<CallController> previous = current_;
    std::unique_ptr<CallController> next = factory_(ownUserId);
    next->setParent(this);
    // The new controller is in place before currentChanged, so listeners that ask for current()
    // get it. The old one is still alive during the signal and is disposed only afterwards.
    current_ = next.release();
    logEvent(kCallControllerSlotTag, QStringLiteral("用户变了，换一个通话控制器（旧的已") +
                       (previous && previous->state().isActive() ? QStringLiteral("在通话中，")
                                                                 : QString()) +
                       QStringLiteral("收尾）"));
    emit currentChanged(current_);
    spawn(disposeAndDrop(previous), QStringLiteral("call controller dispose"));
}

// ---- busy flag ------------------------------------------------------------------

CallBusyNotifier::CallBusyNotifier(CallControllerSlot& slot, QObject* parent) : QObject(parent)
{
    connect(&slot, &CallControllerSlot::currentChanged, this,
            [this](CallController* controller) { follow(controller); });
    // The slot's first controller is set without a signal, so it is followed by hand.
    follow(slot.current());
}

void CallBusyNotifier::follow(CallController* controller)
{
    // The old connection goes first; otherwise the state changes of the replaced controller would
    // still move the flag.
    QObject::disconnect(connection_);
    followed_ = controller;
    if (!controller) {
        set(false);
        return;
    }
    connection_ = connect(controller, &CallController::stateChanged, this,
                          [this](const CallViewState& state) { set(state.isActive()); });
    set(controller->state().isActive());
}

void CallBusyNotifier::set(bool busy)
{
    // Many state changes leave the call as active as before; only a flip is passed on.
    if (busy_ == busy)
        return;
    busy_ = busy;
    emit busyChanged(busy);
}

} // namespace tessaro
