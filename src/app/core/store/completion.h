#pragma once

#include "core/util/owner_guard.h"
#include "core/util/resume_later.h"

#include <QCoroTask>

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace tessaro {

// A one-shot outcome (success or an error) that any number of coroutines can
// await, before or after it is settled. Used for "this write has reached the
// disk" and "the store is open".
//
// Those who hold the shared pointer are the ones who may settle it; a waiter
// holds only the outcome. When the last holder lets go unsettled (its owner
// was destroyed, the job that would settle it went away), or an owner calls
// abandon(), nobody will ever settle it: its waiters are resumed on a later
// turn of the event loop, after the owner's destructor has returned, and
// their await throws OwnerGone, so each chain of coroutines unwinds and frees
// its frames instead of staying suspended for the rest of the run.
class Completion {
    struct State {
        bool done = false;
        bool abandoned = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    [[nodiscard]] static std::shared_ptr<Completion> make()
    {
        return std::make_shared<Completion>();
    }

    Completion() = default;
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;
    ~Completion() { abandon(); }

    // Settled or abandoned.
    [[nodiscard]] bool done() const { return state_->done; }

    void succeed() { settle(nullptr); }
    void fail(std::exception_ptr error) { settle(std::move(error)); }

    void abandon()
    {
        if (state_->done)
            return;
        state_->done = true;
        state_->abandoned = true;
        resumeLater(std::exchange(state_->waiters, {}));
    }

    // QCoro may copy an awaiter, so it only holds a handle to the shared state.
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const
        {
            if (state->abandoned)
                throw OwnerGone{};
            if (state->error)
                std::rethrow_exception(state->error);
        }
    };

    [[nodiscard]] Awaiter wait() const { return {state_}; }

private:
    void settle(std::exception_ptr error)
    {
        if (state_->done)
            return;
        state_->done = true;
        state_->error = std::move(error);
        // A resumed waiter may start new work on the owner of this object, or
        // let go of this object: resume from a list of our own.
        const auto waiters = std::exchange(state_->waiters, {});
        for (auto h : waiters)
            h.resume();
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A task that finishes when the completion is settled and rethrows its error.
inline QCoro::Task<> awaitCompletion(std::shared_ptr<Completion> completion)
{
    // Keep the outcome only: a waiter holding the completion itself would
    // keep it from being abandoned when its holders go.
    Completion::Awaiter awaiter = completion->wait();
    completion.reset();
    co_await awaiter;
}

// Awaits every task in turn; the first failure is rethrown once all are done,
// so one failed write never hides that the others were waited for.
inline QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> tasks)
{
    std::exception_ptr first;
    for (auto& task : tasks) {
        try {
            co_await std::move(task);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

} // namespace tessaro
