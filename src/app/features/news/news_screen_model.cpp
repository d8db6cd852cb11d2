#include "features/news/news_screen_model.h"

#include "core/config/app_config.h"
#include "core/config/service_settings.h"
#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/desktop_window_service.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/ui/chat_link_opener.h"
#include "core/ui/external_link_window.h"
#include "core/ui/link_router.h"
#include "core/util/app_paths.h"
#include "core/util/link_safety.h"
#include "domain/news/news_covers_notifier.h"
#include "domain/news/news_list_controller.h"

#include <QPointer>
#include <QQmlEngine>

namespace tessaro {
namespace {

// The page side of the link opener: pushes onto the window's router.
class RouterLinkRouter final : public LinkRouter {
public:
    explicit RouterLinkRouter(AppRouter& router) : router_(router) {}
    void push(const QString& location) override { router_.push(location); }

private:
    AppRouter& router_;
};

// This window has no web window of its own yet; the link opener then shows
// the address itself.
class NoLinkWindow final : public ExternalLinkWindow {
public:
    bool openExternalLinkWindow(const QString&) override { return false; }
};

} // namespace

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
    const LinkSafetyRules rules = LinkSafetyRules::from(
        c.read(appConfigProvider), ServiceSettings::load(AppPaths::standard().settingsFile()));
    AppRouter* router = s.router;
    s.openLink = [rules, router](const QString& address) {
        RouterLinkRouter links(*router);
        NoLinkWindow window;
        openChatLink(address, rules, links, window);
    };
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
