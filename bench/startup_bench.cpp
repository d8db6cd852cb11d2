// Time from the start of the main window to its first frame (whatever it
// shows) and to the first frame of the home shell of a restored session
// (offscreen, software renderer), medians of several runs, beside the floor:
// a bare QQuickView showing an empty item, measured the same way in the same
// process. The session is restored from a stored token and user against the
// fake messaging server.

#include "offscreen_home.h"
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

struct AppTimes {
    double firstFrame = -1; // whatever that frame shows
    double home = -1;       // the first frame that shows the home shell
};

// From appMain to the window's first frame, and to the first frame that
// shows the home shell.
AppTimes appRun()
{
    AppTimes times;
    QTemporaryDir home;
    FakeMessagingServer server;
    FakeSessionState session(server);
    if (!server.start())
        return times;
    const QString userId = session.addUser(QStringLiteral("ann"), QStringLiteral("pw"));
    const AppPaths paths = AppPaths::under(home.path());
    QDir().mkpath(paths.config());
    QFile prefs(paths.config() + QStringLiteral("/preferences.json"));
    if (!prefs.open(QIODevice::WriteOnly))
        return times;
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
        return times;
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
                    const double now = double(timer.nsecsElapsed()) / 1e6;
                    if (times.firstFrame < 0)
                        times.firstFrame = now;
                    if (!homeFramed && findItem(window, QStringLiteral("homeShell"))) {
                        homeFramed = true;
                        times.home = now;
                    }
                });
            }
            return homeFramed;
        },
        1'000'000);
    return times;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir xdg;
    useOffscreenHome(xdg);
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;

    std::vector<double> firstTimes, homeTimes, floorTimes;
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so drift in the machine's load hits both alike.
        floorTimes.push_back(floorRun());
        const AppTimes app = appRun();
        firstTimes.push_back(app.firstFrame);
        homeTimes.push_back(app.home);
    }
    const double floor = median(floorTimes);
    const auto ratio = [floor](double value) { return floor > 0 ? value / floor : 0.0; };
    std::printf("start to first frame, median of %d runs (offscreen, software renderer)\n", runs);
    std::printf("  main window, first frame:          %8.1f ms  %6.2fx\n", median(firstTimes),
                ratio(median(firstTimes)));
    std::printf("  home shell of a restored session:  %8.1f ms  %6.2fx\n", median(homeTimes),
                ratio(median(homeTimes)));
    std::printf("  floor: bare QQuickView:            %8.1f ms\n", floor);
    // Every benchmark checks its own result: a run without a frame failed.
    const auto failed = [](const std::vector<double>& times) {
        return std::any_of(times.begin(), times.end(), [](double t) { return t < 0; });
    };
    return failed(firstTimes) || failed(homeTimes) || failed(floorTimes) ? 1 : 0;
}
