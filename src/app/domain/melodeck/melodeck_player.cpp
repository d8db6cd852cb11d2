/*
 * Plays a queue of songs over one audio engine and keeps the system's now-playing display in step.
 * Commands from pages, session buttons and engine signals end in a few steps that copy state_,
 * edit the copy, hand it to setState and then usually call syncSession. A new song goes through
 * startCurrent and startEngine, while a repeat of the loaded one only rewinds in restartCurrent.
 * Loads may overlap, so generation_ tells which start is newest and loads_ how many are open.
 * Listening time runs from startClock to reportElapsed, which has to run before the index moves.
 */
#include "domain/melodeck/melodeck_player.h"

#include "core/audio/audio_player.h"
#include "core/audio/audio_player_factory.h"
#include "core/audio/voice_player_notifier.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/util/clock.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "data/melodeck/melodeck_downloads.h"
#include "data/melodeck/melodeck_repository.h"
#include "domain/melodeck/melodeck_audio_service.h"
#include "domain/melodeck/melodeck_controllers.h"

#include <QPointer>
#include <QRandomGenerator>
#include <algorithm>

namespace tessaro {
namespace {

QString tag()
{
    return logtag::melodeck.toString();
}

void logPlayerLine(const QString& text)
{
    logEvent(logtag::melodeck, text);
}

QString playerErrorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

// Play() ends only when the playback does, so nobody waits for it; a refusal
// is only logged and the engine's playing flag tells the rest.
QCoro::Task<> playDetached(AudioPlayer* engine)
{
    try {
        co_await engine->play();
    } catch (const std::exception& e) {
        logPlayerLine(QStringLiteral("开始播放失败：") + playerErrorText(e));
    }
}

QString modeName(MelodeckPlayMode mode)
{
    switch (mode) {
    case MelodeckPlayMode::order:
        return QStringLiteral("order");
    case MelodeckPlayMode::single:
        return QStringLiteral("single");
    case MelodeckPlayMode::shuffle:
        return QStringLiteral("shuffle");
    }
    return {};
}

// The window's own services behind the player's seam.
class WindowPlayerPorts final : public MelodeckPlayerPorts {
public:
    explicit WindowPlayerPorts(WindowContainer& c) : c_(c), repository_(melodeckRepositoryOrNull(c))
    {}

