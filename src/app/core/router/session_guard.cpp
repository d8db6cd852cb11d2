/*
 * Holds the two session flags and announces a change of either.
 */
#include "core/router/session_guard.h"

#include "core/platform/window_container.h"

namespace tessaro {

void SessionGuard::update(bool loggedIn, bool ready)
{
    if (loggedIn == loggedIn_ && ready == ready_)
        return;
    // Both flags are set before the signal, so a slot reads the new pair and never a mix.
    loggedIn_ = loggedIn;
    ready_ = ready;
    emit changed();
}

const Provider<SessionGuard> sessionGuardProvider{
    QStringLiteral("sessionGuard"), [](WindowContainer&) { return std::make_unique<SessionGuard>(); }};

} // namespace tessaro
