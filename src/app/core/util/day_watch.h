#pragma once

#include "core/util/clock.h"
#include "core/util/scheduler.h"

#include <functional>

namespace tessaro {

// A clock stopped at one moment: what a text computed then said.
class StoppedClock final : public Clock {
public:
    StoppedClock(qint64 nowMs, QTimeZone zone) : nowMs_(nowMs), zone_(std::move(zone)) {}
    [[nodiscard]] qint64 nowMs() const override { return nowMs_; }
    [[nodiscard]] QTimeZone timeZone() const override { return zone_; }

private:
    qint64 nowMs_;
    QTimeZone zone_;
};

// Calls back when the local calendar day changes, with the moment of the
// previous look at the clock (still on the old day). Timers count the time the
// machine was awake, so one set for midnight wakes late by as long as the
// machine slept: the clock is read again every minute instead, and check()
// looks at once (a window coming back calls it). A look on the same day tells
// nothing.
class DayWatch {
public:
    using Changed = std::function<void(qint64 previousLookMs)>;

    DayWatch(const Clock& clock, Scheduler& scheduler, Changed changed);
    ~DayWatch();
    DayWatch(const DayWatch&) = delete;
    DayWatch& operator=(const DayWatch&) = delete;

    void check();

    // The longest a wake-up waits before the day is looked at again.
    static constexpr qint64 kLookEveryMs = 60'000;

private:
    void arm();

    const Clock& clock_;
    Scheduler& scheduler_;
    Changed changed_;
    qint64 lastLookMs_ = 0;
    Scheduler::TimerId timer_ = 0;
};

} // namespace tessaro
