/*
 * Links the QML banner to the window's SystemHealthNotifier, found on completion; without one the
 * hint is "none" and fix() does nothing.
 */
#include "features/shell/system_health_banner_model.h"

#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "domain/notify/system_health_notifier.h"

#include <QQmlEngine>

namespace tessaro {

void SystemHealthBannerModel::componentComplete()
{
    WindowContext* context = WindowContext::of(qmlEngine(this));
    if (!context)
        return;
    health_ = &context->container().read(systemHealthProvider);
    connect(health_, &SystemHealthNotifier::changed, this, &SystemHealthBannerModel::hintChanged);
    // Bindings evaluated before completion got "none" and must read again.
    emit hintChanged();
}

QString SystemHealthBannerModel::hint() const
{
    return health_ ? health_->hintName() : QStringLiteral("none");
}

void SystemHealthBannerModel::fix()
{
    if (health_)
        health_->fixHint();
}

} // namespace tessaro
