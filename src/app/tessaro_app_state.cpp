/*
 * Gives a window's QML root its locale names, text scale and toast layer, drawn from the container
 * of that window. A locale event sent to the application object passes through the event filter to
 * the controller's syncWithSystem. When the controller emits choiceChanged, localeChanged follows
 * and QML reads localeName again.
 */
#include "tessaro_app_state.h"

#include "core/i18n/app_i18n.h"
#include "core/i18n/locale_controller.h"
#include "core/platform/window_context.h"
#include "core/theme/text_scale.h"
#include "core/util/log.h"
#include "core/util/spawn.h"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlEngine>

namespace tessaro {

TessaroAppState::TessaroAppState(LocaleController* locale, AppI18n* i18n,
                                 VelicToastLayer* toasts, double systemTextScale,
                                 QObject* parent)
    : QObject(parent), locale_(locale), i18n_(i18n), toasts_(toasts),
      textScale_(cappedTextScale(systemTextScale))
{
    if (locale_)
        connect(locale_, &LocaleController::choiceChanged, this,
                &TessaroAppState::localeChanged);
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TessaroAppState::~TessaroAppState()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

TessaroAppState* TessaroAppState::create(QQmlEngine* qmlEngine, QJSEngine*)
{
    WindowContext* context = WindowContext::of(qmlEngine);
    // An engine without a window still gets a working object: localeName falls back to English and
    // the event filter skips locale changes.
    if (!context)
        return new TessaroAppState(nullptr, nullptr, nullptr, 1.0);
    WindowContainer& c = context->container();
    return new TessaroAppState(&c.read(localeProvider), &c.read(appI18nProvider),
                               &c.read(velicToastLayerProvider), c.read(systemTextScaleProvider));
}

QStringList TessaroAppState::supportedLocaleNames()
{
    QStringList out;
    // The codes go through the same conversion as in localeName, so both properties spell a locale
    // alike.
    for (const char* code : {"zh-Hans", "zh-Hant", "en", "ja", "es", "fr", "de"})
        out.append(LocaleController::toolkitLocaleOf(QString::fromLatin1(code)).name());
    return out;
}

QString TessaroAppState::localeName() const
{
    if (!locale_)
        return QLocale(QLocale::English).name();
    return LocaleController::toolkitLocaleOf(locale_->code()).name();
}

QObject* TessaroAppState::i18n() const
{
    return i18n_.data();
}

bool TessaroAppState::eventFilter(QObject* watched, QEvent* event)
{
    // A filter on the application object sees the events of other objects too, so the check on
    // watched keeps one system change from starting a sync per receiver.
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance() &&
        locale_)
        spawn(locale_->syncWithSystem(), logtag::startup.toString());
    return QObject::eventFilter(watched, event);
}

} // namespace tessaro
