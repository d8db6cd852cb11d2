#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <stdexcept>

namespace tessaro {

// Where one playback is in its life. `completed` is reported when the source
// played to its end (never while it loops).
enum class AudioProcessingState { idle, loading, buffering, ready, completed };

enum class AudioLoopMode {
    off,
    // Repeat the one source until stopped.
    one,
};

// A failure of a player: an unreachable or unreadable source, a playback
// error, a player that was disposed.
class AudioPlayerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A source the player will not open at all (another scheme, a file outside
// the application's folders). Nothing was opened when this is thrown.
class AudioSourceRefused : public AudioPlayerError {
public:
    using AudioPlayerError::AudioPlayerError;
};

// One playback: a source, a loop mode, play and stop. Every sound of the
// application (tones, alerts, voice messages, music) goes through this, so
// services never touch the multimedia framework and tests use a fake.
//
// Sources are texts:
//   "asset:///assets/audio/x.mp3"   a file embedded in the application
//   "https://host/path.mp3"         http(s)
//   "/abs/path.m4a" or "file:///…"  a local file inside the application's folders
class AudioPlayer : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Loads source and completes once it is ready to play. Any earlier
    // playback stops first (its play() completes). Fails with
    // AudioSourceRefused or AudioPlayerError.
    virtual QCoro::Task<> setSource(QString source) = 0;
    // The last source set, "" when none.
    [[nodiscard]] virtual QString source() const = 0;
    virtual QCoro::Task<> setLoopMode(AudioLoopMode mode) = 0;
    // Starts playback (from the start after the end of the source) and
    // completes when it stops: at the end of the source, or through stop(),
    // setSource() or dispose(). Fails on a playback error.
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> stop() = 0;
    // Holds playback where it is; a later play() goes on from there and
    // awaits the same playback. Nothing happens without a loaded source.
    virtual QCoro::Task<> pause() = 0;
    // Moves the play position (milliseconds, clamped at 0).
    virtual QCoro::Task<> seek(qint64 positionMs) = 0;
    // Stops and releases the playback; every later call fails.
    virtual QCoro::Task<> dispose() = 0;

    // Length of the source in milliseconds, 0 when unknown.
    [[nodiscard]] virtual qint64 durationMs() const = 0;
    [[nodiscard]] virtual qint64 positionMs() const = 0;
    [[nodiscard]] virtual AudioProcessingState processingState() const = 0;
    // Whether sound is (about to be) coming out: after play(), before a
    // pause, stop, the end or a new source.
    [[nodiscard]] virtual bool isPlaying() const = 0;

signals:
    void processingStateChanged(tessaro::AudioProcessingState state);
    void playingChanged(bool playing);
    void positionChanged(qint64 positionMs);
    // A newly known length of the source (milliseconds, above 0).
    void durationChanged(qint64 durationMs);
};

} // namespace tessaro
