#include "fake_scheduler.h"

#include <algorithm>

namespace tessaro::test {

Scheduler::TimerId FakeScheduler::schedule(qint64 delayMs, std::function<void()> fn)
{
    const TimerId id = nextId_++;
    timers_.emplace(Key{clock_.nowMs() + std::max<qint64>(delayMs, 0), id}, std::move(fn));
    return id;
}

void FakeScheduler::cancel(TimerId id)
{
    std::erase_if(timers_, [id](const auto& entry) { return entry.first.id == id; });
}

void FakeScheduler::advance(qint64 ms)
{
    const qint64 target = clock_.nowMs() + ms;
    while (!timers_.empty() && timers_.begin()->first.due <= target) {
        auto node = timers_.extract(timers_.begin());
        clock_.setNowMs(std::max(clock_.nowMs(), node.key().due));
        node.mapped()();
    }
    clock_.setNowMs(target);
}

void FakeScheduler::sleep(qint64 ms)
{
    std::map<Key, std::function<void()>> moved;
    for (auto& [key, fn] : timers_)
        moved.emplace(Key{key.due + ms, key.id}, std::move(fn));
    timers_ = std::move(moved);
    clock_.setNowMs(clock_.nowMs() + ms);
}

} // namespace tessaro::test
