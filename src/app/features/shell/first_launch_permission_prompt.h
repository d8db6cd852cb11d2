#pragma once

#include <QCoroTask>

namespace tessaro {

class WindowContainer;

inline constexpr char kFirstLaunchPermissionsAskedKey[] = "firstLaunchPermissionsAsked";

// The one-time notification permission prompt after the first start: stops
// when "firstLaunchPermissionsAsked" is set; an unsupported gateway asks the
// presenter (a request only when notifications are off), any other answer
// but granted makes one gateway request; then the flag is stored. Nothing is
// caught: a failure leaves the flag unset, so the next start asks again.
// Needs an initialised credential store (its state error otherwise).
QCoro::Task<> runFirstLaunchPermissionPrompt(WindowContainer& container);

} // namespace tessaro
