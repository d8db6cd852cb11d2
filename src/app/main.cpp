#include "main.h"

#include "core/platform/desktop_child_window.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/util/log.h"
#include "core/util/spawn.h"
#include "main_window_startup.h"

#include <QCoreApplication>
#include <QPointer>

namespace tessaro {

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
    if (context.isMain()) {
        // The window appears when its start-up reaches the root (or fails).
        spawn(startMainWindow(context), logtag::startup.toString());
        return 0;
    }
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
