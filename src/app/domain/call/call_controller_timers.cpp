// The controller's clocks: the ring time-out of an invitation, the
// one-second ticker of a dial and a running call, and the statistics
// sampled on it. A running call's time is read from the clock at each
// tick, not counted in ticks: a process that sleeps gets none. It is read
// from the monotonic clock, which counts a sleep and which nobody sets.

#include "domain/call/call_controller_impl.h"

#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/spawn.h"

#include <QPointer>

#include <algorithm>

namespace tessaro {

void CallController::Impl::cancelRingTimer()
{
    if (ringTimer)
        scheduler.cancel(ringTimer);
    ringTimer = 0;
}

void CallController::Impl::syncRingTimer(CallPhase phase)
{
    if (ringPhase == phase)
        return;
    ringPhase = phase;
    cancelRingTimer();
    if (phase != CallPhase::incoming)
        return;
    QPointer<CallController> self(&q);
    ringTimer = scheduler.schedule(ringTimeoutMs, [this, self] {
        if (!self)
            return;
        ringTimer = 0;
        if (disposed())
            return;
        spawn(dispatch(machine.ringTimeout()), QStringLiteral("call ring timeout"));
    });
}

void CallController::Impl::startTicker()
{
    stopTicker();
    tickerRunning = true;
    scheduleTick();
}

void CallController::Impl::scheduleTick()
{
    QPointer<CallController> self(&q);
    // On the call's whole seconds, so the shown time steps once a second.
    const qint64 delay =
        answeredAtMs ? 1000 - (std::max<qint64>(clock.monotonicMs() - *answeredAtMs, 0) % 1000)
                     : 1000;
    tickTimer = scheduler.schedule(delay, [this, self] {
        if (!self)
            return;
        tickTimer = 0;
        if (!tickerRunning || disposed())
            return;
        scheduleTick();
        onTick();
    });
}

void CallController::Impl::stopTicker()
{
    tickerRunning = false;
    if (tickTimer)
        scheduler.cancel(tickTimer);
    tickTimer = 0;
}

void CallController::Impl::onTick()
{
    switch (machine.session().phase) {
    case CallPhase::outgoing:
        ++dialTicks;
        if (dialTicks >= CallController::dialTicks)
            spawn(dispatch(machine.timeout()), QStringLiteral("call dial timeout"));
        break;
    case CallPhase::connecting:
    case CallPhase::connected:
        spawn(dispatch(machine.tick(answeredSeconds())), QStringLiteral("call tick"));
        ++statsTicks;
        if (statsTicks % 3 == 0)
            spawn(sampleStats(), QStringLiteral("call stats"));
        break;
    default:
        break;
    }
}

qint64 CallController::Impl::answeredSeconds() const
{
    if (!answeredAtMs)
        return 0;
    return std::max<qint64>(clock.monotonicMs() - *answeredAtMs, 0) / 1000;
}

CallOutcome CallController::Impl::hangupNow()
{
    machine.tick(answeredSeconds());
    return machine.hangup();
}

QCoro::Task<> CallController::Impl::sampleStats()
{
    QPointer<CallController> self(&q);
    try {
        const CallMediaSample sample = co_await engine().sampleStats();
        if (!self || disposed())
            co_return;
        logEvent(mediaTag, sample.logLine());
        recorder.sample(sample);
        refresh();
    } catch (const std::exception& e) {
        if (self)
            logEvent(logTag, QStringLiteral("取媒体统计失败：") + errorText(e));
    }
}

} // namespace tessaro
