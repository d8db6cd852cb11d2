#include "rest_frames.h"

#include <QCoreApplication>
#include <QQuickWindow>

namespace tessaro::test {

namespace {

// An update request goes through a zero-time timer, then the frame.
void turn()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Steps fake time (the scheduler's timers and Qt's animations) frame by
// frame for at most ms, running the events after each step; after each,
// stop() may end it early. started() runs once what was already due ran.
void stepFrames(FakeScheduler& scheduler, qint64 ms, const std::function<void()>& started,
                const std::function<bool()>& stop)
{
    ManualAnimationClock animations;
    turn();
    started();
    for (qint64 passed = 0; passed < ms; passed += kFrameMs) {
        scheduler.advance(kFrameMs);
        animations.step(kFrameMs);
        turn();
        if (stop())
            return;
    }
}

} // namespace

SwappedFrames framesOver(QQuickWindow* window, FakeScheduler& scheduler, qint64 ms,
                         const std::function<QString()>& clockText)
{
    SwappedFrames seen;
    QMetaObject::Connection counting;
    QString shown;
    const auto started = [&] {
        counting = QObject::connect(window, &QQuickWindow::frameSwapped, window,
                                    [&] { ++seen.frames; });
        shown = clockText ? clockText() : QString();
    };
    stepFrames(scheduler, ms, started, [&] {
        if (clockText) {
            const QString now = clockText();
            seen.ticks += now != shown ? 1 : 0;
            shown = now;
        }
        return false;
    });
    QObject::disconnect(counting);
    return seen;
}

bool passUntil(FakeScheduler& scheduler, const std::function<bool()>& done, qint64 ms)
{
    if (done())
        return true;
    stepFrames(scheduler, ms, [] {}, done);
    return done();
}

} // namespace tessaro::test
