#include "group_call_farewell.h"

#include "core/util/spawn.h"
#include "domain/call/call_controller.h"
#include "domain/call/call_window_transport.h"
#include "domain/group_call/group_call_session_host.h"
#include "domain/group_call/sfu_trace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace tessaro {

GroupCallFarewell::GroupCallFarewell(GroupCallSessionHost& host, QWindow& window, QObject* parent)
    : QObject(parent), host_(&host), window_(&window)
{
    // On the application: it sees the quit, and the window's close before the
    // window's own filters do.
    QCoreApplication::instance()->installEventFilter(this);
}

GroupCallFarewell::~GroupCallFarewell()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void GroupCallFarewell::alsoEnd(CallControllerSlot& calls, CallWindowTransport* callWindow)
{
    calls_ = &calls;
    callWindow_ = callWindow;
}

bool GroupCallFarewell::callRuns() const
{
    if (host_ && host_->current())
        return true;
    const CallController* call = calls_ ? calls_->current() : nullptr;
    return call && call->needsGoodbye();
}

bool GroupCallFarewell::eventFilter(QObject* watched, QEvent* event)
{
    const bool quit = event->type() == QEvent::Quit && watched == QCoreApplication::instance();
    const bool close = event->type() == QEvent::Close && watched == window_.data();
    if (!quit && !close)
        return QObject::eventFilter(watched, event);
    quit_ = quit_ || quit;
    if (!leaving_) {
        if (!callRuns())
            return QObject::eventFilter(watched, event);
        leaving_ = true;
        spawn(leaveThenGoOn(), groupCallLogTag.toString());
    }
    // Held until the goodbye ended; then it comes again.
    event->ignore();
    return true;
}

QCoro::Task<> GroupCallFarewell::leaveThenGoOn()
{
    const QPointer<GroupCallFarewell> self(this);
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
    if (!self)
        co_return;
    leaving_ = false;
    if (quit_)
        QCoreApplication::quit();
    else if (window_)
        window_->close();
}

} // namespace tessaro
