/*
 * Starts the application through appMain() inside a test and gives access to its window, router
 * and page stack. Calls follow a fixed order: a test may set the desktop flag, then start()
 * prepares the server, the stored files and the window's overrides before the app runs, and only
 * then do the other helpers have a window to work on. Waiting is done by running events until a
 * condition holds.
 */
#pragma once

#include "core/config/app_config.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "fake_chat_state.h"
#include "fake_messaging_server.h"
#include "fake_session_state.h"
#include "main.h"
#include "qml_harness.h"
#include "window_harness.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace tessaro::test {

// The real main window over the fake messaging server, signed out or with a
// stored session, in the phone layout (as tests run) or with desktop
// features switched on.
struct MainWindowRig {
    // The order of these members matters: the session is built on the server, and the chat on the
    // server, the session and the harness clock. They are destroyed in reverse, so what the others
    // refer to goes last.
    FakeMessagingServer server;
    FakeSessionState session{server};
    WindowHarness harness;
    FakeChatState chat{server, session, harness.clock()};
    QString userId;
    // Null until start() has succeeded. window(), router() and the helpers built on them use it
    // without a check.
    WindowContext* main = nullptr;
    // Read once in start(), so a later change has no effect.
    bool desktop = false;

    // The signed-in user of the stored session.
    QString addAnn()
    {
        // Looks for the account first, so a test may call this before start() without adding the
        // user twice.
        if (const auto ann = session.userByAccount(QStringLiteral("ann")))
            return ann->id;
        userId = session.addUser(QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("Ann"));
        return userId;
    }

    // Returns false at the first step that fails. The server comes first because its origin is
    // needed for the configuration, and the preferences and token must be stored before appMain()
    // reads them.
    bool start(bool signedIn, int width = 500, const QJsonObject& config = {})
    {
        if (!server.start())
            return false;
        if (!config.isEmpty())
            session.setConfig(config);
        QJsonObject prefs{{QStringLiteral("language"), QStringLiteral("en")}};
        if (signedIn) {
            const QString id = addAnn();
            harness.secrets().values.insert(QStringLiteral("authToken"), session.issueToken(id));
            prefs.insert(QStringLiteral("userInfo"),
                         QStringLiteral(R"({"id":"%1","displayName":"Ann"})").arg(id));
        }
        QDir().mkpath(harness.paths().config());
        QFile file(harness.paths().config() + QStringLiteral("/preferences.json"));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QJsonDocument(prefs).toJson());
        // Closing writes out the buffered data, so the app finds the whole file.
        file.close();

        const QString origin = server.origin();
        const bool wide = desktop;
        // The function is kept by the harness and called later, so it captures the origin and the
        // flag by value.
        harness.setWindowSetup([origin, wide](WindowContext& w) {
            w.container().overrideValue(appConfigProvider, AppConfig::resolve(origin.toUtf8()));
            if (wide)
                w.container().overrideValue(desktopFeaturesProvider, true);
        });
        if (appMain(harness.hub(), {}) != 0)
            return false;
        main = harness.hub().mainWindow();
        // A result of 0 from appMain() does not yet mean that the window exists, so events run
        // until it does.
        if (!main || !runEventsUntil([&] { return main->window() != nullptr; }, 100000))
            return false;
        window()->resize(width, 800);
        return waitForFirstFrame(window());
    }

    [[nodiscard]] QQuickWindow* window() const { return main->window(); }
    [[nodiscard]] AppRouter& router() const { return main->container().read(appRouterProvider); }
    [[nodiscard]] QString path() const { return router().currentPath(); }

    bool settleOn(const QString& path)
    {
        return runEventsUntil([&] { return router().currentPath() == path; }, 100000);
    }
    // The page item on top of the StackView.
    [[nodiscard]] QQuickItem* top() const
    {
        QQuickItem* stack = findItem(window(), QStringLiteral("routerStack"));
        return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
    }
    // Searches the page on top only, so an item of the same name on a covered page is not found.
    [[nodiscard]] QQuickItem* inTop(const QString& name) const
    {
        QQuickItem* page = top();
        return page ? findItem(page, name) : nullptr;
    }
    [[nodiscard]] int depth() const
    {
        // A missing stack gives -1, which cannot be mistaken for a real depth.
        QQuickItem* stack = findItem(window(), QStringLiteral("routerStack"));
        return stack ? stack->property("depth").toInt() : -1;
    }
    void resize(int width)
    {
        window()->resize(width, 800);
        QCoreApplication::processEvents();
        // The image is dropped; grabbing the window renders a frame, so the layout is up to date
        // for the new size when this returns.
        window()->grabWindow();
    }
    void saveShot(const QString& name) const
    {
        // Without this variable no picture is saved, so ordinary test runs write no files here.
        const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        window()->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
};

} // namespace tessaro::test
