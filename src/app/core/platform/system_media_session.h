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
        // Optional: a position in ms, and the stop key.
        std::function<void(qint64)> onSeek;
        std::function<void()> onStop;
        // Optional: the card itself was tapped.
        std::function<void()> onTap;
    };

    // Answers the media keys the native side reports ("media_button"
    // {"button": "play" | "pause" | "next" | "previous" | "stop" | "seek",
    // "position" (ms) with "seek"}) and a tap on the card
    // ("notification_tap"). Replaces an earlier binding.
    static void bind(WindowContext* window, Buttons buttons);
    // Shows what plays now (position and duration in seconds).
    static QCoro::Task<> update(WindowContext* window, const QString& title, const QString& artist,
                                const QString& album, const QString& cover, bool playing,
                                double positionSeconds, double durationSeconds);
    // Shows a state map as the native side takes it: {"title", "artist",
    // "album", "cover", "playing", "position", "duration"} (seconds), and
    // "lyric" (the line now sung).
    static QCoro::Task<> show(WindowContext* window, QVariantMap state);
    // Removes the card.
    static QCoro::Task<> clear(WindowContext* window);
    // Whether this process reaches a session bus, where the card can show.
    [[nodiscard]] static bool busAvailable();

    // The engine's answer to one call of the native side.
    static void handleCall(const Buttons& buttons, const QString& method, const QVariant& args);
};

} // namespace tessaro
