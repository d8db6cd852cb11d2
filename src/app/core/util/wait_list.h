#pragma once

#include "core/util/owner_guard.h"

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace tessaro {

// Coroutines parked until an answer arrives. They are woken all at once;
// when the owner goes first they are told so and their await throws
// OwnerGone, before they can touch the owner.
//
//     while (!ready_) co_await waiters_.wait();
//     ...
//     ready_ = true; waiters_.wakeAll();          // the answer came
//     ~Owner() { waiters_.abandonAll(); }         // nobody will answer
class WaitList {
    struct Waiter {
        std::coroutine_handle<> handle;
        bool abandoned = false;
    };

public:
    // A small handle: QCoro may copy an awaiter.
    class Awaiter {
    public:
        explicit Awaiter(std::shared_ptr<Waiter> waiter) : waiter_(std::move(waiter)) {}
        [[nodiscard]] bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { waiter_->handle = handle; }
        void await_resume() const
        {
            if (waiter_->abandoned)
                throw OwnerGone{};
        }

    private:
        std::shared_ptr<Waiter> waiter_;
    };

    WaitList() = default;
    WaitList(const WaitList&) = delete;
    WaitList& operator=(const WaitList&) = delete;
    ~WaitList() { abandonAll(); }

    [[nodiscard]] Awaiter wait()
    {
        auto waiter = std::make_shared<Waiter>();
        waiters_.push_back(waiter);
        return Awaiter(std::move(waiter));
    }

    void wakeAll() { wake(false); }
    void abandonAll() { wake(true); }

private:
    void wake(bool abandoned)
    {
        // Taken first: a woken coroutine may park again.
        const std::vector<std::shared_ptr<Waiter>> waiting = std::exchange(waiters_, {});
        for (const auto& waiter : waiting) {
            waiter->abandoned = abandoned;
            if (waiter->handle)
                waiter->handle.resume();
        }
    }

    std::vector<std::shared_ptr<Waiter>> waiters_;
};

} // namespace tessaro
