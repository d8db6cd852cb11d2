/*
 * Puts the update flow's start-up check behind the StartupUpdateCheck interface, so the home shell
 * reaches it through a provider and needs to know only run().
 */
#include "features/home/startup_update_check.h"

#include "core/platform/window_container.h"
#include "domain/mine/app_update_flow.h"

namespace tessaro {
namespace {

// The update flow's silent start-up check over the window's services.
class AppStartupUpdateCheck final : public StartupUpdateCheck {
public:
    explicit AppStartupUpdateCheck(WindowContainer& container) : container_(container) {}
    QCoro::Task<> run() override { return runStartupUpdateCheck(container_); }

private:
    // Only a reference is held, so the container must outlive this object.
    WindowContainer& container_;
};

} // namespace

const Provider<StartupUpdateCheck> startupUpdateCheckProvider{
    QStringLiteral("startupUpdateCheck"),
    [](WindowContainer& c) { return std::make_unique<AppStartupUpdateCheck>(c); }};

} // namespace tessaro
