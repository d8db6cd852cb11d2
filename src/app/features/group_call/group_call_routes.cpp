// The group-call page takes over its route from the stub of the route table.

#include "core/router/route_registry.h"

namespace tessaro {
namespace {

const RouteContribution kGroupCallRoutes{100, [](RouteRegistry& routes, WindowContainer&) {
    routes.setComponent(QStringLiteral("/message/group/call"), QStringLiteral("GroupCallPage"));
}};

} // namespace
} // namespace tessaro
