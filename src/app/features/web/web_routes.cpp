// The web-view and link pages take over their routes from the stubs of the
// route table.

#include "core/router/route_registry.h"

namespace tessaro {
namespace {

const RoutePlacement kOwnPage{RoutePlacementKind::Page, {}, {}, {}};

// Makes a builder that copies the listed route arguments into page properties of the same names,
// so each key must match both the route's argument and the QML property.
RouteBuilder pageOf(const QString& component, QStringList keys)
{
    // Captured by value, since the builder is called after pageOf() has returned.
    return [component, keys](const RouteLocation& at, const QVariant&) {
        QVariantMap properties;
        for (const QString& key : keys)
            properties.insert(key, at.text(key));
        return RouteView{component, properties, kOwnPage};
    };
}

// Initialised with the program's static objects; the lambda adds the routes only when it is called
// with a registry.
const RouteContribution kWebRoutes{100, [](RouteRegistry& routes, WindowContainer&) {
    // The paths must equal those in the route table for these pages to replace its stubs.
    routes.add(RouteEntry{QStringLiteral("/mine/webview"),
                          pageOf(QStringLiteral("WebViewPage"),
                                 {QStringLiteral("title"), QStringLiteral("src")}),
                          {}});
    routes.add(RouteEntry{QStringLiteral("/mine/linkConfirm"),
                          pageOf(QStringLiteral("LinkConfirmPage"), {QStringLiteral("url")}), {}});
    routes.add(RouteEntry{QStringLiteral("/mine/linkBlocked"),
                          pageOf(QStringLiteral("LinkBlockedPage"), {QStringLiteral("url")}), {}});
}};

} // namespace
} // namespace tessaro
