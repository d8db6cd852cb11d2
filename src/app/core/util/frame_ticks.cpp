/*
 * Collects callbacks in one queue and runs them together from a single-shot timer, which the first
 * ask of a batch starts and later asks share.
 */
#include "core/util/frame_ticks.h"

#include <algorithm>
#include <utility>

namespace tessaro {

TimedFrameTicks::TimedFrameTicks()
{
    clock_.start();
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void TimedFrameTicks::atNextTick(QObject* context, std::function<void()> fn)
{
    waiting_.append({context, std::move(fn)});
    if (timer_.isActive())
        return;
    // An ask 5 ms after the last tick waits 11 ms; one 20 ms after it gives -4, raised to 0.
    const qint64 due = lastTickMs_ + kIntervalMs - clock_.elapsed();
    timer_.start(int(std::max<qint64>(0, due)));
}

void TimedFrameTicks::tick()
{
    lastTickMs_ = clock_.elapsed();
    // What the work asks for while it runs waits for the next tick.
    const QList<Waiting> now = std::exchange(waiting_, {});
    for (const Waiting& w : now) {
        // Checked just before each call, since an earlier fn may destroy a later context; a null
        // context also skips its fn.
        if (w.context)
            w.fn();
    }
}

} // namespace tessaro
