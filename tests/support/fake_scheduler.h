#pragma once

#include "core/util/clock.h"
#include "core/util/scheduler.h"

#include <map>
#include <optional>

namespace tessaro::test {

// Two readings: the wall clock (nowMs) and the monotonic one (monotonicMs),
// which starts far from it so that a mix-up of the two shows. Time passing
// moves both; a test sets the wall clock alone as a time server's correction
// or the user does.
class FakeClock final : public Clock {
public:
    static constexpr qint64 kMonotonicStartMs = 86'400'000;

    explicit FakeClock(qint64 nowMs = 1'700'000'000'000, QTimeZone zone = QTimeZone::utc())
        : now_(nowMs), zone_(std::move(zone)) {}

    [[nodiscard]] qint64 nowMs() const override { return now_; }
    [[nodiscard]] QTimeZone timeZone() const override { return zone_; }
    [[nodiscard]] qint64 monotonicMs() const override { return monotonic_; }
    // Time passes to the wall time ms (or runs back to it): both readings
    // move by the same amount.
    void setNowMs(qint64 ms)
    {
        monotonic_ += ms - now_;
        now_ = ms;
    }
    // Time passes for ms: both readings move.
    void passMs(qint64 ms)
    {
        now_ += ms;
        monotonic_ += ms;
    }
    // The wall clock is set to ms; no time passes.
    void setWallMs(qint64 ms) { now_ = ms; }
    void setTimeZone(QTimeZone zone) { zone_ = std::move(zone); }

private:
    qint64 now_;
    qint64 monotonic_ = kMonotonicStartMs;
    QTimeZone zone_;
};

// Time moves only when the test says so: advance() runs every timer that falls
// due, in due-time order (ties in scheduling order), with the clock moved to
// each timer's due time as it runs. Timers count on the clock's monotonic
// reading, so setting the wall clock alone fires none and delays none.
class FakeScheduler final : public Scheduler {
public:
    explicit FakeScheduler(FakeClock& clock) : clock_(clock) {}

    TimerId schedule(qint64 delayMs, std::function<void()> fn) override;
    void cancel(TimerId id) override;

    void advance(qint64 ms);
    // Runs the timers already due (a zero delay) without moving the clock.
    void runDue() { advance(0); }
    // The machine sleeps for ms: the wall clock moves on, and so does every
    // pending timer's due time, since timers count only the time awake.
    // Nothing runs.
    void sleep(qint64 ms);
    [[nodiscard]] std::size_t pending() const { return timers_.size(); }
    // When the earliest pending timer falls due, on the clock's monotonic
    // reading; none without one.
    [[nodiscard]] std::optional<qint64> nextDueMs() const
    {
        if (timers_.empty())
            return std::nullopt;
        return timers_.begin()->first.due;
    }

private:
    struct Key {
        qint64 due;
        TimerId id;
        auto operator<=>(const Key&) const = default;
    };
    FakeClock& clock_;
    TimerId nextId_ = 1;
    std::map<Key, std::function<void()>> timers_;
};

} // namespace tessaro::test
