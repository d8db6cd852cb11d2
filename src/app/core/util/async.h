#pragma once

#include "core/util/owner_guard.h"
#include "core/util/resume_later.h"
#include "core/util/scheduler.h"

#include <QCoroTask>
#include <QString>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace tessaro {

class TimeoutError : public std::runtime_error {
public:
    explicit TimeoutError(qint64 ms)
        : std::runtime_error("timed out after " + std::to_string(ms) + " ms"), ms_(ms) {}
    [[nodiscard]] qint64 ms() const { return ms_; }

private:
    qint64 ms_;
};

namespace detail {

// The wake-up a sleep hands to its scheduler. A scheduler that goes with
// the timer still pending drops it unrun: the sleeper is then resumed on a
// later turn and ends with OwnerGone, rather than staying suspended forever.
struct SleepWake {
    std::coroutine_handle<> sleeper;
    std::shared_ptr<bool> dropped;
    bool ran = false;

    SleepWake(std::coroutine_handle<> h, std::shared_ptr<bool> flag)
        : sleeper(h), dropped(std::move(flag)) {}
    SleepWake(const SleepWake&) = delete;
    SleepWake& operator=(const SleepWake&) = delete;
    ~SleepWake()
    {
        if (ran)
            return;
        *dropped = true;
        resumeLater({sleeper});
    }
    void run()
    {
        ran = true;
        sleeper.resume();
    }
};

struct SleepAwaiter {
    Scheduler& scheduler;
    qint64 ms;
    std::shared_ptr<bool> dropped = std::make_shared<bool>(false);

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        scheduler.schedule(ms, [wake = std::make_shared<SleepWake>(h, dropped)] { wake->run(); });
    }
    void await_resume() const
    {
        if (*dropped)
            throw OwnerGone{};
    }
};

template<typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// First of (task result, timer) wins; the loser's outcome is dropped.
template<typename T>
struct RaceState {
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    bool done = false;
    std::coroutine_handle<> waiter;
    Scheduler::TimerId timer = 0;

    void finish()
    {
        done = true;
        if (auto h = std::exchange(waiter, nullptr))
            h.resume();
    }
};

// The time-out a race hands to its scheduler. Dropped unrun while the race
// is open (the scheduler went first), it ends the race with OwnerGone on a
// later turn: nothing else may ever end it.
template<typename T>
struct TimeoutWake {
    std::shared_ptr<RaceState<T>> state;
    qint64 ms;
    bool ran = false;

    TimeoutWake(std::shared_ptr<RaceState<T>> s, qint64 limit) : state(std::move(s)), ms(limit) {}
    TimeoutWake(const TimeoutWake&) = delete;
    TimeoutWake& operator=(const TimeoutWake&) = delete;
    ~TimeoutWake()
    {
        if (ran || state->done)
            return;
        state->done = true;
        state->error = std::make_exception_ptr(OwnerGone{});
        if (auto h = std::exchange(state->waiter, nullptr))
            resumeLater({h});
    }
    void run()
    {
        ran = true;
        if (state->done)
            return;
        state->error = std::make_exception_ptr(TimeoutError(ms));
        state->finish();
    }
};

template<typename T>
QCoro::Task<> pumpInto(std::shared_ptr<RaceState<T>> state, Scheduler& scheduler,
                       QCoro::Task<T> task)
{
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            value.emplace();
        } else {
            value.emplace(co_await std::move(task));
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (state->done)
        co_return;
    state->value = std::move(value);
    state->error = error;
    // Settled before the cancel, so the dropped time-out leaves it alone.
    state->done = true;
    scheduler.cancel(state->timer);
    state->finish();
}

template<typename T>
struct RaceAwaiter {
    std::shared_ptr<RaceState<T>> state;

    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
    T await_resume()
    {
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*state->value);
    }
};

} // namespace detail

// Suspends the calling coroutine for ms milliseconds of the scheduler's time.
[[nodiscard]] inline detail::SleepAwaiter sleep(Scheduler& scheduler, qint64 ms)
{
    return {scheduler, ms, std::make_shared<bool>(false)};
}

// Awaits task, or throws TimeoutError when it has not finished within ms. The
// task keeps running after a time-out; its late result is dropped.
template<typename T>
QCoro::Task<T> withTimeout(Scheduler& scheduler, QCoro::Task<T> task, qint64 ms)
{
    auto state = std::make_shared<detail::RaceState<T>>();
    state->timer = scheduler.schedule(
        ms, [wake = std::make_shared<detail::TimeoutWake<T>>(state, ms)] { wake->run(); });
    detail::pumpInto<T>(state, scheduler, std::move(task));
    // A named awaiter: GCC 12 destroys a temporary awaiter in this position twice.
    detail::RaceAwaiter<T> awaiter{std::move(state)};
    co_return co_await awaiter;
}

} // namespace tessaro
