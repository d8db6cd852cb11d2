/*
 * Imitates an audio player through state changes, signals and two optional waits: play_ for a
 * running playback and load_ for a held load. Whatever ends a wait finishes it, clears the member
 * and resumes the waiting coroutines. The factory holds the scripted failures, durations and
 * switches as well as the journal, and players read them through a reference, so it must outlive
 * them.
 */
#include "fake_audio_player.h"

#include "core/util/resume_later.h"

namespace tessaro::test {

FakeAudioPlayer::FakeAudioPlayer(FakeAudioPlayerFactory& factory, int index)
    : factory_(factory), index_(index)
{}

FakeAudioPlayer::~FakeAudioPlayer()
{
    // Like the real player: waits that end with the player resume later, so
    // their owners are already gone when they do.
    std::vector<std::coroutine_handle<>> waiters;
    // A pending play() ends without an error, a held load with one, as in dispose().
    if (play_)
        waiters = play_->finish();
    if (load_) {
        auto more =
            load_->finish(std::make_exception_ptr(AudioPlayerError("audio player disposed")));
        waiters.insert(waiters.end(), more.begin(), more.end());
    }
    resumeLater(std::move(waiters));
}

void FakeAudioPlayer::record(const QString& call)
{
    factory_.journal_.append(QString::number(index_) + QLatin1Char(':') + call);
}

// Signals go out on a real change only, and after the member is set, so a listener reading the
// player sees the new value. setPlaying() works the same way.
void FakeAudioPlayer::setState(AudioProcessingState state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit processingStateChanged(state);
}

void FakeAudioPlayer::setPlaying(bool playing)
{
    if (playing_ == playing)
        return;
    playing_ = playing;
    emit playingChanged(playing);
}

// Reports even an unchanged position, unlike the state setters.
void FakeAudioPlayer::tick(qint64 positionMs)
{
    positionMs_ = positionMs;
    emit positionChanged(positionMs);
}

void FakeAudioPlayer::reportDuration(qint64 durationMs)
{
    durationMs_ = durationMs;
    emit durationChanged(durationMs);
}

void FakeAudioPlayer::endPlay(std::exception_ptr error)
{
    setPlaying(false);
    if (!play_)
        return;
    // The wait is cleared before its coroutines run, because one of them may call play() again at
    // once and must then get a wait of its own.
    auto waiters = play_->finish(std::move(error));
    play_.reset();
    AudioWait::resumeAll(waiters);
}

QCoro::Task<> FakeAudioPlayer::setSource(QString source)
{
    // The call is recorded before the disposed check, here and in the other methods, so the
    // journal also shows calls that throw.
    record(QStringLiteral("setSource ") + source);
    if (disposed_)
        throw AudioPlayerError("audio player disposed");
    // A new source ends the old playback quietly but makes a load still held fail in its caller.
    endPlay(nullptr);
    endLoad(std::make_exception_ptr(AudioPlayerError("replaced by another source")));
    source_ = source;
    durationMs_ = 0;
    positionMs_ = 0;
    setState(AudioProcessingState::loading);
    if (factory_.holdLoads_) {
        const AudioWait wait;
        load_ = wait;
        // A held load's failure is settled now, so a later failSource() does not touch it; its
        // duration is looked up on release.
        if (const auto it = factory_.failures_.constFind(source); it != factory_.failures_.cend())
            loadError_ = std::make_exception_ptr(AudioPlayerError(it->toStdString()));
        else
            loadError_ = nullptr;
        auto awaiter = wait.wait();
        co_await awaiter;
        co_return;
    }
    if (const auto it = factory_.failures_.constFind(source); it != factory_.failures_.cend()) {
        setState(AudioProcessingState::idle);
        throw AudioPlayerError(it->toStdString());
    }
    durationMs_ = factory_.durations_.value(source, 0);
    setState(AudioProcessingState::ready);
}

// Duration and state are set before the waiters resume, so the code after setSource() already sees
// a ready player, or an idle one if the load failed.
void FakeAudioPlayer::releaseLoad()
{
    if (!load_)
        return;
    const std::exception_ptr error = std::exchange(loadError_, nullptr);
    if (!error)
        durationMs_ = factory_.durations_.value(source_, 0);
    setState(error ? AudioProcessingState::idle : AudioProcessingState::ready);
    endLoad(error);
}

void FakeAudioPlayer::endLoad(std::exception_ptr error)
{
    if (!load_)
        return;
    auto waiters = load_->finish(std::move(error));
    load_.reset();
    AudioWait::resumeAll(waiters);
}

QCoro::Task<> FakeAudioPlayer::setLoopMode(AudioLoopMode mode)
{
    record(mode == AudioLoopMode::one ? QStringLiteral("loop one") : QStringLiteral("loop off"));
    if (disposed_)
        throw AudioPlayerError("audio player disposed");
    loop_ = mode;
    co_return;
}

QCoro::Task<> FakeAudioPlayer::play()
{
    record(QStringLiteral("play"));
    if (disposed_)
        throw AudioPlayerError("audio player disposed");
    if (source_.isEmpty() || load_)
        throw AudioPlayerError("no source loaded");
    // A play() during a running or paused playback joins the same wait, so one complete() ends
    // them all. The local copy keeps the wait usable after play_ is cleared.
    if (!play_)
        play_ = AudioWait();
    const AudioWait wait = *play_;
    setPlaying(true);
    // A looping source has no end of its own, so it waits even when plays complete at once.
    if (factory_.completeAtOnce_ && loop_ == AudioLoopMode::off) {
        complete();
        co_return;
    }
    auto awaiter = wait.wait();
    co_await awaiter;
}

// Listeners hear of the stop, then of completed, and only then do the play() callers go on. The
// position stays where the last tick or seek left it.
void FakeAudioPlayer::complete()
{
    if (!play_)
        return;
    // The playback is over before anyone hears of the end, so a listener that
    // plays again at once starts a playback of its own.
    auto waiters = play_->finish(nullptr);
    play_.reset();
    setPlaying(false);
    setState(AudioProcessingState::completed);
    AudioWait::resumeAll(waiters);
}

// Idle is reported first, then the stop, and then play() throws the error. Without a playback
// nothing happens.
void FakeAudioPlayer::fail(const QString& error)
{
    if (!play_)
        return;
    setState(AudioProcessingState::idle);
    endPlay(std::make_exception_ptr(AudioPlayerError(error.toStdString())));
}

QCoro::Task<> FakeAudioPlayer::stop()
{
    record(QStringLiteral("stop"));
    if (disposed_)
        throw AudioPlayerError("audio player disposed");
    // The source stays loaded, so after completed the player is ready again and play() works
    // without another setSource().
    if (!source_.isEmpty() && state_ != AudioProcessingState::ready)
        setState(AudioProcessingState::ready);
    endPlay(nullptr);
    co_return;
}

QCoro::Task<> FakeAudioPlayer::pause()
{
    record(QStringLiteral("pause"));
    if (disposed_)
        throw AudioPlayerError("audio player disposed");
    // play_ is left alone, so the play() callers go on waiting through the pause.
    setPlaying(false);
    co_return;
}

QCoro::Task<> FakeAudioPlayer::seek(qint64 positionMs)
{
    record(QStringLiteral("seek ") + QString::number(positionMs));
    if (disposed_)
        throw AudioPlayerError("audio player disposed");
    // Only the lower end is clamped: seek(-5) is journalled as -5 but reports position 0.
    tick(std::max<qint64>(0, positionMs));
    co_return;
}

QCoro::Task<> FakeAudioPlayer::dispose()
{
    record(QStringLiteral("dispose"));
    // A second dispose is recorded and then ignored, where other calls would throw.
    if (disposed_)
        co_return;
    // Set before the waiters resume, so a coroutine that wakes here and uses the player again gets
    // the disposed error.
    disposed_ = true;
    setState(AudioProcessingState::idle);
    endPlay(nullptr);
    endLoad(std::make_exception_ptr(AudioPlayerError("audio player disposed")));
    co_return;
}

std::unique_ptr<AudioPlayer> FakeAudioPlayerFactory::create()
{
    // The index is the number of players made so far. It stays equal to the position in players_,
    // since a destroyed player leaves a null entry behind.
    auto player = std::make_unique<FakeAudioPlayer>(*this, int(players_.size()));
    players_.emplace_back(player.get());
    return player;
}

// Null for an index out of range as well as for a destroyed player.
FakeAudioPlayer* FakeAudioPlayerFactory::player(int index) const
{
    return index >= 0 && index < int(players_.size()) ? players_[size_t(index)].data() : nullptr;
}

} // namespace tessaro::test
