// The call page takes over its route from the stub of the route table.

#include "core/router/route_registry.h"

namespace tessaro {
namespace {

const RouteContribution kCallRoutes{100, [](RouteRegistry& routes, WindowContainer&) {
    routes.setComponent(QStringLiteral("/message/call"), QStringLiteral("CallPage"));
}};

} // namespace
} // namespace tessaro
