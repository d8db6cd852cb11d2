/*
 * Saves update packages to the temp folder and passes addresses to the launcher. A download turns
 * the given name into a target path, wraps the caller's progress callback so that byte counts
 * become a share, and waits for the downloader, a child of this object. Installing is refused with
 * a log entry, so a saved package is never opened from here.
 */
#include "core/platform/app_installer.h"

#include "core/net/file_downloader.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/time_providers.h"
#include "core/platform/url_launcher.h"
#include "core/platform/window_container.h"
#include "core/util/app_paths.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"
#include "core/util/safe_file_name.h"

#include <QUrl>
#include <algorithm>

namespace tessaro {

SystemAppInstaller::SystemAppInstaller(QString tempFolder, Scheduler& scheduler,
                                       const UrlLauncher& launcher, QObject* parent)
    : QObject(parent), tempFolder_(std::move(tempFolder)), launcher_(launcher),
      downloader_(new FileDownloader(scheduler, FileDownloader::kIdleTimeoutMs, this))
{}

SystemAppInstaller::~SystemAppInstaller() = default;

std::optional<double> SystemAppInstaller::progressOf(qint64 received, qint64 total)
{
    // Also keeps a total of zero out of the division. 50 of 200 gives 0.25, and 300 of 200 is
    // clamped to 1.0.
    if (total < 1)
        return std::nullopt;
    return std::clamp(double(received) / double(total), 0.0, 1.0);
}

QString SystemAppInstaller::packageFileName(const QString& fileName)
{
    // The name becomes the last part of a path, so it goes through safeFileName before it is
    // joined to the folder.
    return safeFileName(fileName, QStringLiteral("update.apk"));
}

// The parameters are taken by value because the coroutine still needs them after its caller's
// arguments may be gone.
QCoro::Task<QString> SystemAppInstaller::download(QString address, CancelToken cancel,
                                                  QString fileName, Progress progress)
{
    OwnerGuard guard(this);
    const QString target = tempFolder_ + u'/' + packageFileName(fileName);
    // Stays empty when the caller gave no callback, since calling an empty std::function would
    // throw.
    FileDownloader::Progress onBytes;
    if (progress)
        onBytes = [progress](qint64 received, qint64 total) {
            progress(progressOf(received, total));
        };
    // StrictMode makes a malformed address an invalid QUrl instead of having Qt correct it into a
    // different one.
    co_await guard(downloader_->download(QUrl(address, QUrl::StrictMode), target, std::move(cancel),
                                         std::move(onBytes)));
    co_return target;
}

QCoro::Task<bool> SystemAppInstaller::installPackage(QString path)
{
    // Opening a downloaded package would let whoever served it run code here.
    logEvent(u"[更新]", QStringLiteral("安装器没拉起来：unsupported 这个版本不打开下载的安装包（") +
                            path + u'）');
    co_return false;
}

QCoro::Task<bool> SystemAppInstaller::openUrl(QString address)
{
    co_return launcher_.openUrl(address);
}

const Provider<AppInstaller> appInstallerProvider{
    QStringLiteral("appInstaller"), [](WindowContainer& c) {
        // The installer keeps the launcher by reference, so the provided launcher must outlive it.
        return std::make_unique<SystemAppInstaller>(c.read(appPathsProvider).temp(),
                                                    c.read(schedulerProvider),
                                                    c.read(urlLauncherProvider));
    }};

} // namespace tessaro
