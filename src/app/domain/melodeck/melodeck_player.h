#pragma once

#include "core/audio/audio_player.h"
#include "core/platform/provider.h"
#include "core/platform/system_media_session.h"
#include "data/melodeck/melodeck_lyric.h"
#include "data/melodeck/melodeck_models.h"

#include <QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

class AudioPlayerFactory;
class Clock;
class WindowContainer;

enum class MelodeckPlayMode { order, single, shuffle };

// What the window's music player is doing: an immutable value, replaced
// whole on every change.
struct MelodeckPlayerState {
    QList<MelodeckSong> queue;
    // Position of the current song in queue; -1 = none.
    int index = -1;
    bool playing = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    MelodeckPlayMode mode = MelodeckPlayMode::order;
    // Where the queue came from (the page's title), shown by the player page.
    QString source;

    [[nodiscard]] bool hasSong() const { return index >= 0 && index < queue.size(); }
    // The current song, or none.
    [[nodiscard]] const MelodeckSong* current() const { return hasSong() ? &queue[index] : nullptr; }
    // 0..1; 0 while the length is unknown.
    [[nodiscard]] double progress() const;
    [[nodiscard]] QString debugText() const;
    bool operator==(const MelodeckPlayerState&) const = default;
};

[[nodiscard]] MelodeckPlayMode nextPlayMode(MelodeckPlayMode mode);

// The system media session seen from the player (media keys and the
// "now playing" display with the lyric line). Only the main window has one.
class MelodeckMediaHandler {
public:
    struct Callbacks {
        std::function<void()> play;
        std::function<void()> pause;
        std::function<void()> next;
        std::function<void()> previous;
        std::function<void(qint64 positionMs)> seek;
    };

    virtual ~MelodeckMediaHandler() = default;
    // The player built last owns the callbacks.
    virtual void setCallbacks(Callbacks callbacks) = 0;
    virtual void publishQueue(const QList<MelodeckSong>& queue, int index) = 0;
    virtual void publishState(qint64 durationMs, int index, bool playing, qint64 positionMs) = 0;
    virtual void publishIdle() = 0;
    virtual void publishLyric(const QString& line) = 0;
};

// Everything the player asks of the rest of the window: downloads, the music
// service's reports and lyrics, the voice-message player, the now-playing
// channel and chance. One seam, so a test hands one fake.
class MelodeckPlayerPorts {
public:
    virtual ~MelodeckPlayerPorts() = default;
    // The file of a downloaded song, or none.
    [[nodiscard]] virtual std::optional<QString> downloadedPath(qint64 songId) = 0;
    virtual QCoro::Task<> reportPlay(MelodeckSong song) = 0;
    virtual QCoro::Task<> reportPlayTime(MelodeckSong song, qint64 seconds) = 0;
    virtual QCoro::Task<MelodeckLyric> quickLyric(MelodeckSong song) = 0;
    virtual QCoro::Task<MelodeckLyric> timelineLyric(MelodeckSong song) = 0;
    // Stops the chat's voice-message playback.
    virtual QCoro::Task<> stopVoice() = 0;
    virtual void bindNowPlaying(SystemMediaSession::Buttons buttons) = 0;
    virtual void updateNowPlaying(const MelodeckSong& song, bool playing, double positionSeconds,
                                  double durationSeconds) = 0;
    virtual void clearNowPlaying() = 0;
    // A uniformly random number in 0..bound - 1.
    [[nodiscard]] virtual int randomBelow(int bound) = 0;
};

// The one music player of a window: the queue, the current song, the mode
// and the playing flag over one audio engine. Pages, the chat's music cards
// and the call's ring all go through it.
class MelodeckPlayerNotifier final : public QObject {
    Q_OBJECT

public:
    // handler may be null (a child window, no media session).
    MelodeckPlayerNotifier(AudioPlayerFactory& audio, const Clock& clock,
                           std::unique_ptr<MelodeckPlayerPorts> ports,
                           MelodeckMediaHandler* handler, QObject* parent = nullptr);
    ~MelodeckPlayerNotifier() override;

    [[nodiscard]] const MelodeckPlayerState& state() const { return state_; }

    // Plays song inside queue (default: the song alone), starting at the
    // first song of queue with the same id.
    QCoro::Task<> playSong(MelodeckSong song, std::optional<QList<MelodeckSong>> queue = {},
                           QString source = {});
    // Starts a new queue of the songs that can play (an audio link or a
    // download); without any, nothing changes at all.
    QCoro::Task<> playQueue(QList<MelodeckSong> queue, QString source, int startIndex = 0);
    QCoro::Task<> next(bool automatic = false);
    QCoro::Task<> previous();
    QCoro::Task<> seek(qint64 positionMs);
    QCoro::Task<> toggle();
    QCoro::Task<> pause();
    void cycleMode();

    // The engine, once made (a test drives it).
    [[nodiscard]] AudioPlayer* engine() const { return engine_.get(); }

signals:
    void stateChanged();

private:
    void setState(MelodeckPlayerState next);
    void bindMediaSession();
    QCoro::Task<> shutVoiceUp();
    QCoro::Task<> startCurrent();
    QCoro::Task<qint64> startEngine(MelodeckSong song);
    QCoro::Task<> restartCurrent();
    QCoro::Task<> pauseNow();
    QCoro::Task<> resume();
    QCoro::Task<> loadNotificationLyric(MelodeckSong song);
    QCoro::Task<> moveTo(int index);
    void playWithoutWaiting();
    [[nodiscard]] int nextIndex() const;
    void startClock();
    void reportElapsed();
    void syncSession(bool withQueue = false);
    void pushLyricLine();
    void onEnginePlaying(bool playing);
    void onEngineState(AudioProcessingState state);
    void onEngineDuration(qint64 durationMs);
    void onEnginePosition(qint64 positionMs);

    AudioPlayerFactory& audio_;
    const Clock& clock_;
    std::unique_ptr<MelodeckPlayerPorts> ports_;
    MelodeckMediaHandler* handler_;
    MelodeckPlayerState state_;
    std::unique_ptr<AudioPlayer> engine_;
    QList<QMetaObject::Connection> subscriptions_;
    // When the current listening began (the clock's monotonic ms), or none.
    std::optional<qint64> clockStartMs_;
    MelodeckLyric notificationLyric_;
    QString lastLyricLine_;
    qint64 lastReportedSongId_ = 0;
    // Rises with every song start, so a load that ends after a newer start
    // changes nothing.
    quint64 generation_ = 0;
    // Sources being opened right now.
    int loads_ = 0;
    // What the session was last told.
    struct PublishedSession {
        qint64 songId = 0;
        int index = -1;
        bool playing = false;
        qint64 positionMs = 0;
        qint64 durationMs = 0;
        bool operator==(const PublishedSession&) const = default;
    };
    std::optional<PublishedSession> published_;
};

extern const Provider<MelodeckPlayerNotifier> melodeckPlayerProvider;

// What a ringing one-to-one call does to the window's music: a playing player
// pauses. A window that never made its player has nothing playing, and none
// is made for this.
QCoro::Task<> pauseMelodeckForCall(WindowContainer& container);

} // namespace tessaro
