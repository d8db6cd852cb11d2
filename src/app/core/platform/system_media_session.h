#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <functional>

namespace tessaro {

class WindowContext;

// The system's "now playing" card and media keys for the music player, over
// the window's native channel "duredirod/media_session". Everything is
// guarded: a window without that native side (a child window, no session
// bus) logs and plays on.
class SystemMediaSession {
public:
    struct Buttons {
        std::function<void()> onNext;
        std::function<void()> onPause;
        std::function<void()> onPlay;
        std::function<void()> onPrevious;
    };

    // Answers the media keys the native side reports ("media_button"
    // {"button": "play" | "pause" | "next" | "previous"}). Replaces an earlier binding.
    static void bind(WindowContext* window, Buttons buttons);
    // Shows what plays now (position and duration in seconds).
    static QCoro::Task<> update(WindowContext* window, const QString& title, const QString& artist,
                                const QString& album, const QString& cover, bool playing,
                                double positionSeconds, double durationSeconds);
    // Removes the card.
    static QCoro::Task<> clear(WindowContext* window);

    // The engine's answer to one call of the native side.
    static void handleCall(const Buttons& buttons, const QString& method, const QVariant& args);
};

} // namespace tessaro
