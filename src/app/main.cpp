#include "main.h"

#include "core/config/app_config.h"
#include "core/config/service_settings.h"
#include "core/platform/desktop_child_window.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/util/app_paths.h"
#include "core/util/log.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

namespace tessaro {
namespace {

// For the start-up benchmark and the host's end-to-end test: close the main
// window once its first frame is out, which must end the process with 0.
void closeAfterFirstFrame(QQuickWindow* window)
{
    // frameSwapped may come from the render thread, queued more than once.
    auto done = std::make_shared<bool>(false);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [window, done] {
        if (std::exchange(*done, true))
            return;
        logEvent(logtag::startup, QStringLiteral("首帧已出，按要求关闭主窗口"));
        QTimer::singleShot(0, window, [window] { window->close(); });
    });
}

int runMainWindow(WindowContext& context)
{
    const AppPaths paths = AppPaths::standard();
    QString startupError;
    if (auto error = paths.prepare()) {
        startupError = *error;
        logEvent(logtag::startup, QStringLiteral("数据目录不可用：") + *error);
    }
    // Read now so a broken settings file is reported at start, not at first use.
    [[maybe_unused]] const ServiceSettings settings = ServiceSettings::load(paths.settingsFile());
    const AppConfig config = AppConfig::fromEnvironment();

    const QString error = context.loadRoot(QStringLiteral("qml/Main.qml"),
                                           {{QStringLiteral("startupError"), startupError}});
    if (!error.isEmpty()) {
        logEvent(logtag::startup, QStringLiteral("主窗口加载失败：") + error);
        if (WindowHub* hub = context.hub())
            hub->close(context.id());
        return 1;
    }
    if (qEnvironmentVariableIsSet("TESSARO_CLOSE_AFTER_FIRST_FRAME"))
        closeAfterFirstFrame(context.window());
    context.window()->show();
    logEvent(logtag::startup, config.apiBase() + QStringLiteral(" / ") + config.wssUrl());
    return 0;
}

} // namespace

WindowHub& processWindowHub(const TessaroHost* host)
{
    static QPointer<WindowHub> hub;
    if (!hub) {
        hub = new WindowHub(host, QCoreApplication::instance());
        // Windows and their engines end while the application object still stands.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, hub.data(),
                         [] { delete hub.data(); });
    }
    return *hub;
}

int runWindow(WindowContext& context)
{
    if (context.isMain())
        return runMainWindow(context);
    // Only the first window is a main window: arguments that do not decode
    // close this one. The descriptor is not logged: a call window's carries
    // credentials.
    if (runDesktopChildWindow(context))
        return 0;
    logEvent(logtag::window,
             QStringLiteral("窗口参数解不开，关掉这扇窗，不开主窗口：窗口 %1").arg(context.id()));
    if (WindowHub* hub = context.hub())
        hub->close(context.id());
    return 2;
}

int appMain(WindowHub& hub, const QStringList& args)
{
    return runWindow(*hub.createWindow(args));
}

} // namespace tessaro

extern "C" Q_DECL_EXPORT int tessaro_app_main(const TessaroHost* host, int argc,
                                              const char* const* argv)
{
    if (!QCoreApplication::instance() || !host || host->apiVersion != TESSARO_HOST_API_VERSION)
        return 3;
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromUtf8(argv[i]));
    return tessaro::appMain(tessaro::processWindowHub(host), args);
}
