#include "core/platform/desktop_window_service.h"

#include "core/platform/window_container.h"
#include "core/util/log.h"

namespace tessaro {

void LoggingDesktopWindowService::openNews(const QString& title)
{
    logEvent(logtag::window, QStringLiteral("资讯窗口还不能打开：") + title);
}

void LoggingDesktopWindowService::openMelodeck(const QString& title)
{
    logEvent(logtag::window, QStringLiteral("曲匣窗口还不能打开：") + title);
}

void LoggingDesktopWindowService::openArticle(const QString& id, const QString& title)
{
    logEvent(logtag::window, QStringLiteral("文章窗口还不能打开：") + id + u' ' + title);
}

const Provider<DesktopWindowService> desktopWindowServiceProvider{
    QStringLiteral("desktopWindowService"),
    [](WindowContainer&) { return std::make_unique<LoggingDesktopWindowService>(); }};

} // namespace tessaro
