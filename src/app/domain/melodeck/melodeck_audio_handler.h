#pragma once

#include "core/platform/system_media_session.h"
#include "domain/melodeck/melodeck_audio_service.h"
#include "domain/melodeck/melodeck_player.h"

#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace tessaro {

class WindowContext;

// The main window's music on the system's "now playing" card
// (SystemMediaSession, MPRIS on Linux): the current song with the lyric line
// now sung, the playback state, and the card's controls back to the player.
// The card hears each change once; a lyric line of blanks clears the line.
class MelodeckAudioHandler final : public MelodeckMediaHandler {
public:
    // What the card is to show (the keys of SystemMediaSession::show), or
    // none to take it away.
    using Publish = std::function<void(const std::optional<QVariantMap>& state)>;

    explicit MelodeckAudioHandler(Publish publish);

    void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
    void publishQueue(const QList<MelodeckSong>& queue, int index) override;
    void publishState(qint64 durationMs, int index, bool playing, qint64 positionMs) override;
    void publishIdle() override;
    void publishLyric(const QString& line) override;

    // The card's controls: play, pause, next, previous and seek go to the
    // player's callbacks (nothing while none is bound); stop pauses and then
    // takes the card away.
    [[nodiscard]] SystemMediaSession::Buttons buttons();

private:
    struct Item {
        MelodeckSong song;
        qint64 durationMs = 0;
        QString subtitle;
    };

    void show();

    Publish publish_;
    Callbacks callbacks_;
    QList<MelodeckSong> queue_;
    std::optional<Item> current_;
    bool ready_ = false;
    bool playing_ = false;
    qint64 positionMs_ = 0;
    // What the card was last told; none = not shown.
    std::optional<QVariantMap> shown_;
    // The buttons outlive nothing: they hold this alive flag, not the handler.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

public:
    ~MelodeckAudioHandler() override { *alive_ = false; }
};

// The main window's media session: made by the start-up's init() when the
// session bus is there, never in a child window (init() is not called there).
// A tap on the card comes out as notificationTapped(true).
class MelodeckAudioHandlerService final : public MelodeckAudioService {
    Q_OBJECT
public:
    explicit MelodeckAudioHandlerService(WindowContext* window, QObject* parent = nullptr);
    ~MelodeckAudioHandlerService() override;

    QCoro::Task<> init() override;
    [[nodiscard]] MelodeckMediaHandler* handler() override { return handler_.get(); }

    // For tests: whether a session bus is there (the process's by default).
    void setBusCheck(std::function<bool()> check) { busAvailable_ = std::move(check); }

private:
    WindowContext* window_;
    std::function<bool()> busAvailable_;
    std::unique_ptr<MelodeckAudioHandler> handler_;
};

} // namespace tessaro
