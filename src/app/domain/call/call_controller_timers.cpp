// The controller's clocks: the ring time-out of an invitation, the
// one-second ticker of a dial and a running call, and the statistics
// sampled on it.

#include "domain/call/call_controller_impl.h"

#include "core/util/log.h"
#include "core/util/spawn.h"

#include <QPointer>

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
    tickTimer = scheduler.schedule(1000, [this, self] {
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
        spawn(dispatch(machine.tick()), QStringLiteral("call tick"));
        ++statsTicks;
        if (statsTicks % 3 == 0)
            spawn(sampleStats(), QStringLiteral("call stats"));
        break;
    default:
        break;
    }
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
