/*
 * Suspends a coroutine until gathering completes, the time-out passes or the barrier is destroyed,
 * whichever comes first. wait() parks a shared Waiter in pending_; complete(), the timer callback
 * and the destructor all end it through finish(), where the first result stands.
 */
#include "core/webrtc/ice_gather_barrier.h"

#include "core/util/scheduler.h"

#include <coroutine>
#include <optional>
#include <utility>

namespace tessaro {

struct IceGatherBarrier::Waiter {
    std::optional<bool> result;
    std::coroutine_handle<> handle;

    void finish(bool value)
    {
        if (result)
            return;
        result = value;
        // The result is stored before the resume because await_resume reads it. The handle is
        // cleared first, as the resumed coroutine may run to its end inside this call.
        if (auto h = std::exchange(handle, nullptr))
            h.resume();
    }
};

namespace {

struct GatherAwaiter {
    std::shared_ptr<IceGatherBarrier::Waiter> waiter;
    bool await_ready() const noexcept { return waiter->result.has_value(); }
    void await_suspend(std::coroutine_handle<> h) { waiter->handle = h; }
    bool await_resume() const { return *waiter->result; }
};

} // namespace

IceGatherBarrier::IceGatherBarrier(Scheduler& scheduler, std::function<bool()> isComplete)
    : scheduler_(scheduler), isComplete_(std::move(isComplete))
{}

IceGatherBarrier::~IceGatherBarrier()
{
    // A waiter still pending ends with false rather than never.
    alive_.reset();
    if (auto waiter = std::exchange(pending_, nullptr))
        waiter->finish(false);
}

QCoro::Task<bool> IceGatherBarrier::wait()
{
    if (isComplete_())
        co_return true;
    auto waiter = std::make_shared<Waiter>();
    pending_ = waiter;
    if (isComplete_()) {
        pending_.reset();
        co_return true;
    }
    const Scheduler::TimerId timer =
        scheduler_.schedule(kTimeoutMs, [waiter] { waiter->finish(false); });
    // This copy lives in the coroutine frame, so it can still be asked after the barrier and its
    // members are gone.
    const std::weak_ptr<const bool> alive = alive_;
    const bool completed = co_await GatherAwaiter{waiter};
    // Ended by the barrier's end: nothing of it is left to touch.
    if (alive.expired())
        co_return completed;
    scheduler_.cancel(timer);
    if (pending_ == waiter)
        pending_.reset();
    co_return completed;
}

void IceGatherBarrier::complete()
{
    if (pending_)
        pending_->finish(true);
}

} // namespace tessaro
