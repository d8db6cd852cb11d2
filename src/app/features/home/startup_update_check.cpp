#include "features/home/startup_update_check.h"

#include "core/platform/window_container.h"

namespace tessaro {

const Provider<StartupUpdateCheck> startupUpdateCheckProvider{
    QStringLiteral("startupUpdateCheck"),
    [](WindowContainer&) { return std::make_unique<NoStartupUpdateCheck>(); }};

} // namespace tessaro
