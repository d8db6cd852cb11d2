#pragma once

#include <QCoroTask>
#include <QString>

namespace tessaro {

class WindowContext;

// The music player page, opened by a tap on the media notification.
inline constexpr char kMelodeckPlayerPath[] = "/melodeck/player";
// The longest the start-up waits for the orientation request.
inline constexpr qint64 kOrientationWaitMs = 2000;

// The longest the start-up waits for the splash's first frame before its steps.
inline constexpr qint64 kSplashFrameWaitMs = 1000;

// The main window's start-up: the window shows the splash at once; after its
// first frame, each awaited step done before the next: the orientation
// request (bounded), the stores, the translations, the session guard, the
// session, the sync services and their session listener, the notice handler,
// then the root's pages in place of the splash. A step the window cannot run without (the
// folders, the preference store, the translations, the session start, the
// root itself) shows the start-up error screen instead, with one log line.
// Never throws.
QCoro::Task<> startMainWindow(WindowContext& context);

// Replaces whatever the window shows by the error screen with its Quit
// button; the reason is logged as one line.
void showStartupError(WindowContext& context, const QString& reason);

} // namespace tessaro
