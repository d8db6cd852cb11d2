// The settings screens take over their routes from the stubs of the route table.

#include "core/router/route_registry.h"

namespace tessaro {
namespace {

// Runs with 100 where the route table uses 0, and depends on the table's entries being there
// already: it wraps existing routes and creates none of its own.
const RouteContribution kSettingsRoutes{100, [](RouteRegistry& routes, WindowContainer&) {
    const QList<std::pair<const char16_t*, const char16_t*>> pages{
        {u"/mine/setting", u"SettingPage"},
        {u"/mine/profile", u"ProfilePage"},
        {u"/mine/setting/notification", u"NotificationSettingPage"},
        {u"/mine/setting/display", u"DisplaySettingPage"},
        {u"/mine/setting/call", u"CallSettingPage"},
        {u"/mine/about", u"AboutPage"},
        {u"/mine/about/feature", u"FeaturePage"},
        {u"/mine/doc", u"DocPage"},
        {u"/mine/secure", u"SecurePage"},
        {u"/mine/secure/account", u"AccountChangePage"},
        {u"/mine/secure/password", u"PasswordChangePage"},
        {u"/mine/secure/cancel", u"AccountCancelPage"},
    };
    // These pages take no arguments: the table's placement, none of the
    // stub's own properties.
    for (const auto& [path, component] : pages) {
        // A path the registry doesn't know is skipped, so a mistyped path here leaves the stub in
        // place without an error.
        const RouteEntry* entry = routes.find(QString::fromUtf16(path));
        if (!entry)
            continue;
        // The old build function is copied into the new entry and still called for its placement.
        // For "/mine/secure" it yields the stub view in section "mine"; the component then becomes
        // SecurePage and routePath, routeScreen and routeArguments are dropped. The redirect is
        // carried over unchanged.
        routes.add(RouteEntry{entry->path,
                              [build = entry->build, name = QString::fromUtf16(component)](
                                  const RouteLocation& at, const QVariant& extra) {
                                  RouteView view = build(at, extra);
                                  view.component = name;
                                  view.properties.clear();
                                  return view;
                              },
                              entry->redirect});
    }
}};

} // namespace
} // namespace tessaro
