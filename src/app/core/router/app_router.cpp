#include "core/router/app_router.h"

#include "core/platform/window_container.h"

namespace tessaro {

const Provider<AppRouter> appRouterProvider{
    QStringLiteral("appRouter"), [](WindowContainer&) { return std::make_unique<NoopAppRouter>(); }};

} // namespace tessaro
