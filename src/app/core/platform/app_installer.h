#pragma once

#include "core/net/cancel_token.h"
#include "core/platform/provider.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace tessaro {

class FileDownloader;
class Scheduler;
class UrlLauncher;

// Fetches and opens update packages, and opens the update's address.
class AppInstaller {
public:
    // The share received so far, 0..1, or none while the size is unknown.
    using Progress = std::function<void(std::optional<double>)>;

    virtual ~AppInstaller() = default;

    // The path of the saved package; failures, cancellation included, throw.
    virtual QCoro::Task<QString> download(QString address, CancelToken cancel, QString fileName,
                                          Progress progress) = 0;
    virtual QCoro::Task<bool> installPackage(QString path) = 0;
    virtual QCoro::Task<bool> openUrl(QString address) = 0;
};

// The package goes into the private temp folder under a safe name ("update.apk"
// when none is left). This build never opens a downloaded package: updates
// go through the address the browser opens.
class SystemAppInstaller final : public QObject, public AppInstaller {
    Q_OBJECT
public:
    SystemAppInstaller(QString tempFolder, Scheduler& scheduler, const UrlLauncher& launcher,
                       QObject* parent = nullptr);
    ~SystemAppInstaller() override;

    // received / total clamped to 0..1; none when the total is unknown (below 1).
    [[nodiscard]] static std::optional<double> progressOf(qint64 received, qint64 total);
    // The name the package is saved under.
    [[nodiscard]] static QString packageFileName(const QString& fileName);

    QCoro::Task<QString> download(QString address, CancelToken cancel, QString fileName,
                                  Progress progress) override;
    // Logs why and answers false.
    QCoro::Task<bool> installPackage(QString path) override;
    // Only http and https addresses; false for anything else.
    QCoro::Task<bool> openUrl(QString address) override;

private:
    QString tempFolder_;
    const UrlLauncher& launcher_;
    FileDownloader* downloader_;
};

extern const Provider<AppInstaller> appInstallerProvider;

} // namespace tessaro
