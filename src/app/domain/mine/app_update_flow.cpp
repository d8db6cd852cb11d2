/*
 * Checks for a newer version and hands its address to the system to open. runAppUpdate reads the
 * target platform, awaits the repository's check and then asks shown(), because the calling page
 * may have gone during the wait. The address has to pass isOpenableUpdateAddress before it reaches
 * the installer. The start-up check takes the same path with manual off, so it raises no toast.
 */
#include "domain/mine/app_update_flow.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/app_installer.h"
#include "core/platform/window_container.h"
#include "core/ui/notice_bus.h"
#include "core/util/log.h"
#include "core/util/owner_guard.h"

#include <QHostAddress>
#include <QUrl>

namespace tessaro {
namespace {

const QString kUpdateTag = QStringLiteral("[更新]");

void toastKey(WindowContainer& c, const QString& key)
{
    c.read(noticeBusProvider).toast(c.read(appI18nProvider).t(key));
}

} // namespace

const Provider<TargetPlatform> targetPlatformProvider{
    QStringLiteral("targetPlatform"),
    [](WindowContainer&) { return std::make_unique<TargetPlatform>(runningTargetPlatform()); }};

bool isOpenableUpdateAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    // A user part before the host is refused, since it can make an address seem to lead to another
    // host.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    const QString host = url.host();
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress ip(host);
    // QHostAddress parses literals and looks up no names, so a host name other than localhost is
    // null here and plain http is refused for it.
    return !ip.isNull() && ip.isLoopback();
}

QCoro::Task<AppUpdateOutcome> runAppUpdate(WindowContainer& c, bool manual,
                                           std::function<bool()> shown)
{
    const TargetPlatform platform = c.read(targetPlatformProvider);
    std::optional<AppUpdateInfo> entry;
    try {
        entry = co_await c.read(updateRepositoryProvider).check(platform);
    } catch (const OwnerGone&) {
        // Passed on rather than counted as a failed check, so neither the log line nor the toast
        // below runs for it.
        throw;
    } catch (const std::exception& e) {
        logEvent(kUpdateTag, QStringLiteral("检查失败：") + QString::fromUtf8(e.what()));
        if (manual && shown())
            toastKey(c, QStringLiteral("app.checkFail"));
        co_return AppUpdateOutcome::checkFailed;
    }
    if (!entry) {
        if (manual && shown())
            toastKey(c, QStringLiteral("app.noNv"));
        co_return AppUpdateOutcome::upToDate;
    }
    if (!shown())
        co_return AppUpdateOutcome::pageGone;
    // The address comes from the server: only the web, never a file, a
    // script or another program's scheme.
    if (!isOpenableUpdateAddress(entry->url)) {
        logEvent(kUpdateTag, QStringLiteral("不打开这个更新地址（只开 https）：") +
                           QUrl(entry->url).scheme());
        co_return AppUpdateOutcome::refused;
    }
    co_await c.read(appInstallerProvider).openUrl(entry->url);
    co_return AppUpdateOutcome::opened;
}

QCoro::Task<> runStartupUpdateCheck(WindowContainer& c)
{
    co_await runAppUpdate(c, false, [] { return true; });
}

} // namespace tessaro
