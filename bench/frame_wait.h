#pragma once

#include "main_window_rig.h"
#include "window_harness.h"

#include <QQuickWindow>
#include <functional>

// Runs until done() holds, then until the window has swapped one more frame:
// the moment the user sees the result.
inline bool untilFrame(tessaro::test::MainWindowRig& rig, QQuickWindow* window,
                       const std::function<bool()>& done)
{
    int frames = 0;
    const auto connection =
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { ++frames; });
    bool ok = rig.runUntil(done);
    if (ok) {
        const int before = frames;
        window->update();
        ok = tessaro::test::runEventsUntil([&] { return frames > before; }, 1'000'000);
    }
    QObject::disconnect(connection);
    return ok;
}
