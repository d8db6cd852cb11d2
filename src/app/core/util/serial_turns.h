#pragma once

#include <coroutine>
#include <deque>
#include <memory>
#include <utility>

namespace tessaro {

// Lets coroutines run a section one at a time, in the order they asked:
//
//     const SerialTurns::Turn turn = co_await turns.take();
//     ... nothing else that takes a turn runs until `turn` is gone ...
//
// When a turn ends, the next waiter resumes at once. QCoro may copy an
// awaiter, so the awaiter only shares the state.
class SerialTurns {
    struct State {
        bool busy = false;
        std::deque<std::coroutine_handle<>> waiting;
    };

public:
    class Turn {
    public:
        explicit Turn(std::shared_ptr<State> state) : state_(std::move(state)) {}
        Turn(Turn&& other) noexcept : state_(std::move(other.state_)) {}
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        Turn& operator=(Turn&&) = delete;
        ~Turn()
        {
            if (!state_)
                return;
            if (state_->waiting.empty()) {
                state_->busy = false;
                return;
            }
            // The turn passes straight on: busy stays set.
            const std::coroutine_handle<> next = state_->waiting.front();
            state_->waiting.pop_front();
            next.resume();
        }

    private:
        std::shared_ptr<State> state_;
    };

    struct Awaiter {
        std::shared_ptr<State> state;

        bool await_ready() const noexcept { return false; }
        bool await_suspend(std::coroutine_handle<> h)
        {
            if (!state->busy) {
                state->busy = true;
                return false; // taken without waiting
            }
            state->waiting.push_back(h);
            return true;
        }
        Turn await_resume() const { return Turn(state); }
    };

    [[nodiscard]] Awaiter take() const { return {state_}; }
    [[nodiscard]] bool busy() const { return state_->busy; }
    [[nodiscard]] std::size_t waiting() const { return state_->waiting.size(); }

private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace tessaro
