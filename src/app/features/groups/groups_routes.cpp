// The group screens take over their routes from the stubs of the route table.

#include "core/router/route_registry.h"

namespace tessaro {
namespace {

const RouteContribution kGroupRoutes{100, [](RouteRegistry& routes, WindowContainer&) {
    routes.setComponent(QStringLiteral("/contacts/group"), QStringLiteral("GroupListPage"));
    routes.setComponent(QStringLiteral("/message/group/info"), QStringLiteral("GroupJoinPage"));
    routes.setComponent(QStringLiteral("/index/userSelection"), QStringLiteral("UserSelectionPage"));
}};

} // namespace
} // namespace tessaro
