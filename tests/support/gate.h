#pragma once

#include <coroutine>
#include <utility>

namespace tessaro::test {

// Something a coroutine awaits until the test releases it. QCoro may copy an
// awaiter, so the awaiter only points at the gate.
struct Gate {
    std::coroutine_handle<> waiter;
    bool open = false;

    struct Awaiter {
        Gate* gate;
        bool await_ready() const noexcept { return gate->open; }
        void await_suspend(std::coroutine_handle<> h) { gate->waiter = h; }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return {this}; }

    void release()
    {
        open = true;
        if (auto h = std::exchange(waiter, nullptr))
            h.resume();
    }
};

} // namespace tessaro::test