    std::optional<QString> downloadedPath(qint64 songId) override
    {
        // Looked up afresh at each call, so a download that finished after the queue was built is
        // used at the next start.
        return c_.read(melodeckDownloadsProvider).state().pathOf(songId);
    }
    QCoro::Task<> reportPlay(MelodeckSong song) override
    {
        // Without a repository both reports quietly do nothing and both lyric calls return an
        // empty lyric, so playback itself does not depend on one.
        if (repository_)
            co_await repository_->reportPlay(std::move(song));
    }
    QCoro::Task<> reportPlayTime(MelodeckSong song, qint64 seconds) override
    {
        if (repository_)
            co_await repository_->reportPlayTime(std::move(song), seconds);
    }
    QCoro::Task<MelodeckLyric> quickLyric(MelodeckSong song) override
    {
        if (!repository_)
            co_return MelodeckLyric{};
        co_return co_await repository_->quickLyric(std::move(song));
    }
    QCoro::Task<MelodeckLyric> timelineLyric(MelodeckSong song) override
    {
        if (!repository_)
            co_return MelodeckLyric{};
        co_return co_await repository_->timelineLyric(std::move(song));
    }
    QCoro::Task<> stopVoice() override { co_await c_.read(voicePlayingProvider).stop(); }
    void bindNowPlaying(SystemMediaSession::Buttons buttons) override
    {
        SystemMediaSession::bind(c_.context(), std::move(buttons));
    }
    void updateNowPlaying(const MelodeckSong& song, bool playing, double positionSeconds,
                          double durationSeconds) override
    {
        // The port returns at once; the update runs on as its own task, so a slow session does not
        // hold up the player.
        spawn(SystemMediaSession::update(c_.context(), song.name, song.singerName, song.albumName,
                                         song.cover, playing, positionSeconds, durationSeconds),
              tag());
    }
    void clearNowPlaying() override { spawn(SystemMediaSession::clear(c_.context()), tag()); }
    // bounded leaves out its upper end and needs a bound above zero; nextIndex asks only with a
    // queue of two or more.
    int randomBelow(int bound) override { return int(QRandomGenerator::global()->bounded(bound)); }

private:
    // Held by reference, so the container has to outlive the player that owns these ports.
    WindowContainer& c_;
    MelodeckRepository* repository_;
};

} // namespace

double MelodeckPlayerState::progress() const
{
    // The early return also keeps the division from meeting zero. 30000 of 120000 ms gives 0.25,
    // and a position past the end is held at 1.
    if (durationMs < 1)
        return 0.0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

QString MelodeckPlayerState::debugText() const
{
    const MelodeckSong* song = current();
    return QStringLiteral("MelodeckPlayerState(%1, index %2, %3, %4)")
        .arg(song ? song->name : QStringLiteral("-"))
        .arg(index)
        .arg(playing ? QStringLiteral("playing") : QStringLiteral("paused"), modeName(mode));
}

MelodeckPlayMode nextPlayMode(MelodeckPlayMode mode)
{
    switch (mode) {
    case MelodeckPlayMode::order:
        return MelodeckPlayMode::single;
    case MelodeckPlayMode::single:
        return MelodeckPlayMode::shuffle;
    case MelodeckPlayMode::shuffle:
        // Shuffle leaves the switch for the return below, which closes the circle order, single,
        // shuffle, order.
        break;
    }
    return MelodeckPlayMode::order;
}

MelodeckPlayerNotifier::MelodeckPlayerNotifier(AudioPlayerFactory& audio, const Clock& clock,
                                               std::unique_ptr<MelodeckPlayerPorts> ports,
                                               MelodeckMediaHandler* handler, QObject* parent)
    : QObject(parent), audio_(audio), clock_(clock), ports_(std::move(ports)), handler_(handler)
{
    // Buttons are bound before the first publish. published_ is still empty then, so this first
    // sync is not taken for a repeat and the session is told that no song is loaded.
    bindMediaSession();
    syncSession();
}

MelodeckPlayerNotifier::~MelodeckPlayerNotifier()
{
    // Releasing reports no listening time.
    clockStartMs_.reset();
    // Cut before the engine goes, so nothing it emits while being torn down reaches a
    // half-destroyed player.
    for (const auto& subscription : std::as_const(subscriptions_))
        disconnect(subscription);
    engine_.reset();
}

void MelodeckPlayerNotifier::setState(MelodeckPlayerState next)
{
    // Equal values stop here, which lets callers set a state without checking whether an engine
    // event already did. The new value is stored before the signal, so a slot that calls state()
    // sees it.
    if (next == state_)
        return;
    state_ = std::move(next);
    emit stateChanged();
}

void MelodeckPlayerNotifier::bindMediaSession()
{
    // The callbacks are kept outside this object and may be called after it is gone; the QPointer
    // is null by then and the call does nothing.
    const QPointer<MelodeckPlayerNotifier> self(this);
    // Wraps a step without arguments as a plain callback that starts it as a task. next and seek
    // take an argument, so they get lambdas of their own.
    const auto run = [self](auto step) {
        return [self, step] {
            if (self)
                spawn((self->*step)(), tag());
        };
    };
    if (handler_) {
        MelodeckMediaHandler::Callbacks callbacks;
        callbacks.play = run(&MelodeckPlayerNotifier::resume);
        callbacks.pause = run(&MelodeckPlayerNotifier::pauseNow);
        // false marks a press by the user, so even in single mode the button moves to another
        // song.
        callbacks.next = [self] {
            if (self)
                spawn(self->next(false), tag());
        };
        callbacks.previous = run(&MelodeckPlayerNotifier::previous);
        callbacks.seek = [self](qint64 positionMs) {
            if (self)
                spawn(self->seek(positionMs), tag());
        };
        handler_->setCallbacks(std::move(callbacks));
        // The handler owns the system's card and its keys.
        return;
    }
    SystemMediaSession::Buttons buttons;
    buttons.onPlay = run(&MelodeckPlayerNotifier::resume);
    buttons.onPause = run(&MelodeckPlayerNotifier::pauseNow);
    buttons.onNext = [self] {
        if (self)
            spawn(self->next(false), tag());
    };
    buttons.onPrevious = run(&MelodeckPlayerNotifier::previous);
    ports_->bindNowPlaying(std::move(buttons));
}

QCoro::Task<> MelodeckPlayerNotifier::shutVoiceUp()
{
    // A voice message that will not stop is logged and the music starts anyway. OwnerGone passes
    // through, so the steps after it in the caller do not run.
    try {
        co_await ports_->stopVoice();
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logPlayerLine(QStringLiteral("停语音失败：") + playerErrorText(e));
    }
}

QCoro::Task<> MelodeckPlayerNotifier::playSong(MelodeckSong song,
                                               std::optional<QList<MelodeckSong>> queue,
                                               QString source)
{
    const QList<MelodeckSong> songs = queue ? *queue : QList<MelodeckSong>{song};
    // With several equal ids the first one wins; when no id matches, start stays 0 and the queue
    // begins at its first song.
    int start = 0;
    for (int i = 0; i < songs.size(); ++i) {
        if (songs[i].id == song.id) {
            start = i;
            break;
        }
    }
    co_await playQueue(songs, std::move(source), start);
}

QCoro::Task<> MelodeckPlayerNotifier::playQueue(QList<MelodeckSong> queue, QString source,
                                                int startIndex)
{
    // Drops songs with neither a playable link nor a downloaded file, then moves the start to fit
    // the shorter list. For A B C D with startIndex 1 and B unplayable, kept is A C D and C, the
    // first kept song from position 1 on, gives start 1.
    OwnerGuard guard(this);
    QList<MelodeckSong> kept;
    int start = -1;
    for (int i = 0; i < queue.size(); ++i) {
        const MelodeckSong& song = queue[i];
        const std::optional<QString> path = ports_->downloadedPath(song.id);
        if (!song.playable() && (!path || path->isEmpty()))
            continue;
        // kept.size() is read before the append, so it is the very index this song is about to
        // take.
        if (start < 0 && i >= startIndex)
            start = int(kept.size());
        kept.append(song);
    }
    if (kept.isEmpty())
        co_return;
    // Nothing playable at or after startIndex: the last song kept before it is taken.
    if (start < 0)
        start = int(kept.size()) - 1;
    // The state is copied only after this wait, so a change made meanwhile, such as another mode,
    // is not overwritten by an old copy.
    co_await guard(shutVoiceUp());
    MelodeckPlayerState next = state_;
    next.queue = std::move(kept);
    next.index = start;
    next.source = std::move(source);
    setState(std::move(next));
    // A new queue drops the running listening time without a report.
    clockStartMs_.reset();
    co_await guard(startCurrent());
}

// Loads and starts the song at state_.index. playing turns true before the load, so the page shows
// the intent at once; length, clock, lyric and play report follow only when the load succeeded and
// is still the newest.
QCoro::Task<> MelodeckPlayerNotifier::startCurrent()
{
    OwnerGuard guard(this);
    if (!state_.hasSong())
        co_return;
    // If song A starts as 5 and B as 6 while A loads, A finds 5 != 6 afterwards and leaves the
    // state alone, whether its load worked or failed.
    const quint64 generation = ++generation_;
    if (!state_.playing) {
        MelodeckPlayerState next = state_;
        next.playing = true;
        setState(std::move(next));
    }
    // The last song's lyric goes before the load, so position events during it do not push its
    // lines under the new title.
    notificationLyric_ = MelodeckLyric{};
    lastLyricLine_.clear();
    syncSession(true);
    // A copy, because state_ may be replaced during the wait and a pointer from current() would
    // then dangle.
    const MelodeckSong song = *state_.current();
    try {
        const qint64 durationMs = co_await guard(startEngine(song));
        // Another song started while this one loaded: it owns the state now.
        if (generation != generation_)
            co_return;
        MelodeckPlayerState next = state_;
        next.durationMs = std::max<qint64>(0, durationMs);
        next.positionMs = 0;
        next.playing = true;
        setState(std::move(next));
        // The second full publish of this start: the first named the song before loading, this one
        // adds its length.
        syncSession(true);
        // Started after the load, so time spent opening the source does not count as listening.
        startClock();
        // Not awaited: the lyric may come late or fail while the song already plays.
        spawn(loadNotificationLyric(song), tag());
        // Starting the same song twice in a row is reported once; A, B, A is reported three times.
        if (song.id != lastReportedSongId_) {
            lastReportedSongId_ = song.id;
            spawn(ports_->reportPlay(song), tag());
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        // The load of a song that a newer one replaced is no failure to show.
        if (generation != generation_)
            co_return;
        logPlayerLine(QStringLiteral("播放失败：") + playerErrorText(e));
        // Takes back the playing flag set before the load; the queue and index stay, so the failed
        // song remains the current one.
        MelodeckPlayerState next = state_;
        next.playing = false;
        setState(std::move(next));
        syncSession();
    }
}

QCoro::Task<qint64> MelodeckPlayerNotifier::startEngine(MelodeckSong song)
{
    OwnerGuard guard(this);
    // Made at the first song and reused for later ones, so the signals are connected just once.
    if (!engine_) {
        engine_ = audio_.create();
        AudioPlayer* engine = engine_.get();
        subscriptions_ << connect(engine, &AudioPlayer::positionChanged, this,
                                  &MelodeckPlayerNotifier::onEnginePosition)
                       << connect(engine, &AudioPlayer::durationChanged, this,
                                  &MelodeckPlayerNotifier::onEngineDuration)
                       << connect(engine, &AudioPlayer::playingChanged, this,
                                  &MelodeckPlayerNotifier::onEnginePlaying)
                       << connect(engine, &AudioPlayer::processingStateChanged, this,
                                  &MelodeckPlayerNotifier::onEngineState);
    }
    const std::optional<QString> path = ports_->downloadedPath(song.id);
    // A downloaded file wins over the link; an empty path counts as no download.
    const QString source = path && !path->isEmpty() ? *path : song.audioUrl;
    // A count and not a flag, since a second load can begin before the first ends: 2 falls to 1
    // and onEnginePlaying still ignores the engine.
    ++loads_;
    try {
        co_await guard(engine_->setSource(source));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        // Without this a failed load would leave the count above zero and later playing signals
        // would be dropped. OwnerGone skips it, because loads_ belongs to the player that is gone.
        --loads_;
        throw;
    }
    // Lowered before play, so the playing signal of this very start gets through.
    --loads_;
    playWithoutWaiting();
    co_return engine_->durationMs();
}

void MelodeckPlayerNotifier::playWithoutWaiting()
{
    if (engine_)
        spawn(playDetached(engine_.get()), tag());
}

QCoro::Task<> MelodeckPlayerNotifier::moveTo(int index)
{
    MelodeckPlayerState next = state_;
    next.index = index;
    // Zeroed before the load, so the page does not show the old song's position under the new one.
    // The index is not checked here; callers pass one inside the queue.
    next.positionMs = 0;
    setState(std::move(next));
    co_await startCurrent();
}

int MelodeckPlayerNotifier::nextIndex() const
{
    const int size = int(state_.queue.size());
    const int index = state_.index;
    // Returning the current index tells next to restart the song instead of loading it again.
    if (size < 2)
        return index;
    // Single behaves like order here, as its repeat is settled in next. In a queue of three, 0
    // leads to 1 and 2 wraps to 0.
    if (state_.mode != MelodeckPlayMode::shuffle)
        return index + 1 < size ? index + 1 : 0;
    const int drawn = ports_->randomBelow(size);
    if (drawn != index)
        return drawn;
    // A draw of the current song moves one on, so shuffle does not repeat it. In a queue of four
    // at index 2, a draw of 2 gives 3; at index 3, a draw of 3 wraps to 0.
    return drawn + 1 < size ? drawn + 1 : 0;
}

QCoro::Task<> MelodeckPlayerNotifier::next(bool automatic)
{
    OwnerGuard guard(this);
    if (state_.queue.isEmpty())
        co_return;
    // Must come before the index moves, because the time is credited to the song that is current
    // at the call.
    reportElapsed();
    // Only a song that ended by itself repeats in single mode.
    if (automatic && state_.mode == MelodeckPlayMode::single) {
        co_await guard(restartCurrent());
        co_return;
    }
    const int target = nextIndex();
    if (target == state_.index)
        co_await guard(restartCurrent());
    else
        co_await guard(moveTo(target));
}

QCoro::Task<> MelodeckPlayerNotifier::previous()
{
    OwnerGuard guard(this);
    if (state_.queue.isEmpty())
        co_return;
    // Whole seconds: at 2999 ms the quotient is 2 and the player goes back a song, at 3000 ms it
    // rewinds this one. The rewind leaves the listening clock running, so nothing is reported yet.
    if (state_.positionMs / 1000 >= 3) {
        co_await guard(seek(0));
        co_return;
    }
    reportElapsed();
    // Steps back in queue order in every mode, shuffle too; from index 0 it wraps to the last
    // song.
    const int target = state_.index <= 0 ? int(state_.queue.size()) - 1 : state_.index - 1;
    if (target == state_.index)
        co_await guard(restartCurrent());
    else
        co_await guard(moveTo(target));
}

QCoro::Task<> MelodeckPlayerNotifier::seek(qint64 positionMs)
{
    OwnerGuard guard(this);
    if (!state_.hasSong())
        co_return;
    if (engine_)
        co_await guard(engine_->seek(positionMs));
    // Copied after the engine's wait, so position events that arrived meanwhile are not undone
    // beyond the position itself.
    MelodeckPlayerState next = state_;
    next.positionMs = std::max<qint64>(0, positionMs);
    setState(std::move(next));
    syncSession();
}

QCoro::Task<> MelodeckPlayerNotifier::toggle()
{
    if (!state_.hasSong())
        co_return;
    if (state_.playing)
        co_await pauseNow();
    else
        co_await resume();
}

QCoro::Task<> MelodeckPlayerNotifier::pause()
{
    // Does nothing when already paused, unlike the session's pause button, which goes straight to
    // pauseNow.
    if (state_.playing)
        co_await pauseNow();
}

void MelodeckPlayerNotifier::cycleMode()
{
    MelodeckPlayerState next = state_;
    next.mode = nextPlayMode(next.mode);
    // No syncSession here, as the mode is not part of what the session is told.
    setState(std::move(next));
}

// Rewinds the source already loaded. generation_ does not rise, and neither a play report nor a
// lyric load follows.
QCoro::Task<> MelodeckPlayerNotifier::restartCurrent()
{
    OwnerGuard guard(this);
    if (engine_)
        co_await guard(engine_->seek(0));
    playWithoutWaiting();
    // Overwrites any running start time, so next and previous call reportElapsed before coming
    // here.
    startClock();
    MelodeckPlayerState next = state_;
    next.playing = true;
    next.positionMs = 0;
    setState(std::move(next));
    syncSession();
}

QCoro::Task<> MelodeckPlayerNotifier::pauseNow()
{
    OwnerGuard guard(this);
    if (engine_)
        co_await guard(engine_->pause());
    // Reported once the engine has paused. This also empties the clock, so a second pause in a row
    // reports nothing.
    reportElapsed();
    MelodeckPlayerState next = state_;
    next.playing = false;
    setState(std::move(next));
    syncSession();
}

QCoro::Task<> MelodeckPlayerNotifier::resume()
{
    OwnerGuard guard(this);
    // Decided before the seek, whose position events could change the answer. An unknown length of
    // 0 must not count as ended, or 0 >= 0 would be true.
    const bool atEnd = state_.durationMs > 0 && state_.positionMs >= state_.durationMs;
    if (atEnd && engine_)
        co_await guard(engine_->seek(0));
    playWithoutWaiting();
    startClock();
    MelodeckPlayerState next = state_;
    next.playing = true;
    if (atEnd)
        next.positionMs = 0;
    setState(std::move(next));
    syncSession();
}

void MelodeckPlayerNotifier::startClock()
{
    // Monotonic time, so a change of the system's date or time does not bend the listening time.
    clockStartMs_ = clock_.monotonicMs();
}

void MelodeckPlayerNotifier::reportElapsed()
{
    // Takes the start and clears it in one go, so no stretch is reported twice, even when there is
    // no song to credit.
    const std::optional<qint64> start = std::exchange(clockStartMs_, std::nullopt);
    const MelodeckSong* song = state_.current();
    if (!start || !song)
        return;
    // Part seconds are cut: from 5000 to 17900 ms gives 12. Under one second gives 0 and is not
    // reported.
    const qint64 seconds = (clock_.monotonicMs() - *start) / 1000;
    if (seconds > 0)
        spawn(ports_->reportPlayTime(*song, seconds), tag());
}

void MelodeckPlayerNotifier::syncSession(bool withQueue)
{
    const MelodeckSong* song = state_.current();
    // The engine's own events and the step that caused them often report the
    // same thing: the session hears each state once.
    const PublishedSession now{song ? song->id : 0, state_.index, state_.playing,
                               state_.positionMs, state_.durationMs};
    // withQueue skips the comparison, because the queue is not part of PublishedSession and may
    // have changed while the rest is equal.
    if (!withQueue && published_ == now)
        return;
    published_ = now;
    if (handler_) {
        if (!song) {
            handler_->publishIdle();
        } else {
            if (withQueue)
                handler_->publishQueue(state_.queue, state_.index);
            handler_->publishState(state_.durationMs, state_.index, state_.playing,
                                   state_.positionMs);
        }
    }
    if (handler_)
        return;
    // Without a handler the window's own channel is used; it takes seconds, so 1500 ms goes out as
    // 1.5.
    if (!song)
        ports_->clearNowPlaying();
    else
        ports_->updateNowPlaying(*song, state_.playing, double(state_.positionMs) / 1000.0,
                                 double(state_.durationMs) / 1000.0);
}

QCoro::Task<> MelodeckPlayerNotifier::loadNotificationLyric(MelodeckSong song)
{
    OwnerGuard guard(this);
    // Compares ids and not generation_, so a lyric still counts when the same song was started
    // again meanwhile.
    const auto stillCurrent = [this, &song] {
        const MelodeckSong* current = state_.current();
        return current && current->id == song.id;
    };
    try {
        MelodeckLyric quick = co_await guard(ports_->quickLyric(song));
        if (!stillCurrent())
            co_return;
        if (quick.hasTimeline()) {
            notificationLyric_ = std::move(quick);
            pushLyricLine();
            co_return;
        }
        // Asked only when the quick lyric has no timeline, since a line can be picked by position
        // only from a timed one.
        MelodeckLyric full = co_await guard(ports_->timelineLyric(song));
        if (stillCurrent() && full.hasTimeline()) {
            notificationLyric_ = std::move(full);
            pushLyricLine();
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception& e) {
        logPlayerLine(QStringLiteral("通知栏歌词取不到（不影响播放）：") + playerErrorText(e));
    }
}

void MelodeckPlayerNotifier::pushLyricLine()
{
    if (!handler_)
        return;
    const QString line = notificationLyric_.hasTimeline()
                             ? notificationLyric_.lineAt(state_.positionMs)
                             : QString();
    // Position events call this far more often than the line changes, so only a new line is
    // published.
    if (line == lastLyricLine_)
        return;
    lastLyricLine_ = line;
    handler_->publishLyric(line);
}

// The comparison with state_.playing drops echoes of the player's own steps; what gets through is
// a change the engine made first.
void MelodeckPlayerNotifier::onEnginePlaying(bool playing)
{
    // While a song loads the player is about to play, whatever the engine
    // says about the source it is leaving.
    if (loads_ > 0 || playing == state_.playing)
        return;
    MelodeckPlayerState next = state_;
    next.playing = playing;
    setState(std::move(next));
    syncSession();
}

void MelodeckPlayerNotifier::onEngineState(AudioProcessingState state)
{
    // true marks the end of a song: single repeats it, order wraps from the last song to the
    // first.
    if (state == AudioProcessingState::completed)
        spawn(next(true), tag());
}

void MelodeckPlayerNotifier::onEngineDuration(qint64 durationMs)
{
    // An engine that does not know the length yet must not wipe one already known. A length that
    // arrives after the load is filled in here.
    if (durationMs <= 0 || durationMs == state_.durationMs)
        return;
    MelodeckPlayerState next = state_;
    next.durationMs = durationMs;
    setState(std::move(next));
    syncSession();
}

void MelodeckPlayerNotifier::onEnginePosition(qint64 positionMs)
{
    MelodeckPlayerState next = state_;
    next.positionMs = positionMs;
    setState(std::move(next));
    // The session is not synced at each tick; it hears the position with the next play, pause,
    // seek or change of length.
    pushLyricLine();
}

const Provider<MelodeckPlayerNotifier> melodeckPlayerProvider{
    QStringLiteral("melodeckPlayer"), [](WindowContainer& c) {
        // A null handler is allowed and sends the player to the window's now-playing channel
        // instead.
        MelodeckMediaHandler* handler = c.read(melodeckAudioServiceProvider).handler();
        return std::make_unique<MelodeckPlayerNotifier>(
            c.read(audioPlayerFactoryProvider), c.read(clockProvider),
            std::make_unique<WindowPlayerPorts>(c), handler);
    }};

QCoro::Task<> pauseMelodeckForCall(WindowContainer& container)
{
    // Asked first, because read would build the player.
    if (container.isCreated(melodeckPlayerProvider))
        co_await container.read(melodeckPlayerProvider).pause();
}

} // namespace tessaro
