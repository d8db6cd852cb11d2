// The new-friends page takes over its route from the stub of the route table.

#include "core/router/route_registry.h"

namespace tessaro {
namespace {

const RouteContribution kFriendsRoutes{100, [](RouteRegistry& routes, WindowContainer&) {
    routes.setComponent(QStringLiteral("/contacts/friend"), QStringLiteral("NewFriendsPage"));
}};

} // namespace
} // namespace tessaro
