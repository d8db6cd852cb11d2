/*
 * Keeps timers in a map ordered by due time and then by id, and runs them only while advance()
 * walks the shared fake clock through their due times.
 */
#include "fake_scheduler.h"

#include <algorithm>

namespace tessaro::test {

Scheduler::TimerId FakeScheduler::schedule(qint64 delayMs, std::function<void()> fn)
{
    const TimerId id = nextId_++;
    timers_.emplace(Key{clock_.monotonicMs() + std::max<qint64>(delayMs, 0), id}, std::move(fn));
    return id;
}

void FakeScheduler::cancel(TimerId id)
{
    std::erase_if(timers_, [id](const auto& entry) { return entry.first.id == id; });
}

void FakeScheduler::advance(qint64 ms)
{
    const qint64 target = clock_.monotonicMs() + ms;
    while (!timers_.empty() && timers_.begin()->first.due <= target) {
        // Taken out of the map before it runs, so the callback may schedule or cancel freely. A
        // timer it adds runs in this same pass if due by target: from 0, advance(100) runs one at
        // 40 that re-arms by 30 again at 70 and 100.
        auto node = timers_.extract(timers_.begin());
        clock_.passMs(std::max<qint64>(node.key().due - clock_.monotonicMs(), 0));
        node.mapped()();
    }
    clock_.passMs(target - clock_.monotonicMs());
}

void FakeScheduler::sleep(qint64 ms)
{
    std::map<Key, std::function<void()>> moved;
    for (auto& [key, fn] : timers_)
        moved.emplace(Key{key.due + ms, key.id}, std::move(fn));
    timers_ = std::move(moved);
    clock_.passMs(ms);
}

} // namespace tessaro::test
