#include "main_window_rig.h"

#include "core/config/app_config.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/web_view_host.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "main.h"
#include "qml_harness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace tessaro::test {

QString MainWindowRig::addAnn()
{
    if (const auto ann = session.userByAccount(QStringLiteral("ann")))
        return ann->id;
    userId = session.addUser(QStringLiteral("ann"), QStringLiteral("pw"), QStringLiteral("Ann"));
    return userId;
}

bool MainWindowRig::start(bool signedIn, int width, const QJsonObject& config)
{
    if (!server.start())
        return false;
    if (!config.isEmpty())
        session.setConfig(config);
    QJsonObject prefs{{QStringLiteral("language"), QStringLiteral("en")}};
    if (signedIn) {
        const QString id = addAnn();
        harness.secrets().values.insert(QStringLiteral("authToken"), session.issueToken(id));
        QJsonObject user = storedUser.isEmpty()
                               ? QJsonObject{{QStringLiteral("displayName"), QStringLiteral("Ann")}}
                               : storedUser;
        user.insert(QStringLiteral("id"), id);
        prefs.insert(QStringLiteral("userInfo"),
                     QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
    }
    QDir().mkpath(harness.paths().config());
    QFile file(harness.paths().config() + QStringLiteral("/preferences.json"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(prefs).toJson());
    file.close();

    const QString origin = server.origin();
    const bool wide = desktop;
    harness.setWindowSetup([this, origin, wide, extra = windowSetup](WindowContext& w) {
        w.container().overrideValue(appConfigProvider, AppConfig::resolve(origin.toUtf8()));
        w.container().overrideInstance<WebViewHost>(webViewHostProvider, webViews);
        if (wide && w.isMain())
            w.container().overrideValue(desktopFeaturesProvider, true);
        if (extra)
            extra(w);
    });
    if (appMain(harness.hub(), {}) != 0)
        return false;
    main = harness.hub().mainWindow();
    if (!main || !runEventsUntil([&] { return main->window() != nullptr; }, 100000))
        return false;
    window()->resize(width, 800);
    return waitForFirstFrame(window());
}

QQuickWindow* MainWindowRig::window() const
{
    return main->window();
}

AppRouter& MainWindowRig::router() const
{
    return main->container().read(appRouterProvider);
}

QString MainWindowRig::path() const
{
    return router().currentPath();
}

bool MainWindowRig::settleOn(const QString& path)
{
    return runEventsUntil([&] { return router().currentPath() == path; }, 100000);
}

QQuickItem* MainWindowRig::top() const
{
    QQuickItem* stack = findItem(window(), QStringLiteral("routerStack"));
    return stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
}

QQuickItem* MainWindowRig::inTop(const QString& name) const
{
    QQuickItem* page = top();
    return page ? findItem(page, name) : nullptr;
}

int MainWindowRig::depth() const
{
    QQuickItem* stack = findItem(window(), QStringLiteral("routerStack"));
    return stack ? stack->property("depth").toInt() : -1;
}

void MainWindowRig::resize(int width)
{
    window()->resize(width, 800);
    QCoreApplication::processEvents();
    window()->grabWindow();
}

void MainWindowRig::saveShot(const QString& name) const
{
    const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window()->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

bool MainWindowRig::runUntil(const std::function<bool()>& done, int maxTurns)
{
    for (int turn = 0; turn < maxTurns; ++turn) {
        if (done())
            return true;
        if (runTurnFoundQuiet())
            harness.scheduler().advance(10);
    }
    return done();
}

void MainWindowRig::pass(qint64 ms)
{
    for (qint64 passed = 0; passed < ms; passed += 10) {
        harness.scheduler().advance(std::min<qint64>(10, ms - passed));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace tessaro::test
