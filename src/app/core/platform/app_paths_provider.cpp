/*
 * Picks a container's folders: those of the window's hub, or the standard ones when either the
 * context or its hub is absent.
 */
#include "core/platform/app_paths_provider.h"

#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"

namespace tessaro {

const Provider<AppPaths> appPathsProvider{
    QStringLiteral("appPaths"), [](WindowContainer& c) {
        WindowContext* context = c.context();
        if (context && context->hub())
            return std::make_unique<AppPaths>(context->hub()->paths());
        return std::make_unique<AppPaths>(AppPaths::standard());
    }};

} // namespace tessaro
