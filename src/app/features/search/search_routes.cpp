// The local search page takes over its route from the stub of the route table.

#include "core/router/route_registry.h"

namespace tessaro {
namespace {

const RouteContribution kSearchRoutes{100, [](RouteRegistry& routes, WindowContainer&) {
    routes.setComponent(QStringLiteral("/index/search"), QStringLiteral("SearchPage"));
}};

} // namespace
} // namespace tessaro
