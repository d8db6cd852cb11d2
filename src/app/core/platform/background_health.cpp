/*
 * Reports healthy and completes a fix without suspending, whatever the hint. The provider's
 * factory takes nothing from the container, as the object has no state.
 */
#include "core/platform/background_health.h"

#include "core/platform/window_container.h"

namespace tessaro {

QCoro::Task<bool> NoopBackgroundHealth::isHealthy()
{
    co_return true;
}

QCoro::Task<> NoopBackgroundHealth::fix(const QString&)
{
    co_return;
}

const Provider<BackgroundHealth> backgroundHealthProvider{
    QStringLiteral("backgroundHealth"),
    [](WindowContainer&) { return std::make_unique<NoopBackgroundHealth>(); }};

} // namespace tessaro
