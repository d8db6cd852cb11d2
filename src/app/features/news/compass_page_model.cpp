/*
 * Offers a fixed pair of entries, melodeck and news, and opens the tapped one either as its own
 * desktop window or as a router page. The services come through the second constructor or, for a
 * model made by QML, in componentComplete(), and both ways end in bind(), which passes language
 * changes on to the bindings. Until then the pointers are null, so entries() shows bare keys and
 * tap() does nothing.
 */
#include "features/news/compass_page_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/desktop_window_service.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"

#include <QQmlEngine>

namespace tessaro {

CompassPageModel::CompassPageModel(QObject* parent) : QObject(parent) {}

CompassPageModel::CompassPageModel(AppI18n& i18n, AppRouter& router, DesktopWindowService& windows,
                                   bool desktopFeatures, QObject* parent)
    : QObject(parent), i18n_(&i18n), router_(&router), windows_(&windows),
      desktopFeatures_(desktopFeatures)
{
    bind();
}

void CompassPageModel::componentComplete()
{
    // Services given to the constructor stay: a second lookup would replace them and connect the
    // language signal twice.
    if (i18n_)
        return;
    auto* context = WindowContext::of(qmlEngine(this));
    if (!context)
        return;
    WindowContainer& c = context->container();
    i18n_ = &c.read(appI18nProvider);
    router_ = &c.read(appRouterProvider);
    windows_ = &c.read(desktopWindowServiceProvider);
    desktopFeatures_ = c.read(desktopFeaturesProvider);
    bind();
    // Titles read before this point were bare keys, so the bindings have to read them again.
    emit changed();
}

void CompassPageModel::bind()
{
    connect(i18n_, &AppI18n::revisionChanged, this, &CompassPageModel::changed);
}

QVariantList CompassPageModel::entries() const
{
    const auto text = [this](const QString& key) {
        return i18n_ && i18n_->isLoaded() ? i18n_->t(key) : key;
    };
    return {
        QVariantMap{{QStringLiteral("kind"), QStringLiteral("melodeck")},
                    {QStringLiteral("title"), text(QStringLiteral("melodeck.title"))}},
        QVariantMap{{QStringLiteral("kind"), QStringLiteral("news")},
                    {QStringLiteral("title"), text(QStringLiteral("news.title"))}},
    };
}

void CompassPageModel::tap(const QString& kind)
{
    if (!router_ || !windows_)
        return;
    // The width is judged at the tap, so a resized window counts with its present size. A kind
    // other than the two below opens nothing.
    const bool wide = desktopWideLayout(desktopFeatures_, realWidth_);
    const QString titleKey = kind == u"news" ? QStringLiteral("news.title")
                                             : QStringLiteral("melodeck.title");
    const QString title = i18n_ && i18n_->isLoaded() ? i18n_->t(titleKey) : titleKey;
    if (kind == u"news") {
        if (wide)
            windows_->openNews(title);
        else
            router_->push(QStringLiteral("/news/index"));
    } else if (kind == u"melodeck") {
        if (wide)
            windows_->openMelodeck(title);
        else
            router_->push(QStringLiteral("/melodeck/index"));
    }
}

} // namespace tessaro
