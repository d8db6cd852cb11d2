#include "rest_frames.h"

#include <QCoreApplication>
#include <QQuickWindow>

namespace tessaro::test {

SwappedFrames framesOver(QQuickWindow* window, FakeScheduler& scheduler, qint64 ms,
                         const std::function<QString()>& clockText)
{
    const auto turn = [] {
        // An update request goes through a zero-time timer, then the frame.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    ManualAnimationClock animations;
    turn();
    SwappedFrames seen;
    const auto counting =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++seen.frames; });
    QString shown = clockText ? clockText() : QString();
    for (qint64 passed = 0; passed < ms; passed += kFrameMs) {
        scheduler.advance(kFrameMs);
        animations.step(kFrameMs);
        turn();
        if (clockText) {
            const QString now = clockText();
            seen.ticks += now != shown ? 1 : 0;
            shown = now;
        }
    }
    QObject::disconnect(counting);
    return seen;
}

} // namespace tessaro::test
