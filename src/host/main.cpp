// Tessaro: owns the process, initialises the web engine, loads the App library
// and runs the main loop until the last window closes.

#include "plugin_list.h"
#include "process_memory.h"
#include "tessaro_host_api.h"

#include <QApplication>
#include <QLibrary>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <cstdio>
#include <vector>

namespace {

// The C interface has no methods, so the registry is handed back to its own function pointer as
// self.
void registerGeneratedPlugins(const TessaroHost*, TessaroPluginRegistry* registry)
{
    for (const char* plugin : kTessaroPlugins)
        registry->registerPlugin(registry, plugin);
}

QString appLibraryPath()
{
#ifdef Q_OS_MACOS
    // The path has no prefix or suffix because QLibrary adds the platform's own.
    // applicationDirPath needs the application object, so main calls this after creating it.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Frameworks/App");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/App");
#endif
}

} // namespace

int main(int argc, char* argv[])
{
    tessaro_host::tuneProcessMemory();
    // Must precede the application object.
    QtWebEngineQuick::initialize();

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARO_VERSION));
    QApplication::setQuitOnLastWindowClosed(true);

    QLibrary library(appLibraryPath());
    if (!library.load()) {
        std::fprintf(stderr, "Tessaro: cannot load the App library: %s\n",
                     qPrintable(library.errorString()));
        return 1;
    }
    auto entry = reinterpret_cast<TessaroAppEntry>(library.resolve(TESSARO_APP_ENTRY));
    if (!entry) {
        std::fprintf(stderr, "Tessaro: the App library has no entry %s\n", TESSARO_APP_ENTRY);
        return 1;
    }

    // Static storage keeps the table valid after entry returns, since windows opened later from
    // the main loop still need registerPlugins.
    static const TessaroHost host{
        TESSARO_HOST_API_VERSION, 900, 600, &registerGeneratedPlugins,
    };

    // Qt has already taken its own options out of the arguments.
    std::vector<QByteArray> args;
    // Dropping the program name makes a plain start arrive as argc 0, which asks for the main
    // window; a child window's three arguments arrive as argc 3.
    for (const QString& arg : QCoreApplication::arguments().mid(1))
        args.push_back(arg.toUtf8());
    // These pointers borrow the bytes held in args, which must stay unchanged until entry returns.
    // No null pointer closes the array, so argc is its only bound.
    std::vector<const char*> argv8;
    for (const QByteArray& arg : args)
        argv8.push_back(arg.constData());

    // A nonzero result becomes the exit code and the main loop never starts.
    if (const int rc = entry(&host, static_cast<int>(argv8.size()), argv8.data()); rc != 0)
        return rc;
    return app.exec();
}
