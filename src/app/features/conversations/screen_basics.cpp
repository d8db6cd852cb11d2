#include "features/conversations/screen_basics.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/ui/notice_bus.h"
#include "core/util/log.h"

#include <QQmlEngine>

namespace tessaro {

ScreenBasics ScreenBasics::from(WindowContainer& c)
{
    ScreenBasics s;
    s.i18n = &c.read(appI18nProvider);
    s.translate = s.i18n->translator();
    NoticeBus* bus = &c.read(noticeBusProvider);
    s.toast = [bus](const QString& text) { bus->toast(text); };
    AppRouter* router = &c.read(appRouterProvider);
    s.navigate = [router](const QString& location) { router->push(location); };
    return s;
}

QString ScreenBasics::text(const QString& key, const TranslateParams& params) const
{
    return safeTranslate()(key, params);
}

Translate ScreenBasics::safeTranslate() const
{
    return [i18n = i18n, translate = translate](const QString& key, const TranslateParams& params) {
        if (!translate || (i18n && !i18n->isLoaded()))
            return key;
        try {
            return translate(key, params);
        } catch (const std::exception&) {
            return key; // the window's translations are gone (it is closing)
        }
    };
}

void ScreenBasics::push(const QString& location) const
{
    if (navigate)
        navigate(location);
}

namespace detail {

WindowContainer* windowContainerOf(QObject* owner)
{
    WindowContext* context = WindowContext::of(qmlEngine(owner));
    return context ? &context->container() : nullptr;
}

void logFailure(const QString& tag, const QString& line, const std::exception& e)
{
    logEvent(tag, line + QString::fromUtf8(e.what()));
}

void logUnavailable(const QString& tag, const std::exception& e)
{
    logEvent(tag, QStringLiteral("页面不可用：") + QString::fromUtf8(e.what()));
}

} // namespace detail

} // namespace tessaro
