// Time from the start of the main window to the first frame of the home
// shell of a restored session (offscreen, software renderer), median of
// several runs, beside the floor: a bare QQuickView showing an empty item,
// measured the same way in the same process. The session is restored from a
// stored token and user against the fake messaging server.

#include "core/config/app_config.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/router/app_router.h"
#include "core/util/app_paths.h"
#include "fake_messaging_server.h"
#include "fake_secret_store.h"
#include "fake_session_state.h"
#include "main.h"
#include "qml_harness.h"
#include "window_harness.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace tessaro;
using namespace tessaro::test;

namespace {

double floorRun()
{
    QElapsedTimer timer;
    timer.start();
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setContent(QUrl(), nullptr, new QQuickItem);
    view.resize(1200, 800);
    bool framed = false;
    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&] { framed = true; });
    view.show();
    runEventsUntil([&] { return framed; }, 1'000'000);
    return double(timer.nsecsElapsed()) / 1e6;
}

// From appMain to the first frame that shows the home shell.
double appRun()
{
    QTemporaryDir home;
    FakeMessagingServer server;
    FakeSessionState session(server);
    if (!server.start())
        return -1;
    const QString userId = session.addUser(QStringLiteral("ann"), QStringLiteral("pw"));
    const AppPaths paths = AppPaths::under(home.path());
    QDir().mkpath(paths.config());
    QFile prefs(paths.config() + QStringLiteral("/preferences.json"));
    if (!prefs.open(QIODevice::WriteOnly))
        return -1;
    prefs.write(QJsonDocument(QJsonObject{
                                  {QStringLiteral("language"), QStringLiteral("en")},
                                  {QStringLiteral("userInfo"),
                                   QStringLiteral(R"({"id":"%1"})").arg(userId)}})
                    .toJson());
    prefs.close();
    auto secrets = std::make_shared<FakeSecretStore>();
    secrets->values.insert(QStringLiteral("authToken"), session.issueToken(userId));

    QElapsedTimer timer;
    timer.start();
    WindowHub hub(nullptr);
    hub.setPreferenceSource(paths, secrets, nullptr);
    const QByteArray origin = server.origin().toUtf8();
    hub.setWindowSetup([origin](WindowContext& w) {
        w.container().overrideValue(appConfigProvider, AppConfig::resolve(origin));
    });
    if (appMain(hub, {}) != 0)
        return -1;
    double elapsed = -1;
    bool homeFramed = false;
    runEventsUntil(
        [&] {
            WindowContext* main = hub.mainWindow();
            if (!main || !main->window())
                return false;
            QQuickWindow* window = main->window();
            if (!window->property("benchWatched").toBool()) {
                window->setProperty("benchWatched", true);
                QObject::connect(window, &QQuickWindow::frameSwapped, window, [&, window] {
                    if (!homeFramed && findItem(window, QStringLiteral("homeShell"))) {
                        homeFramed = true;
                        elapsed = double(timer.nsecsElapsed()) / 1e6;
                    }
                });
            }
            return homeFramed;
        },
        1'000'000);
    return elapsed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QTemporaryDir xdg;
    qputenv("XDG_DATA_HOME", QFile::encodeName(xdg.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(xdg.filePath(QStringLiteral("cache"))));
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;

    std::vector<double> appTimes, floorTimes;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so drift in the machine's load hits both alike.
        floorTimes.push_back(floorRun());
        appTimes.push_back(appRun());
    }
    std::printf("start to first frame, median of %d runs (offscreen, software renderer)\n", runs);
    std::printf("  home shell of a restored session: %8.1f ms\n", median(appTimes));
    std::printf("  floor: bare QQuickView:           %8.1f ms\n", median(floorTimes));
    const double floor = median(floorTimes);
    std::printf("  ratio:                            %8.2f\n", floor > 0 ? median(appTimes) / floor : 0.0);
    // Every benchmark checks its own result: a run without a frame failed.
    const auto failed = [](const std::vector<double>& times) {
        return std::any_of(times.begin(), times.end(), [](double t) { return t < 0; });
    };
    return failed(appTimes) || failed(floorTimes) ? 1 : 0;
}
