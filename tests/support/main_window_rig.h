#pragma once

#include "fake_chat_state.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "fake_web_view_host.h"
#include "window_harness.h"

#include <QJsonObject>
#include <QString>
#include <functional>

class QQuickItem;
class QQuickWindow;

namespace tessaro {
class AppRouter;
class WindowContext;
} // namespace tessaro

namespace tessaro::test {

// The real main window over the fake messaging server, signed out or with a
// stored session of "ann", in the phone layout (as tests run) or with
// desktop features switched on. Screens are driven as a user would: found
// by objectName in the page on top of the router's stack.
struct MainWindowRig {
    FakeMessagingServer server;
    FakeSessionState session{server};
    WindowHarness harness;
    FakeChatState chat{server, session, harness.clock()};
    // Web views that load nothing: QtWebEngine is not started in tests.
    FakeWebViewHost webViews;
    QString userId;
    WindowContext* main = nullptr;
    // Set before start(): desktop features on (the wide layout from 900 px).
    bool desktop = false;
    // Set before start(): the stored user's keys besides its id (a user
    // named "Ann" when empty), and more setup of every new window after the
    // rig's own (fakes put into its container).
    QJsonObject storedUser;
    std::function<void(WindowContext&)> windowSetup;

    // The signed-in user of the stored session.
    QString addAnn();
    // Starts the server and the main window at that width; false when either fails.
    bool start(bool signedIn, int width = 500, const QJsonObject& config = {});

    [[nodiscard]] QQuickWindow* window() const;
    [[nodiscard]] AppRouter& router() const;
    [[nodiscard]] QString path() const;
    bool settleOn(const QString& path);
    // The page item on top of the StackView, and an item by name inside it.
    [[nodiscard]] QQuickItem* top() const;
    [[nodiscard]] QQuickItem* inTop(const QString& name) const;
    [[nodiscard]] int depth() const;
    void resize(int width);
    // Saves a grab as <name>.png into $TESSARO_SHOT_DIR, when it is set.
    void saveShot(const QString& name) const;

    // Runs events until done() holds. The window's fake time moves 10 ms on
    // each turn that found the loop quiet (preference writes, toasts and
    // time-outs wait on it), never while events are still arriving.
    bool runUntil(const std::function<bool()>& done, int maxTurns = 1000000);
    // Lets exactly ms of fake time pass, running events between steps.
    void pass(qint64 ms);
};

} // namespace tessaro::test
