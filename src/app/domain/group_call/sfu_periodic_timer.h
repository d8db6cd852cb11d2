#pragma once

#include "core/util/scheduler.h"

#include <functional>
#include <memory>

namespace tessaro {

// A periodic timer over the window's Scheduler: the first tick one period
// after start, then one each period. Stopping it, or destroying it, drops
// the pending tick; a tick may stop or restart its own timer.
class SfuPeriodicTimer {
public:
    explicit SfuPeriodicTimer(Scheduler& scheduler) : scheduler_(scheduler) {}
    SfuPeriodicTimer(const SfuPeriodicTimer&) = delete;
    SfuPeriodicTimer& operator=(const SfuPeriodicTimer&) = delete;
    ~SfuPeriodicTimer() { stop(); }

    void start(qint64 periodMs, std::function<void()> tick);
    void stop();
    [[nodiscard]] bool running() const { return pending_ != 0; }

private:
    void arm();

    Scheduler& scheduler_;
    qint64 periodMs_ = 0;
    std::function<void()> tick_;
    Scheduler::TimerId pending_ = 0;
    // Tells a tick already handed to the scheduler that its timer went.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace tessaro
