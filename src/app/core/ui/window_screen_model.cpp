/*
 * Ties a view model created by QML to its window's services and to a translation table.
 * componentComplete() passes the window's container to the subclass's bindWindow(); after
 * useTranslations(), each revision of the table raises changed(), so bindings that read revision
 * run again.
 */
#include "core/ui/window_screen_model.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"

#include <QQmlEngine>

namespace tessaro {

WindowScreenModel::WindowScreenModel(QObject* parent) : QObject(parent) {}

void WindowScreenModel::componentComplete()
{
    if (bound())
        return;
    if (auto* context = WindowContext::of(qmlEngine(this)))
        bindWindow(context->container());
}

void WindowScreenModel::useTranslations(AppI18n* i18n)
{
    // Without this, a replaced table would keep bumping revision_, and passing the same table
    // twice would count each change twice.
    if (i18n_)
        disconnect(i18n_, nullptr, this, nullptr);
    i18n_ = i18n;
    if (i18n_) {
        connect(i18n_, &AppI18n::revisionChanged, this, [this] {
            ++revision_;
            emit changed();
        });
    }
}

QString WindowScreenModel::tr(const QString& key, const QJSValue& params) const
{
    if (!i18n_ || !i18n_->isLoaded())
        return key;
    return i18n_->text(key, params);
}

QString WindowScreenModel::t(const QString& key) const
{
    if (!i18n_ || !i18n_->isLoaded())
        return key;
    return i18n_->t(key);
}

Translate WindowScreenModel::translator() const
{
    // The function captures this guarded pointer instead of the model, so it may outlive both
    // model and table; once the table is gone it returns the key.
    const QPointer<AppI18n> i18n = i18n_;
    return [i18n](const QString& key, const TranslateParams& params) {
        return i18n && i18n->isLoaded() ? i18n->t(key, params) : key;
    };
}

} // namespace tessaro
