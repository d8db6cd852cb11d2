/*
 * Gathers the services of the news pages and hands them over in one step. bindWindow() reads them
 * from the window's container and goes through setServices(), the same entry that takes services
 * given by hand. Either way they are stored first, then translations are bound, then the page's
 * attach() runs.
 */
#include "features/news/news_screen_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/desktop_window_service.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/router/app_router.h"
#include "core/ui/window_link_opener.h"
#include "domain/news/news_covers_notifier.h"
#include "domain/news/news_list_controller.h"

#include <QPointer>

namespace tessaro {

NewsScreenServices NewsScreenServices::from(WindowContainer& c)
{
    NewsScreenServices s;
    s.list = &c.read(newsListProvider);
    s.covers = &c.read(newsCoversProvider);
    s.i18n = &c.read(appI18nProvider);
    s.clock = &c.read(clockProvider);
    s.scheduler = &c.read(schedulerProvider);
    s.router = &c.read(appRouterProvider);
    s.windows = &c.read(desktopWindowServiceProvider);
    s.desktopFeatures = c.read(desktopFeaturesProvider);
    WindowContainer* container = &c;
    // The function keeps a raw pointer, so the container must outlive each copy of it.
    s.openLink = [container](const QString& address) { openWindowLink(*container, address); };
    s.container = container;
    return s;
}

NewsScreenModel::NewsScreenModel(QObject* parent) : WindowScreenModel(parent) {}

void NewsScreenModel::setServices(NewsScreenServices services)
{
    services_ = std::move(services);
    useTranslations(services_.i18n);
    // This comes last because the pages' attach() connects to the stored services and emits
    // changed(), upon which translated text is read. A second call would connect those signals
    // again.
    attach();
}

void NewsScreenModel::bindWindow(WindowContainer& container)
{
    setServices(NewsScreenServices::from(container));
}

bool NewsScreenModel::wideLayout() const
{
    return desktopWideLayout(services_.desktopFeatures, realWidth_);
}

} // namespace tessaro
