#pragma once

// The main thread's stalls and the window's frame gaps while a benchmark's
// work runs: the lateness of a 1 ms timer beyond its millisecond, and the
// time between swapped frames; the rig's fake time kept in step with real
// time, so that the window's own timers fire as they would.

#include "main_window_rig.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace tessaro::test {

struct Figures {
    double longest = 0;
    double p99 = 0;
    int over16 = 0;
};

inline Figures figuresOf(std::vector<double> values)
{
    Figures f;
    if (values.empty())
        return f;
    std::sort(values.begin(), values.end());
    f.longest = values.back();
    f.p99 = values[std::min(values.size() - 1, size_t(0.99 * double(values.size())))];
    f.over16 = int(std::count_if(values.begin(), values.end(), [](double v) { return v > 16.0; }));
    return f;
}

struct Phase {
    Figures stalls;
    Figures frames;
    double ms = 0;
    bool ok = false;
};

inline double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The 1 ms probe and the frame clock, with the rig's fake time kept in step
// with real time, so that the window's own timers fire as they would.
class Probe {
public:
    Probe(MainWindowRig& rig) : rig_(rig)
    {
        clock_.start();
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        QObject::connect(rig.window(), &QQuickWindow::frameSwapped, rig.window(),
                         [this] { frame(); }, Qt::DirectConnection);
        lastTick_ = lastFake_ = clock_.nsecsElapsed();
        timer_.start();
    }

    // Runs the event loop, recording, until done() holds (checked each tick)
    // or limitMs passed; then `tailMs` more, still recording, for the
    // updates that follow the work.
    Phase run(const std::function<bool()>& done, qint64 limitMs, qint64 tailMs,
              const std::function<void(qint64 elapsedMs)>& each = {})
    {
        stalls_.clear();
        gaps_.clear();
        lastFrame_ = -1;
        recording_ = true;
        const qint64 start = clock_.nsecsElapsed();
        // What ran before (the phase's own preparation) is no stall of it.
        lastTick_ = start;
        qint64 doneAt = -1;
        QEventLoop loop;
        onTick_ = [&] {
            const qint64 now = clock_.nsecsElapsed();
            const qint64 elapsedMs = (now - start) / 1'000'000;
            if (each && doneAt < 0)
                each(elapsedMs);
            if (doneAt < 0 && done())
                doneAt = now;
            if ((doneAt >= 0 && now - doneAt >= tailMs * 1'000'000) || elapsedMs > limitMs)
                loop.quit();
        };
        const double startS = monotonicSeconds();
        loop.exec();
        onTick_ = nullptr;
        recording_ = false;
        if (traceNs_ > 0)
            std::fprintf(stderr, "phase %.6f %.6f\n", startS, monotonicSeconds());
        Phase phase;
        phase.ok = doneAt >= 0;
        phase.ms = double((doneAt >= 0 ? doneAt : clock_.nsecsElapsed()) - start) / 1e6;
        phase.stalls = figuresOf(stalls_);
        phase.frames = figuresOf(gaps_);
        return phase;
    }

private:
    void tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        if (recording_) {
            stalls_.push_back(std::max(0.0, double(now - lastTick_) / 1e6 - 1.0));
            // For a profile taken with `perf record -k CLOCK_MONOTONIC`: where the long ones were.
            if (traceNs_ > 0 && now - lastTick_ > traceNs_) {
                const double end = monotonicSeconds();
                std::fprintf(stderr, "stall %.6f %.6f\n", end - double(now - lastTick_) / 1e9, end);
            }
        }
        lastTick_ = now;
        const qint64 fakeMs = (now - lastFake_) / 1'000'000;
        if (fakeMs > 0) {
            lastFake_ += fakeMs * 1'000'000;
            rig_.harness.scheduler().advance(fakeMs);
        }
        if (onTick_)
            onTick_();
    }
    void frame()
    {
        const qint64 now = clock_.nsecsElapsed();
        if (recording_ && lastFrame_ >= 0)
            gaps_.push_back(double(now - lastFrame_) / 1e6);
        lastFrame_ = now;
    }

    MainWindowRig& rig_;
    QElapsedTimer clock_;
    QTimer timer_;
    qint64 lastTick_ = 0;
    qint64 lastFake_ = 0;
    qint64 lastFrame_ = -1;
    bool recording_ = false;
    // STALL_TRACE=1 traces the stalls over 30 ms; a larger number is the
    // threshold in ms.
    const qint64 traceNs_ = [] {
        const int ms = qEnvironmentVariableIntValue("STALL_TRACE");
        return qint64(ms > 1 ? ms : ms == 1 ? 30 : 0) * 1'000'000;
    }();
    std::vector<double> stalls_;
    std::vector<double> gaps_;
    std::function<void()> onTick_;
};

} // namespace tessaro::test
