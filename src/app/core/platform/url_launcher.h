#pragma once

#include "core/platform/provider.h"

#include <QString>
#include <QUrl>
#include <functional>

namespace tessaro {

// The one way the application hands an address or a file to the system.
// Only web addresses are opened as addresses; a local file whose type runs
// something (a program, a script, a desktop launcher, a package) is never
// opened: its folder is shown instead, so the user decides.
//
// The backend is what actually asks the system (QDesktopServices); tests put
// a recorder in its place.
class UrlLauncher {
public:
    using Backend = std::function<bool(const QUrl&)>;

    explicit UrlLauncher(Backend backend);
    // QDesktopServices::openUrl.
    [[nodiscard]] static Backend systemBackend();

    // An http or https address with a host, parsed once and strictly; the
    // parsed URL is what opens. Anything else answers false and opens nothing.
    bool openUrl(const QString& address) const;
    bool openUrl(const QUrl& url) const;

    // Opens an existing local file (a path or a "file://" URL) with its
    // usual application. A file that could run something is not opened: its
    // folder is shown and the answer is false.
    bool openFile(const QString& pathOrUrl) const;
    // Shows the folder that holds the file.
    bool revealInFolder(const QString& pathOrUrl) const;

    // A program, script, launcher or installable package by its name, its
    // content or its executable bit.
    [[nodiscard]] static bool isRunnableFile(const QString& path);

private:
    Backend backend_;
};

extern const Provider<UrlLauncher> urlLauncherProvider;

} // namespace tessaro
