#pragma once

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
class Completion {
public:
    [[nodiscard]] static std::shared_ptr<Completion> make()
    {
        return std::make_shared<Completion>();
    }

    [[nodiscard]] bool done() const { return done_; }

    void succeed() { settle(nullptr); }
    void fail(std::exception_ptr error) { settle(std::move(error)); }

    // QCoro may copy an awaiter, so it only holds a handle to the shared state.
    struct Awaiter {
        std::shared_ptr<Completion> state;
        bool await_ready() const noexcept { return state->done_; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters_.push_back(h); }
        void await_resume() const
        {
            if (state->error_)
                std::rethrow_exception(state->error_);
        }
    };

private:
    void settle(std::exception_ptr error)
    {
        if (done_)
            return;
        done_ = true;
        error_ = std::move(error);
        // A resumed waiter may start new work on the owner of this object;
        // resume from a list of our own so that cannot disturb the loop.
        auto waiters = std::exchange(waiters_, {});
        for (auto h : waiters)
            h.resume();
    }

    bool done_ = false;
    std::exception_ptr error_;
    std::vector<std::coroutine_handle<>> waiters_;
};

// A task that finishes when the completion is settled and rethrows its error.
inline QCoro::Task<> awaitCompletion(std::shared_ptr<Completion> completion)
{
    Completion::Awaiter awaiter{std::move(completion)};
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
