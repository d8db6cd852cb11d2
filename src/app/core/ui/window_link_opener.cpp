/*
 * Connects links tapped in this window to the shared link opener. openWindowLink() wraps the
 * router and the container in small adapters and passes them with the safety rules to
 * openChatLink(), which can reach the app's pages or the separate web window through them.
 */
#include "core/ui/window_link_opener.h"

#include "core/config/app_config.h"
#include "core/config/service_settings.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/desktop_window_args.h"
#include "core/platform/desktop_window_service.h"
#include "core/platform/web_view_host.h"
#include "core/platform/window_container.h"
#include "core/router/app_router.h"
#include "core/ui/chat_link_opener.h"
#include "core/util/app_paths.h"
#include "core/util/log.h"

namespace tessaro {

const Provider<LinkSafetyRules> linkSafetyRulesProvider{
    QStringLiteral("linkSafetyRules"), [](WindowContainer& c) {
        return std::make_unique<LinkSafetyRules>(
            LinkSafetyRules::from(c.read(appConfigProvider),
                                  ServiceSettings::load(c.read(appPathsProvider).settingsFile())));
    }};

bool openExternalLinkWindow(WindowContainer& container, const QString& address)
{
    if (address.isEmpty())
        return false;
    if (!container.read(desktopLinkWindowProvider))
        return false;
    // Checked before the window service is involved, so a refused address opens nothing and the
    // caller learns it from false.
    if (!webViewAddress(address)) {
        logEvent(logtag::window, QStringLiteral("不是 http(s) 地址，不交给网页窗"));
        return false;
    }
    container.read(desktopWindowServiceProvider).openWeb(webWindowTitleOf(address), address);
    return true;
}

void AppLinkRouter::push(const QString& location)
{
    router_.push(location);
}

bool WindowLinkWindow::openExternalLinkWindow(const QString& address)
{
    // The qualifier selects the free function; without it, the member of the same name would hide
    // it.
    return tessaro::openExternalLinkWindow(container_, address);
}

void openWindowLink(WindowContainer& container, const QString& address)
{
    // Both adapters live on the stack and hold only references, so they must not be used after
    // this call returns.
    AppLinkRouter router(container.read(appRouterProvider));
    WindowLinkWindow window(container);
    openChatLink(address, container.read(linkSafetyRulesProvider), router, window);
}

} // namespace tessaro
