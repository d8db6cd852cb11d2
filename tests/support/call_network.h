#pragma once

#include "fake_call_media_engine.h"
#include "fake_call_state.h"
#include "fake_chat_state.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "fake_web_view_host.h"
#include "window_harness.h"

#include "domain/call/call_controller.h"
#include "domain/call/webrtc_call_media_engine.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class QQuickItem;
class QQuickWindow;

namespace tessaro {
class AppRouter;
class WindowContainer;
class WindowContext;
} // namespace tessaro

namespace tessaro::test {

// The in-process call engine on test patterns, ICE on loopback only; with
// broken devices the microphone cannot start. With bounds, it watches a
// connected peer's silence. The peer's sound plays on soundOutput.
std::unique_ptr<WebrtcCallMediaEngine> testPatternEngine(
    Scheduler& scheduler, bool broken = false, std::optional<PeerSilenceBounds> silence = {},
    const QString& soundOutput = QStringLiteral("fakesink"));

// One whole client: its own window hub with its own folders, preferences and
// secret store, its main window signed in as one user against the shared
// fake server, the real session, socket, chat sync and call controller, and
// the GStreamer call engine on test patterns over loopback ICE. Tones are
// recorded.
struct CallClient {
    // Before the harness: its windows use them until they close.
    FakeWebViewHost webViews;
    FakeCallTones tones;
    WindowHarness harness;
    WindowContext* main = nullptr;
    QString userId;
    // Set before start(): every call of this client fails to open its media.
    bool brokenDevices = false;
    // Set before start(): the in-process engines watch a connected peer's
    // silence with these bounds.
    std::optional<PeerSilenceBounds> peerSilence;
    // Set before start(): the element the in-process engines play the
    // peer's sound on.
    QString soundOutput = QStringLiteral("fakesink");
    // Set before start(): false opens the window signed out, on the login
    // page, with no token or user stored.
    bool signedIn = true;
    // Set before start(): runs on every window of the client after the
    // defaults, to put its own parts in.
    std::function<void(WindowContext&)> setUpWindow;

    bool start(const QString& origin, FakeSessionState& sessions, const QString& user,
               const QString& name, int width = 500);

    [[nodiscard]] QQuickWindow* window() const;
    [[nodiscard]] AppRouter& router() const;
    [[nodiscard]] CallController& controller() const;
    [[nodiscard]] CallPhase phase() const { return controller().state().session.phase; }
    // The item by name in the page on top of the router.
    [[nodiscard]] QQuickItem* inTop(const QString& name) const;
    [[nodiscard]] QStringList toasts() const { return toasts_; }
    void saveShot(const QString& name) const;

private:
    QStringList toasts_;
};

// The shared fake server with its call relay, and the clients on it. Time
// runs for every client together.
struct CallNetwork {
    FakeMessagingServer server;
    FakeSessionState sessions{server};
    // The server's clocks follow the first client's.
    std::unique_ptr<FakeClock> serverClock = std::make_unique<FakeClock>();
    FakeChatState chat{server, sessions, *serverClock};
    FakeCallState calls{server, sessions, chat, *serverClock};
    std::vector<std::unique_ptr<CallClient>> clients;

    bool startServer() { return server.start(); }
    CallClient& add(const QString& account, const QString& name, bool brokenDevices = false);
    // Waits for done() while the media run in real time: every client's
    // fake time moves 10 ms per check, about as fast as the real one.
    bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000);
    // Waits until every client's window is home with its one connection bound.
    bool waitAllHome();
    // Runs events, moving every client's time stepMs per turn, until done();
    // for stretches where nothing but timers matter.
    bool runUntil(const std::function<bool()>& done, qint64 stepMs = 10, int maxTurns = 20000);
    // Lets time run for ms in steps.
    void pass(qint64 ms, qint64 stepMs = 100);
    void advanceAll(qint64 ms);
};

// Set up before start(): the client as it runs outside tests, its calls'
// media in the call window, whose engine is the product's own, and its
// settings file asking for test tones and patterns instead of devices.
bool useCallWindowsOnTestMedia(CallClient& client);
// The same, the call windows' engines made by windowEngine.
bool useCallWindowsWithEngines(
    CallClient& client, std::function<std::unique_ptr<WebrtcCallMediaEngine>(WindowContainer&)> windowEngine);
// The client's call window, or null.
QQuickWindow* callWindowOf(CallClient& client);

// The chat screen's way to start a call: the same entry the call menu uses.
void callFromChat(CallClient& from, const CallClient& to, const QString& name, bool video = false);
// The user's signals to the call relay, those of event only when it is given.
QList<QJsonObject> postedBy(const CallNetwork& net, const QString& userId,
                            const QString& event = {});
// Whether a line of the client's call timeline holds text.
bool timelineHas(const CallClient& client, const QString& text);

} // namespace tessaro::test
