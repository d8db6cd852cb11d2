#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace tessaro {

// Something any number of coroutines await until it is finished, with or
// without an error. QCoro may copy an awaiter, so the awaiter only shares
// the state. finish() hands back the waiters: the owner resumes them when it
// is safe (often on a later turn of the event loop, away from the signal
// that finished it).
class AudioWait {
public:
    struct State {
        bool done = false;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const
        {
            if (state->error)
                std::rethrow_exception(state->error);
        }
    };

    AudioWait() : state_(std::make_shared<State>()) {}

    [[nodiscard]] Awaiter wait() const { return {state_}; }
    [[nodiscard]] bool done() const { return state_->done; }

    // Marks it finished (once; later calls return nothing) and returns the
    // coroutines to resume.
    [[nodiscard]] std::vector<std::coroutine_handle<>> finish(std::exception_ptr error = nullptr)
    {
        if (state_->done)
            return {};
        state_->done = true;
        state_->error = std::move(error);
        return std::exchange(state_->waiters, {});
    }

    static void resumeAll(const std::vector<std::coroutine_handle<>>& waiters)
    {
        for (auto h : waiters)
            h.resume();
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace tessaro
