// The sign-in and account screens take over their routes from the stubs of
// the route table, with the same arguments and placement.

#include "core/router/route_registry.h"

namespace tessaro {
namespace {

// Builds a route whose view gets the fixed values plus, when queryKey is set, one query value
// stored under the name in argument. Without a queryKey the address's query is ignored.
RouteEntry entry(const QString& path, const QString& component, QVariantMap fixed,
                 RoutePlacement placement = {}, const QString& queryKey = {},
                 const QString& argument = {})
{
    // Captured by value, because the builder runs on later navigations, long after the parameters
    // are gone. Each run fills its own copy of fixed, so one visit's query value does not leak
    // into the next.
    return RouteEntry{path,
                      [=](const RouteLocation& at, const QVariant&) {
                          QVariantMap values = fixed;
                          if (!queryKey.isEmpty())
                              values.insert(argument, at.text(queryKey));
                          return RouteView{component, values, placement};
                      },
                      {}};
}

const RouteContribution kSignInRoutes{100, [](RouteRegistry& routes, WindowContainer&) {
    const QString login = QStringLiteral("LoginPage");
    const auto flag = [](bool on) { return QVariantMap{{QStringLiteral("addAccount"), on}}; };
    // The account is fixed to an empty text here: "/login?account=x" still opens an empty prefill,
    // while the add-account route below reads x from its query.
    routes.add(entry(QStringLiteral("/login"), login,
                     {{QStringLiteral("addAccount"), false}, {QStringLiteral("account"), QString()}}));
    routes.add(entry(QStringLiteral("/mine/accounts/add"), login, flag(true), {},
                     QStringLiteral("account"), QStringLiteral("account")));
    const QString reg = QStringLiteral("RegisterPage");
    // Both register routes share one page; the path alone decides the addAccount flag it receives.
    routes.add(entry(QStringLiteral("/login/register"), reg, flag(false)));
    routes.add(entry(QStringLiteral("/mine/accounts/add/register"), reg, flag(true)));
    routes.add(entry(QStringLiteral("/login/qrlogin"), QStringLiteral("QrLoginPage"), {}, {},
                     QStringLiteral("token"), QStringLiteral("token")));
    routes.add(entry(QStringLiteral("/mine/accounts"), QStringLiteral("AccountsPage"), {},
                     {RoutePlacementKind::Page, QStringLiteral("mine"), {}, {}}));
}};

} // namespace
} // namespace tessaro
