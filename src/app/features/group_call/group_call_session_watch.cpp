/*
 * Relays the host's signal and the current session's signal to one callback, moving the session
 * connection over whenever the host's current session differs.
 */
#include "features/group_call/group_call_session_watch.h"

#include "domain/group_call/group_call_session.h"
#include "domain/group_call/group_call_session_host.h"

namespace tessaro {

GroupCallSessionWatch::GroupCallSessionWatch(GroupCallSessionHost& host,
                                             std::function<void()> changed, QObject* parent)
    : QObject(parent), host_(&host), changed_(std::move(changed))
{
    connect(&host, &GroupCallSessionHost::changed, this, [this] {
        // Runs first, so the callback already finds the new session connected.
        follow();
        if (changed_)
            changed_();
    });
    follow();
}

void GroupCallSessionWatch::follow()
{
    GroupCallSession* current = host_ ? host_->current() : nullptr;
    if (current == session_)
        return;
    // Otherwise the replaced session would still trigger the callback.
    disconnect(sessionConnection_);
    session_ = current;
    if (current)
        sessionConnection_ = connect(current, &GroupCallSession::changed, this, [this] {
            if (changed_)
                changed_();
        });
}

} // namespace tessaro
