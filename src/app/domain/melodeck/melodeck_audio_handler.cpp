/*
 * Turns what the music player reports into one system media card, and media keys back into player
 * calls. Each publish method updates a part of the handler's state and ends in show(), which
 * builds the card and passes it on only when it changed. The service's init() creates the handler
 * once a session bus is there, wires its output to SystemMediaSession and binds its buttons.
 */
#include "domain/melodeck/melodeck_audio_handler.h"

#include "core/platform/window_context.h"
#include "core/util/log.h"
#include "core/util/spawn.h"
#include "domain/melodeck/music_card.h"

#include <QPointer>

namespace tessaro {

MelodeckAudioHandler::MelodeckAudioHandler(Publish publish) : publish_(std::move(publish)) {}

void MelodeckAudioHandler::publishQueue(const QList<MelodeckSong>& queue, int index)
{
    if (queue.isEmpty())
        return;
    queue_ = queue;
    // An index outside the queue keeps the current item. A valid one starts afresh, with length 0
    // and no lyric, until the player reports them.
    if (index >= 0 && index < queue.size())
        current_ = Item{queue.at(index), 0, {}};
    show();
}

void MelodeckAudioHandler::publishState(qint64 durationMs, int index, bool playing,
                                        qint64 positionMs)
{
    Q_UNUSED(index); // the card shows no queue
    // The item's length only grows from a known one: a zero keeps it.
    if (current_ && durationMs > 0)
        current_->durationMs = durationMs;
    // This lets the card appear: a queue published before any state sets the song but shows
    // nothing yet.
    ready_ = true;
    playing_ = playing;
    positionMs_ = positionMs;
    show();
}

void MelodeckAudioHandler::publishIdle()
{
    // With no item and no ready state, show() takes the card away.
    current_.reset();
    ready_ = false;
    playing_ = false;
    show();
}

void MelodeckAudioHandler::publishLyric(const QString& line)
{
    if (!current_)
        return;
    const QString trimmed = line.trimmed();
    // Lyrics are compared after trimming, so a line differing only in outer spaces causes no
    // update.
    if (trimmed == current_->subtitle)
        return;
    current_->subtitle = trimmed;
    show();
}

void MelodeckAudioHandler::show()
{
    // Stays empty unless there is both a song and a reported state; an empty value means that no
    // card is shown. Times go out in seconds, so 1500 ms becomes 1.5.
    std::optional<QVariantMap> next;
    if (current_ && ready_) {
        const MelodeckSong& song = current_->song;
        next = QVariantMap{
            {QStringLiteral("title"), song.name},
            {QStringLiteral("artist"), song.singerName},
            {QStringLiteral("album"), song.albumName},
            // The card loads the picture itself: only web addresses reach it.
            {QStringLiteral("cover"), isMelodeckWebAddress(song.cover) ? song.cover : QString()},
            {QStringLiteral("playing"), playing_},
            {QStringLiteral("position"), double(positionMs_) / 1000.0},
            {QStringLiteral("duration"), double(current_->durationMs) / 1000.0},
            {QStringLiteral("lyric"), current_->subtitle},
        };
    }
    // An unchanged card is not sent again; this also covers going idle when nothing was shown.
    if (next == shown_)
        return;
    shown_ = next;
    if (publish_)
        publish_(shown_);
}

SystemMediaSession::Buttons MelodeckAudioHandler::buttons()
{
    // The callbacks are read when a key comes, so the player bound last answers.
    const std::shared_ptr<bool> alive = alive_;
    // Takes a pointer to the member instead of copying the callback, so each key press looks up
    // the present one. The shared flag is tested before this object is touched.
    const auto call = [this, alive](std::function<void()> Callbacks::*member) {
        return [this, alive, member] {
            if (*alive && callbacks_.*member)
                (callbacks_.*member)();
        };
    };
    SystemMediaSession::Buttons b;
    b.onPlay = call(&Callbacks::play);
    b.onPause = call(&Callbacks::pause);
    b.onNext = call(&Callbacks::next);
    b.onPrevious = call(&Callbacks::previous);
    b.onSeek = [this, alive](qint64 positionMs) {
        if (*alive && callbacks_.seek)
            callbacks_.seek(positionMs);
    };
    b.onStop = [this, alive] {
        if (!*alive)
            return;
        if (callbacks_.pause)
            callbacks_.pause();
        // Cleared after the pause, so a state the player reports while pausing cannot bring the
        // card back. The song is kept, and the next publishState() shows it again.
        ready_ = false;
        playing_ = false;
        show();
    };
    return b;
}

MelodeckAudioHandlerService::MelodeckAudioHandlerService(WindowContext* window, QObject* parent)
    : MelodeckAudioService(parent), window_(window), busAvailable_(&SystemMediaSession::busAvailable)
{}

MelodeckAudioHandlerService::~MelodeckAudioHandlerService() = default;

QCoro::Task<> MelodeckAudioHandlerService::init()
{
    if (handler_)
        co_return;
    // handler_ stays empty here, so a later init() can try again.
    if (!busAvailable_ || !busAvailable_()) {
        logEvent(logtag::melodeck,
                 QStringLiteral("媒体会话起不来（不影响播放，只是没有通知栏那份）：没有会话总线"));
        co_return;
    }
    // The window may go before the handler does; updates are then dropped.
    const QPointer<WindowContext> window(window_);
    handler_ = std::make_unique<MelodeckAudioHandler>(
        [window](const std::optional<QVariantMap>& state) {
            if (!window)
                return;
            if (state)
                spawn(SystemMediaSession::show(window, *state), logtag::melodeck.toString());
            else
                spawn(SystemMediaSession::clear(window), logtag::melodeck.toString());
        });
    SystemMediaSession::Buttons buttons = handler_->buttons();
    // The start-up opens the player page on a tap.
    buttons.onTap = [self = QPointer<MelodeckAudioHandlerService>(this)] {
        // The bound buttons may outlive this service, hence the weak pointer.
        if (self)
            emit self->notificationTapped(true);
    };
    SystemMediaSession::bind(window_, std::move(buttons));
    logEvent(logtag::melodeck, QStringLiteral("媒体会话就绪"));
}

} // namespace tessaro
