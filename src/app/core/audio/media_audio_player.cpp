/*
 * Drives a QMediaPlayer and turns its signals into results that coroutines can await. setSource()
 * and play() each keep an AudioWait, in load_ and play_; onMediaStatus and onError complete them
 * through finishLoad and finishPlay, which hand the waiters to resumeLater. Status changes are
 * also reduced to a processing state for listeners. release(), reached from dispose() and the
 * destructor, ends both waits, after which the operations that call checkUsable() throw.
 */
#include "core/audio/media_audio_player.h"

#include "core/audio/audio_source.h"
#include "core/util/resume_later.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaDevices>

namespace tessaro {
namespace {

// Serves as the unique_ptr deleter, so a reset() inside a signal of the object leaves it alive
// until the event loop runs again.
template <typename T> void deleteObjectLater(T* object)
{
    if (object)
        object->deleteLater();
}

std::exception_ptr failure(const QString& text)
{
    return std::make_exception_ptr(AudioPlayerError(text.toStdString()));
}

// Loaded and buffered media both count as ready.
AudioProcessingState stateOf(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::LoadingMedia:
        return AudioProcessingState::loading;
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        return AudioProcessingState::ready;
    case QMediaPlayer::StalledMedia:
    case QMediaPlayer::BufferingMedia:
        return AudioProcessingState::buffering;
    case QMediaPlayer::EndOfMedia:
        return AudioProcessingState::completed;
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::InvalidMedia:
        break;
    }
    return AudioProcessingState::idle;
}

} // namespace

MediaAudioPlayer::MediaAudioPlayer(AppPaths paths, const AudioOutputSetting& output,
                                   QObject* parent)
    : AudioPlayer(parent), paths_(std::move(paths)),
      player_(new QMediaPlayer, &deleteObjectLater<QMediaPlayer>),
      output_(nullptr, &deleteObjectLater<QAudioOutput>)
{
    switch (output.kind) {
    case AudioOutputSetting::Kind::systemDefault:
        output_.reset(new QAudioOutput);
        break;
    case AudioOutputSetting::Kind::device:
        output_.reset(new QAudioOutput(output.device));
        break;
    // Even silent playback gets an output object, so the code below can use output_ without a null
    // check.
    case AudioOutputSetting::Kind::none:
        output_.reset(new QAudioOutput(QAudioDevice()));
        output_->setMuted(true);
        break;
    }
    output_->setVolume(output.volume);
    player_->setAudioOutput(output_.get());
    connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this,
            &MediaAudioPlayer::onMediaStatus);
    connect(player_.get(), &QMediaPlayer::errorOccurred, this, &MediaAudioPlayer::onError);
    connect(player_.get(), &QMediaPlayer::playbackStateChanged, this,
            [this](QMediaPlayer::PlaybackState state) {
                const bool playing = state == QMediaPlayer::PlayingState;
                // Paused and stopped both count as not playing, so going from one to the other
                // emits nothing.
                if (playing == playing_)
                    return;
                playing_ = playing;
                emit playingChanged(playing);
            });
    connect(player_.get(), &QMediaPlayer::positionChanged, this,
            [this](qint64 ms) { emit positionChanged(std::max<qint64>(0, ms)); });
    connect(player_.get(), &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        // A duration of zero, as after clearing the source, is not passed on.
        if (ms > 0)
            emit durationChanged(ms);
    });
}

MediaAudioPlayer::~MediaAudioPlayer()
{
    release();
}

// Its callers are coroutines, so the exception reaches the user when the returned task is awaited.
void MediaAudioPlayer::checkUsable() const
{
    if (disposed_)
        throw AudioPlayerError("audio player disposed");
}

QCoro::Task<> MediaAudioPlayer::setSource(QString source)
{
    checkUsable();
    // Resolved before anything changes: a refused or missing source leaves the current one loaded
    // and playing.
    const QUrl url = resolveAudioSource(source, paths_);
    // Replacing the source ends a pending play() normally but makes a pending setSource() fail.
    finishPlay(nullptr);
    finishLoad(failure(QStringLiteral("replaced by another source")));
    source_ = source;
    // The local copy shares its state with load_. If the status settles below, finishLoad empties
    // load_ before the await, and this copy still carries the result.
    const AudioWait wait;
    load_ = wait;
    // Clearing first makes the same address load again (after a failure too).
    player_->setSource(QUrl());
    setState(AudioProcessingState::loading);
    player_->setSource(url);
    // The status may already be settled.
    onMediaStatus(player_->mediaStatus());
    auto awaiter = wait.wait();
    co_await awaiter;
}

QCoro::Task<> MediaAudioPlayer::setLoopMode(AudioLoopMode mode)
{
    checkUsable();
    player_->setLoops(mode == AudioLoopMode::one ? QMediaPlayer::Infinite : 1);
    co_return;
}

