#pragma once

#include "fake_audio_player.h"
#include "fake_call_media_engine.h"
#include "fake_call_state.h"
#include "fake_melodeck_service.h"
#include "fake_news_sites.h"
#include "fake_sfu_local_media.h"
#include "fake_sfu_peer_connection.h"
#include "fake_sfu_state.h"
#include "main_window_rig.h"
#include "raw_ws_client.h"
#include "rest_frames.h"
#include "task_probe.h"

#include "data/repo/message_sender.h"

#include <QPointer>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tessaro::test {

// The tones outlive every window of the rig: a call page stops the ring
// through them when its window closes, after the rig's own members went.
struct RestScreensTones {
    FakeCallTones tones;
};

// The real main window of Ann over the fake server with every fake one of
// its main screens reads (music, news, a group call's SFU, a one-to-one
// call's relay and media), and the way to each screen as a user goes there.
// The rest test counts the frames each swaps at rest; the CPU benchmark
// measures them.
struct RestScreens : RestScreensTones, MainWindowRig {
    // The screens, in the order a user meets them.
    static const QStringList kScreens;

    FakeMelodeckService music{server};
    FakeAudioPlayerFactory audio;
    FakeSfuState sfu{server, session, harness.clock()};
    FakeSfuLocalMedia sfuMedia;
    FakeSfuConnections sfuConnections{[this](const QString& name) { return sfuMedia.trackOf(name); },
                                      &harness.scheduler()};
    FakeCallState calls{server, session, chat, harness.clock()};
    std::unique_ptr<FakeNewsSites> news;
    std::unique_ptr<RawWsClient> bobDevice;
    // The media engine of the one-to-one call under way, if any.
    FakeCallMediaEngine* callEngine = nullptr;
    QString group;

    RestScreens();

    // Signed in, bound, with friends, a group holding a message of every
    // kind and an own failed send, at that width (the desktop frame from
    // 900 px).
    bool start(int width);
    // Goes to one of kScreens; true once it shows.
    bool show(const QString& screen);
    // Lets the screen finish what it started (loads, transitions, fades):
    // first whatever it still waits for from the server, then fake time.
    void bringToRest();
    // The frames swapped over the next ms of fake time, and the ticks of
    // the screen's clocks (a call's running time, a page's own refresh),
    // when it has them.
    SwappedFrames framesOver(qint64 ms = 1000);

    // The news list with its cards, its first fetch possibly still running.
    bool openNews();
    // Lets the news list's fetch end; true once the updating bar is gone.
    bool newsUpdated();
    // The spinner of the news list's updating bar, shown or not.
    [[nodiscard]] QQuickItem* newsSpinner() const;

    // The window the screen shows in: the main one, or the news window of
    // the wide desktop.
    [[nodiscard]] QQuickWindow* screenWindow() const;
    // The news window, once the discover tab opened it.
    [[nodiscard]] QQuickWindow* newsWindow();
    // The window (context) of the news list, once it was opened.
    [[nodiscard]] WindowContext* newsContext();
    // Saves a grab of the screen's window as <name>.png into $TESSARO_SHOT_DIR.
    void saveScreenShot(const QString& name) const;

    // An own text to the group whose answer the server holds: it stays
    // "going" until releaseSend().
    bool sendHeld(const QString& text);
    bool releaseSend(const QString& text);

private:
    // Sends as Ann to the group; the probe follows the send when given.
    bool sendAsAnn(const QString& text, std::optional<TaskProbe<SendResult>>* probe = nullptr);
    bool openChat();
    bool openForwardPicker();
    bool openTab(const QString& key);
    bool openMusic();
    bool runGroupCall();
    bool runCall();
    [[nodiscard]] QString clockText() const;
    // Whether the screen still waits for an answer of the fake servers: a
    // news cover being looked up, a picture on its way.
    [[nodiscard]] bool waitsForServer();
    // Until Ann's store holds the message as recalled (its frame was taken).
    bool recallTaken(qint64 serverId);
    std::function<QString()> clock_;
    // A second clock of the screen's own (its period), ticking beside clock_.
    qint64 pageClockMs_ = 0;
    QPointer<QQuickWindow> screenWindow_;
    // Set while the news list is the screen.
    bool newsShown_ = false;
};

} // namespace tessaro::test
