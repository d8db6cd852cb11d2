#pragma once

#include "core/platform/provider.h"
#include "core/util/app_paths.h"

namespace tessaro {

// The folders of the window's hub (the standard ones for a container that
// belongs to no window). Providers read this, never AppPaths::standard(), so
// that two clients in one process, or a test and the user's own files, never
// share a database, a settings file or a scratch folder.
extern const Provider<AppPaths> appPathsProvider;

} // namespace tessaro