QCoro::Task<> MediaAudioPlayer::play()
{
    checkUsable();
    // load_ is set only while a load is pending, so playing before setSource() has finished
    // throws.
    if (source_.isEmpty() || load_)
        throw AudioPlayerError("no source loaded");
    // Calls made while a play is pending share its wait. pause() leaves that wait open, so play,
    // pause, play resumes the sound and both callers return together.
    if (!play_ || play_->done())
        play_ = AudioWait();
    const AudioWait wait = *play_;
    player_->play();
    auto awaiter = wait.wait();
    co_await awaiter;
}

QCoro::Task<> MediaAudioPlayer::stop()
{
    checkUsable();
    player_->stop();
    // Callers of play() return without an error, just as at the end of the media.
    finishPlay(nullptr);
    co_return;
}

QCoro::Task<> MediaAudioPlayer::pause()
{
    checkUsable();
    // With nothing loaded this does nothing, where play() would throw.
    if (!source_.isEmpty() && !load_)
        player_->pause();
    co_return;
}

QCoro::Task<> MediaAudioPlayer::seek(qint64 positionMs)
{
    checkUsable();
    // A negative position is raised to 0; there is no upper limit here.
    player_->setPosition(std::max<qint64>(0, positionMs));
    co_return;
}

QCoro::Task<> MediaAudioPlayer::dispose()
{
    release();
    co_return;
}

// Runs its steps once, however often it is called. Disconnecting comes first, so stopping the
// player triggers none of the handlers and no playingChanged is emitted. A pending play() ends
// normally and a pending load fails. The output is detached before either object is given up.
void MediaAudioPlayer::release()
{
    if (disposed_)
        return;
    disposed_ = true;
    playing_ = false;
    player_->disconnect(this);
    player_->stop();
    finishPlay(nullptr);
    finishLoad(failure(QStringLiteral("audio player disposed")));
    player_->setAudioOutput(nullptr);
    player_.reset();
    output_.reset();
}

qint64 MediaAudioPlayer::durationMs() const
{
    // The player is gone after release(), so the answer is then 0.
    return player_ ? std::max<qint64>(0, player_->duration()) : 0;
}

qint64 MediaAudioPlayer::positionMs() const
{
    return player_ ? std::max<qint64>(0, player_->position()) : 0;
}

void MediaAudioPlayer::onMediaStatus(QMediaPlayer::MediaStatus status)
{
    if (status == QMediaPlayer::NoMedia && load_)
        return; // the clearing step of setSource
    // The same reason goes to both waits; whichever is not pending ignores it.
    if (status == QMediaPlayer::InvalidMedia) {
        const QString why = player_->errorString();
        finishLoad(failure(why.isEmpty() ? QStringLiteral("unplayable source") : why));
        finishPlay(failure(why.isEmpty() ? QStringLiteral("unplayable source") : why));
        setState(AudioProcessingState::idle);
        return;
    }
    const AudioProcessingState state = stateOf(status);
    // Buffering and completed also prove that the source could be opened, so they end a pending
    // load too.
    if (state == AudioProcessingState::ready || state == AudioProcessingState::buffering ||
        state == AudioProcessingState::completed)
        finishLoad(nullptr);
    if (state == AudioProcessingState::completed && playing_) {
        // Stopped before the end is told, so a listener may play again at once.
        playing_ = false;
        emit playingChanged(false);
    }
    setState(state);
    if (state == AudioProcessingState::completed)
        finishPlay(nullptr);
}

// Ends the waits but leaves the processing state alone; that follows the media status.
void MediaAudioPlayer::onError(QMediaPlayer::Error error, const QString& text)
{
    if (error == QMediaPlayer::NoError)
        return;
    const QString why = text.isEmpty() ? QStringLiteral("playback error") : text;
    finishLoad(failure(why));
    finishPlay(failure(why));
}

// Without a pending load this does nothing, so "loaded" followed by "buffered" is harmless. load_
// is emptied at once while the waiters run later, so a caller returning from setSource() can play
// straight away.
void MediaAudioPlayer::finishLoad(std::exception_ptr error)
{
    if (!load_)
        return;
    auto waiters = load_->finish(std::move(error));
    load_.reset();
    resumeLater(std::move(waiters));
}

void MediaAudioPlayer::finishPlay(std::exception_ptr error)
{
    if (!play_)
        return;
    auto waiters = play_->finish(std::move(error));
    play_.reset();
    resumeLater(std::move(waiters));
}

// Repeated states are dropped: "loaded" then "buffered" announces ready once. The state is stored
// before the signal, so a listener that asks for it gets the new one.
void MediaAudioPlayer::setState(AudioProcessingState state)
{
    if (state == state_)
        return;
    state_ = state;
    emit processingStateChanged(state);
}

} // namespace tessaro
