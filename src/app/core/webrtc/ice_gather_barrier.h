#pragma once

#include <QCoroTask>

#include <functional>
#include <memory>

namespace tessaro {

class Scheduler;

// The wait for ICE gathering before a local description is sent whole
// (non-trickle: the description then carries the candidates). It ends true
// when gathering completed, false when the time-out passed first; the caller
// sends the description it holds either way. One waiter at a time: a second
// wait replaces the first, which then ends with its own time-out.
class IceGatherBarrier {
public:
    static constexpr qint64 kTimeoutMs = 5000;

    IceGatherBarrier(Scheduler& scheduler, std::function<bool()> isComplete);
    ~IceGatherBarrier();
    IceGatherBarrier(const IceGatherBarrier&) = delete;
    IceGatherBarrier& operator=(const IceGatherBarrier&) = delete;

    QCoro::Task<bool> wait();
    // Gathering completed: the pending waiter ends true.
    void complete();

    struct Waiter;

private:
    Scheduler& scheduler_;
    std::function<bool()> isComplete_;
    std::shared_ptr<Waiter> pending_;
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

} // namespace tessaro
