// The chat information and group pages take over their routes from the
// stubs of the route table.

#include "core/router/route_registry.h"

namespace tessaro {
namespace {

const RouteContribution kChatInfoRoutes{100, [](RouteRegistry& routes, WindowContainer&) {
    routes.setComponent(QStringLiteral("/message/detail"), QStringLiteral("ChatInfoPage"));
    routes.setComponent(QStringLiteral("/message/group/notice"), QStringLiteral("GroupNoticePage"));
    routes.setComponent(QStringLiteral("/message/record"), QStringLiteral("ChatRecordPage"));
    routes.setComponent(QStringLiteral("/message/emoji"), QStringLiteral("EmojiManagePage"));
    routes.setComponent(QStringLiteral("/message/group/groupUser"),
                        QStringLiteral("GroupMembersPage"));
}};

} // namespace
} // namespace tessaro
