#include "call_farewell.h"

#include "core/util/spawn.h"
#include "domain/call/call_controller.h"
#include "domain/call/call_window_transport.h"
#include "domain/group_call/group_call_session.h"
#include "domain/group_call/group_call_session_host.h"
#include "domain/group_call/sfu_trace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <utility>

namespace tessaro {

CallFarewell::CallFarewell(GroupCallSessionHost& host, QWindow& window, QObject* parent)
    : QObject(parent), host_(&host), window_(&window)
{
    // On the application: it sees the quit, and the window's close before the
    // window's own filters do.
    QCoreApplication::instance()->installEventFilter(this);
}

CallFarewell::~CallFarewell()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void CallFarewell::alsoEnd(CallControllerSlot& calls, CallWindowTransport* callWindow)
{
    calls_ = &calls;
    callWindow_ = callWindow;
}

bool CallFarewell::callRuns() const
{
    if (host_ && host_->current() && (!said_ || host_->current() != leftGroupCall_))
        return true;
    const CallController* call = calls_ ? calls_->current() : nullptr;
    if (!call)
        return false;
    // After the goodbye the call it ended is over, whatever its post waits
    // for; a call under way now began since.
    return said_ ? !call->isDisposed() && call->session().isActive() : call->needsGoodbye();
}

bool CallFarewell::eventFilter(QObject* watched, QEvent* event)
{
    const bool quit = event->type() == QEvent::Quit && watched == QCoreApplication::instance();
    const bool close = event->type() == QEvent::Close && watched == window_.data();
    if (!quit && !close)
        return QObject::eventFilter(watched, event);
    if (leaving_) {
        quit_ = quit_ || quit;
    } else {
        if (!callRuns())
            return QObject::eventFilter(watched, event);
        leaving_ = true;
        quit_ = quit;
        leftGroupCall_ = host_ ? host_->current() : nullptr;
        spawn(leaveThenGoOn(), groupCallLogTag.toString());
    }
    // Held until the goodbye ended; then it comes again.
    event->ignore();
    return true;
}

QCoro::Task<> CallFarewell::leaveThenGoOn()
{
    const QPointer<CallFarewell> self(this);
    try {
        if (host_)
            co_await host_->endWithin(GroupCallSessionHost::farewellBoundMs);
        if (self && calls_ && calls_->current()) {
            const bool windowServed = calls_->current()->needsGoodbye() && callWindow_;
            co_await calls_->current()->endWithin(CallController::goodbyeBoundMs);
            // The call window holds the call's media: it closes them and
            // itself on "bye", before its main window is gone.
            if (self && windowServed)
                co_await callWindow_->closeWindow();
        }
    } catch (...) {
        // Whatever became of the goodbye, the close goes on.
    }
    if (self)
        self->goOn();
}

void CallFarewell::goOn()
{
    leaving_ = false;
    said_ = true;
    if (std::exchange(quit_, false)) {
        // Posted, as Qt's own quit after the last window is: the windows'
        // closes that the quit brings pass here as well.
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    } else if (window_) {
        window_->close();
    }
}

} // namespace tessaro
