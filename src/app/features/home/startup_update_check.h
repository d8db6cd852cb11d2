#pragma once

#include "core/platform/provider.h"

#include <QCoroTask>

namespace tessaro {

// The automatic update check that the home screen starts after its first
// frame. The home shell calls it at most once per process; the provider runs
// the update flow's silent check (domain/mine, runStartupUpdateCheck).
class StartupUpdateCheck {
public:
    virtual ~StartupUpdateCheck() = default;
    virtual QCoro::Task<> run() = 0;
};

extern const Provider<StartupUpdateCheck> startupUpdateCheckProvider;

} // namespace tessaro
