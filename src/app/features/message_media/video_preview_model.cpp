/*
 * Plays one video with a QMediaPlayer that is made for each opening and feeds a sink that lives as
 * long as the model. setUrl() and setServices() may come in either order, and an opening starts
 * once the services are there. open() builds and starts the player, onStatus() marks it ready, and
 * fail() goes through release() to take it down. State goes out through changed(), position and
 * buffering through progressChanged(). Saving works from the address alone and needs no player.
 */
#include "features/message_media/video_preview_model.h"
#include "features/message_media/window_texts.h"

#include "core/audio/audio_source.h"
#include "core/media/media_saver.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/util/busy_flag.h"
#include "core/util/log.h"
#include "core/util/media_format.h"
#include "core/util/owner_guard.h"
#include "core/util/spawn.h"
#include "features/message_media/message_media_view.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QMediaTimeRange>
#include <QQmlEngine>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <exception>

namespace tessaro {

namespace {
constexpr QStringView videoTag = u"[视频]";
}

const Provider<AudioOutputSetting> videoPreviewAudioProvider{
    QStringLiteral("videoPreviewAudio"),
    [](WindowContainer&) { return std::make_unique<AudioOutputSetting>(); }};

VideoPreviewModel::VideoPreviewModel(QObject* parent)
    : QObject(parent), stream_(new CallMediaStream(QStringLiteral("videoPreview"), this))
{
    stream_->setTracks(true, true);
    // The frame size is taken on this thread from the frames themselves: the
    // sink's own size would be read under the lock its decoder thread holds.
    connect(
        stream_->videoSink(), &QVideoSink::videoFrameChanged, this,
        [this](const QVideoFrame& frame) {
            // Frames arrive many times a second; without this check each one would make QML
            // evaluate its bindings on changed() again.
            if (frame.size() == frameSize_)
                return;
            frameSize_ = frame.size();
            emit changed();
        },
        Qt::QueuedConnection);
}

VideoPreviewModel::~VideoPreviewModel()
{
    // Stops the sound and cuts the player's signals while the members they touch still exist.
    release();
}

void VideoPreviewModel::componentComplete()
{
    // A saver means setServices() has already run, so services given by hand are not replaced by
    // the window's.
    if (saver_)
        return;
    WindowContext* context = WindowContext::of(qmlEngine(this));
    if (!context)
        return;
    WindowContainer& c = context->container();
    WindowTexts texts = windowTexts(c);
    setServices(&c.read(mediaSaverProvider), c.read(desktopFeaturesProvider),
                c.read(appPathsProvider), c.read(videoPreviewAudioProvider),
                std::move(texts.translate), std::move(texts.toast));
}

void VideoPreviewModel::setServices(MediaSaver* saver, bool desktopMode, AppPaths paths,
                                    AudioOutputSetting audio, Translate translate,
                                    std::function<void(const QString&)> toast)
{
    saver_ = saver;
    desktopMode_ = desktopMode;
    paths_ = std::move(paths);
    audio_ = std::move(audio);
    translate_ = std::move(translate);
    toast_ = std::move(toast);
    // Gives bindings that call t() something to follow, so they can fetch their texts again now
    // that translate_ is set.
    ++revision_;
    emit changed();
    // With no address yet, open() ends as failed; setUrl() clears that state when the address
    // comes.
    if (!player_ && !failed_)
        open();
}

void VideoPreviewModel::setUrl(const QString& url)
{
    if (url == url_)
        return;
    url_ = url;
    emit changed();
    // paths_ being set stands for the services having come. Before that the address is only
    // stored, and setServices() opens it.
    if (paths_) {
        release();
        failed_ = false;
        open();
    }
}

bool VideoPreviewModel::playing() const
{
    return ready_ && player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}

qint64 VideoPreviewModel::position() const
{
    return player_ ? player_->position() : 0;
}

qint64 VideoPreviewModel::duration() const
{
    return player_ ? player_->duration() : 0;
}

double VideoPreviewModel::aspectRatio() const
{
    // Also covers the time before the first frame, when QSize is still invalid, and avoids
    // dividing by zero. A 1280 by 720 frame gives about 1.78.
    if (frameSize_.width() <= 0 || frameSize_.height() <= 0)
        return 16.0 / 9.0;
    return double(frameSize_.width()) / double(frameSize_.height());
}

QString VideoPreviewModel::t(const QString& key) const
{
    return translate_ ? translate_(key, {}) : key;
}

// Expects no player in place: setUrl() and retry() release the old one first, and setServices()
// checks for one. Otherwise the old player would go on as a child of the model with nothing
// pointing to it.
void VideoPreviewModel::open()
{
    if (url_.isEmpty()) {
        fail(QStringLiteral("empty link"));
        return;
    }
    QUrl source;
    if (isWebAddress(url_)) {
        source = QUrl(url_);
    } else {
        // A local file only inside our own folders.
        try {
            source = resolveAudioSource(url_, *paths_);
        } catch (const std::exception& e) {
            fail(QString::fromUtf8(e.what()));
            return;
        }
    }
    player_ = new QMediaPlayer(this);
    // Each output is a child of the player, so deleting the player takes it along and release()
    // need only clear the pointer.
    switch (audio_.kind) {
    case AudioOutputSetting::Kind::systemDefault:
        output_ = new QAudioOutput(player_);
        break;
    case AudioOutputSetting::Kind::device:
        output_ = new QAudioOutput(audio_.device, player_);
        break;
    case AudioOutputSetting::Kind::none:
        output_ = new QAudioOutput(QAudioDevice(), player_);
        output_->setMuted(true);
        break;
    }
    output_->setVolume(audio_.volume);
    player_->setAudioOutput(output_);
    player_->setVideoSink(stream_->videoSink());
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, &VideoPreviewModel::onStatus);
    connect(player_, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) {
                fail(text.isEmpty() ? QStringLiteral("player error") : text);
            });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, &VideoPreviewModel::changed);
    // Shared by three signals, as a change of position, length or buffer each moves the result.
    // The furthest point reached counts: with a length of 100000 ms, position 20000 and data up to
    // 45000, buffered_ is 0.45. With no range reported the position alone counts, giving 0.2. An
    // unknown length gives 0.
    const auto progress = [this] {
        if (!player_)
            return;
        const qint64 length = player_->duration();
        qint64 arrived = player_->position();
        const QMediaTimeRange range = player_->bufferedTimeRange();
        if (!range.isEmpty())
            arrived = std::max(arrived, range.latestTime());
        buffered_ = length > 0 ? std::clamp(double(arrived) / double(length), 0.0, 1.0) : 0.0;
        emit progressChanged();
    };
    connect(player_, &QMediaPlayer::positionChanged, this, progress);
    connect(player_, &QMediaPlayer::durationChanged, this, progress);
    connect(player_, &QMediaPlayer::bufferProgressChanged, this, progress);
    player_->setSource(source);
    player_->play();
}

