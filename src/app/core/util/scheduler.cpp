/*
 * Runs each callback from its own single-shot QTimer; timers_ holds the ones still due, and
 * destruction drops those unrun.
 */
#include "core/util/scheduler.h"

#include <QTimer>

#include <limits>

namespace tessaro {

TimerScheduler::TimerScheduler(QObject* parent) : QObject(parent) {}

TimerScheduler::~TimerScheduler()
{
    for (auto& [id, timer] : timers_)
        delete timer;
}

Scheduler::TimerId TimerScheduler::schedule(qint64 delayMs, std::function<void()> fn)
{
    const TimerId id = nextId_++;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    constexpr qint64 maxDelay = std::numeric_limits<int>::max();
    // QTimer takes int milliseconds: -5 becomes 0, and 3,000,000,000 becomes 2,147,483,647, about
    // 24.8 days.
    timer->setInterval(static_cast<int>(std::clamp<qint64>(delayMs, 0, maxDelay)));
    connect(timer, &QTimer::timeout, this, [this, id, fn = std::move(fn)]() mutable {
        auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        // Deletion is deferred because the timer is still emitting. The entry goes before fn runs,
        // so cancel(id) from within fn finds nothing.
        it->second->deleteLater();
        timers_.erase(it);
        // fn may destroy this scheduler (and the lambda holding it), so run a local copy.
        auto run = std::move(fn);
        run();
    });
    timers_.emplace(id, timer);
    timer->start();
    return id;
}

void TimerScheduler::cancel(TimerId id)
{
    auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    // The timer outlives this call until its deferred deletion; stopping it prevents a timeout
    // meanwhile.
    it->second->stop();
    it->second->deleteLater();
    timers_.erase(it);
}

} // namespace tessaro
