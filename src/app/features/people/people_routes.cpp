// The people screens take over their routes from the stubs of the route table.

#include "core/router/route_registry.h"

namespace tessaro {
namespace {

const RouteContribution kPeopleRoutes{100, [](RouteRegistry& routes, WindowContainer&) {
    routes.setComponent(QStringLiteral("/contacts/detail"), QStringLiteral("UserDetailPage"));
    routes.setComponent(QStringLiteral("/contacts/detail/friend"), QStringLiteral("FriendDataPage"));
    routes.setComponent(QStringLiteral("/contacts/search"), QStringLiteral("UserSearchPage"));
}};

} // namespace
} // namespace tessaro
