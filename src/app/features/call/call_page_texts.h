#pragma once

#include "domain/call/call_view_state.h"

#include <QString>

namespace tessaro {

// What the call pages (the desktop page and the phone/page layouts) say of
// the same call in the same way.

// Connecting or connected: the call runs, so no waiting or invitation line.
[[nodiscard]] bool callInProgress(const CallViewState& state);
// The peer's name, else their id.
[[nodiscard]] QString callPeerLabel(const CallViewState& state);
// The translation key of the line under the name ("{name}" in it); while
// the call runs, only a quiet peer has one; a call that ended without its
// user's choice says why.
[[nodiscard]] QString callStatusKey(const CallViewState& state);
// The running call's length, empty before it starts.
[[nodiscard]] QString callDurationLabel(const CallViewState& state);

} // namespace tessaro
