#pragma once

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

struct SleepAwaiter {
    Scheduler& scheduler;
    qint64 ms;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) { scheduler.schedule(ms, [h] { h.resume(); }); }
    void await_resume() const noexcept {}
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
    scheduler.cancel(state->timer);
    state->value = std::move(value);
    state->error = error;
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
    return {scheduler, ms};
}

// Awaits task, or throws TimeoutError when it has not finished within ms. The
// task keeps running after a time-out; its late result is dropped.
template<typename T>
QCoro::Task<T> withTimeout(Scheduler& scheduler, QCoro::Task<T> task, qint64 ms)
{
    auto state = std::make_shared<detail::RaceState<T>>();
    state->timer = scheduler.schedule(ms, [state, ms] {
        if (state->done)
            return;
        state->error = std::make_exception_ptr(TimeoutError(ms));
        state->finish();
    });
    detail::pumpInto<T>(state, scheduler, std::move(task));
    // A named awaiter: GCC 12 destroys a temporary awaiter in this position twice.
    detail::RaceAwaiter<T> awaiter{std::move(state)};
    co_return co_await awaiter;
}

} // namespace tessaro
