/*
 * Repeats a callback at a fixed period by rescheduling a one-shot entry on the Scheduler.
 */
#include "domain/group_call/sfu_periodic_timer.h"

namespace tessaro {

void SfuPeriodicTimer::start(qint64 periodMs, std::function<void()> tick)
{
    stop();
    periodMs_ = periodMs;
    tick_ = std::move(tick);
    arm();
}

void SfuPeriodicTimer::stop()
{
    if (pending_)
        scheduler_.cancel(pending_);
    pending_ = 0;
    *alive_ = false;
    alive_ = std::make_shared<bool>(true);
}

void SfuPeriodicTimer::arm()
{
    pending_ = scheduler_.schedule(periodMs_, [this, alive = alive_] {
        if (!*alive)
            return;
        pending_ = 0;
        // Armed before the callback runs, so a stop or restart inside it cancels this new entry
        // instead of leaving two.
        arm();
        // A copy: the tick may restart this timer with another function.
        const std::function<void()> tick = tick_;
        tick();
    });
}

} // namespace tessaro
