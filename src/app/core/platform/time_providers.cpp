/*
 * Gives each window container its own system clock and timer-based scheduler, made on first read
 * unless another recipe was set before that.
 */
#include "core/platform/time_providers.h"

namespace tessaro {

const Provider<Clock> clockProvider{
    QStringLiteral("clock"), [](WindowContainer&) { return std::make_unique<SystemClock>(); }};

const Provider<Scheduler> schedulerProvider{QStringLiteral("scheduler"), [](WindowContainer&) {
                                                return std::make_unique<TimerScheduler>();
                                            }};

} // namespace tessaro
