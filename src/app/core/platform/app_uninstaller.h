#pragma once

#include "core/platform/provider.h"

namespace tessaro {

// Removing the application from the device. The about page only reads the
// provider; the desktop build calls no operation of it (the system's package
// tools uninstall a desktop application).
class AppUninstaller {
public:
    virtual ~AppUninstaller() = default;
};

class SystemAppUninstaller final : public AppUninstaller {};

extern const Provider<AppUninstaller> appUninstallerProvider;

} // namespace tessaro