void VideoPreviewModel::onStatus()
{
    if (!player_)
        return;
    switch (player_->mediaStatus()) {
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia:
        // Only the first of these statuses emits; later changes between buffering and buffered
        // leave ready_ alone. A stall falls to the default branch, so a video that has opened
        // stays ready.
        if (!ready_) {
            ready_ = true;
            emit changed();
        }
        break;
    case QMediaPlayer::InvalidMedia:
        fail(player_->errorString().isEmpty() ? QStringLiteral("invalid media")
                                              : player_->errorString());
        break;
    default:
        break;
    }
}

// The first failure is the one kept: release() disconnects the player, so an invalid status
// following an error is not reported a second time.
void VideoPreviewModel::fail(const QString& error)
{
    logEvent(videoTag, QStringLiteral("打开失败：") + error);
    release();
    failed_ = true;
    emit changed();
}

void VideoPreviewModel::release()
{
    // Reset even without a player, which lets callers release at any time and more than once.
    ready_ = false;
    buffered_ = 0;
    if (!player_)
        return;
    QMediaPlayer* player = player_;
    // Cleared before stop(), so whatever asks for the state meanwhile finds no player. The signals
    // are cut before stop() too, or its state change would come back as changed().
    player_ = nullptr;
    output_ = nullptr;
    player->disconnect(this);
    player->stop();
    // The sink belongs to the stream and outlives this player; it has to be free for the next one.
    player->setVideoSink(nullptr);
    // Possibly inside one of its own signals: it goes on a later turn, with
    // its output.
    player->setParent(nullptr);
    player->deleteLater();
}

void VideoPreviewModel::tap()
{
    if (failed_)
        retry();
    else
        toggle();
}

void VideoPreviewModel::retry()
{
    release();
    failed_ = false;
    // Emitted before open(), so the page leaves the failed state even if opening fails again at
    // once.
    emit changed();
    open();
}

void VideoPreviewModel::toggle()
{
    if (!ready_ || !player_)
        return;
    if (player_->playbackState() == QMediaPlayer::PlayingState)
        player_->pause();
    else
        player_->play();
}

void VideoPreviewModel::seekTo(double fraction)
{
    // A fraction means nothing while the length is unknown. With 80000 ms, 0.25 goes to 20000, and
    // 1.7 is clamped to the end.
    if (!ready_ || !player_ || player_->duration() <= 0)
        return;
    player_->setPosition(qint64(std::clamp(fraction, 0.0, 1.0) * double(player_->duration())));
}

void VideoPreviewModel::saveVideo()
{
    spawn(save(), QStringLiteral("videoPreview.save"));
}

QCoro::Task<> VideoPreviewModel::save()
{
    // saving_ is tested and taken before the first co_await, so a second tap during a download
    // returns here.
    if (saving_ || !saver_)
        co_return;
    // Wraps the wait so that the coroutine does not carry on with a model destroyed during the
    // download.
    const OwnerGuard guard(this);
    // Every way out frees the button, a download that went without an answer too.
    const BusyFlag busy(this, saving_, [this] { emit changed(); });
    const QString name = name_.isEmpty() ? fileNameFromUrl(url_) : name_;
    QString failure;
    try {
        co_await guard(saver_->saveVideoToGallery(url_, name));
    } catch (const OwnerGone&) {
        // Has to precede the general clauses: they would swallow it, and the lines below would
        // then use members that are gone.
        throw;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown");
    }
    if (failure.isEmpty()) {
        if (toast_)
            toast_(t(savedMediaToastKey(desktopMode_)));
    } else {
        // The cause goes only to the log; the user gets the same network text whatever went wrong.
        logEvent(videoTag, QStringLiteral("保存失败：") + failure);
        if (toast_)
            toast_(t(QStringLiteral("network.error")));
    }
}

} // namespace tessaro
