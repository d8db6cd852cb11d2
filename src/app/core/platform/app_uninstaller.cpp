/*
 * Builds the empty uninstaller for the provider; the factory ignores the container, since the
 * object needs nothing.
 */
#include "core/platform/app_uninstaller.h"

#include "core/platform/window_container.h"

namespace tessaro {

const Provider<AppUninstaller> appUninstallerProvider{
    QStringLiteral("appUninstaller"),
    [](WindowContainer&) { return std::make_unique<SystemAppUninstaller>(); }};

} // namespace tessaro
