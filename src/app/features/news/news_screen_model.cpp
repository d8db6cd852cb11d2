#include "features/news/news_screen_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/desktop_window_service.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/ui/window_link_opener.h"
#include "domain/news/news_covers_notifier.h"
#include "domain/news/news_list_controller.h"

#include <QPointer>
#include <QQmlEngine>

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
    s.openLink = [container](const QString& address) { openWindowLink(*container, address); };
    s.container = container;
    return s;
}

NewsScreenModel::NewsScreenModel(QObject* parent) : QObject(parent) {}

void NewsScreenModel::setServices(NewsScreenServices services)
{
    services_ = std::move(services);
    if (services_.i18n) {
        connect(services_.i18n, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit changed();
        });
    }
    attach();
}

void NewsScreenModel::componentComplete()
{
    if (ready())
        return;
    if (auto* context = WindowContext::of(qmlEngine(this)))
        setServices(NewsScreenServices::from(context->container()));
}

QString NewsScreenModel::tr(const QString& key, const QJSValue& params) const
{
    if (!services_.i18n || !services_.i18n->isLoaded())
        return key;
    return services_.i18n->text(key, params);
}

QString NewsScreenModel::t(const QString& key) const
{
    if (!services_.i18n || !services_.i18n->isLoaded())
        return key;
    return services_.i18n->t(key);
}

std::function<QString(const QString&, const QList<std::pair<QString, QString>>&)>
NewsScreenModel::translator() const
{
    const QPointer<AppI18n> i18n = services_.i18n;
    return [i18n](const QString& key, const QList<std::pair<QString, QString>>& params) {
        return i18n && i18n->isLoaded() ? i18n->t(key, params) : key;
    };
}

bool NewsScreenModel::wideLayout() const
{
    return desktopWideLayout(services_.desktopFeatures, realWidth_);
}

} // namespace tessaro
