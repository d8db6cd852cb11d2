#pragma once

#include "core/store/session_state.h"

namespace tessaro {

class WindowContainer;

// What a change of the session asks of the main window's services.
struct SessionReaction {
    // The chat sync's sign-out step, the group-call presence reset and the
    // end of a running group call, in that order.
    bool signOutSteps = false;
    // A chat catch-up, after the sign-out steps.
    bool catchUp = false;
    bool operator==(const SessionReaction&) const = default;
};

// previous is null on the first call, which runs at once with the restored
// session. Something happens only when the signed-in state changes (a first
// call always counts as a change) or another user signs in; a sign-in after a
// sign-out counts as another user, so its sign-out steps run first.
[[nodiscard]] SessionReaction sessionReaction(const SessionState* previous,
                                              const SessionState& next);

// Carries the reaction out on the services of the main window's container.
// Nothing here is awaited; a failure of the work it starts is logged.
void runSessionReaction(WindowContainer& container, const SessionReaction& reaction);

} // namespace tessaro
