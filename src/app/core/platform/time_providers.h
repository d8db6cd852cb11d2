#pragma once

#include "core/platform/provider.h"
#include "core/util/clock.h"
#include "core/util/scheduler.h"

namespace tessaro {

// The window's source of "now" and of every wait and time-out (the system
// clock and single-shot timers; tests put fakes in their place).
extern const Provider<Clock> clockProvider;
extern const Provider<Scheduler> schedulerProvider;

} // namespace tessaro
