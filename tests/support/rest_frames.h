#pragma once

#include "fake_scheduler.h"

#include <QAbstractAnimation>
#include <QString>

#include <functional>

class QQuickWindow;

namespace tessaro::test {

// Qt's animation clock, moved by hand while it lives: every animation of
// every window advances only through step(), so a test can let fake time
// pass for the window's timers and its animations alike.
class ManualAnimationClock final : public QAnimationDriver {
public:
    ManualAnimationClock() { install(); }
    ~ManualAnimationClock() override { uninstall(); }
    ManualAnimationClock(const ManualAnimationClock&) = delete;
    ManualAnimationClock& operator=(const ManualAnimationClock&) = delete;

    void step(qint64 ms)
    {
        now_ += ms;
        advance();
    }
    [[nodiscard]] qint64 elapsed() const override { return now_; }

private:
    qint64 now_ = 0;
};

// What a window did while fake time passed.
struct SwappedFrames {
    // Frames the window swapped (its own frameSwapped signal).
    int frames = 0;
    // How often the screen's clock text changed (0 without a clock).
    int ticks = 0;
};

// The frame interval of the steps below.
inline constexpr qint64 kFrameMs = 16;

// Lets ms of fake time pass in frame-sized steps: the scheduler's timers and
// Qt's animations move together, and the window's events (its update
// requests among them) run after each step. Counts the frames the window
// swapped and how often clockText() changed, when given.
// The process must have QT_QPA_UPDATE_IDLE_TIME=0 set before its first
// window, so an update request is served on the next turn of the loop
// instead of after a few milliseconds of wall-clock time.
SwappedFrames framesOver(QQuickWindow* window, FakeScheduler& scheduler, qint64 ms,
                         const std::function<QString()>& clockText = {});

// Lets fake time pass in the same frame-sized steps until done() holds, for
// at most ms; true once it holds. A wait that moves fake time only on quiet
// turns of the event loop stalls while a spinner turns: the window then
// draws a frame on every turn, so no turn is quiet, and whatever the spinner
// waits for on a timer (a store's write, a retry) never comes.
bool passUntil(FakeScheduler& scheduler, const std::function<bool()>& done, qint64 ms);

} // namespace tessaro::test
