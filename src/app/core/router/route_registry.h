#pragma once

#include "core/platform/provider.h"
#include "core/router/route_location.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace tessaro {

class WindowContainer;

// How a routed screen is placed on the wide desktop layout.
enum class RoutePlacementKind {
    None, // never inside the three-column frame (sign-in, calls, splash)
    Own,  // the screen decides itself (home, the chat route)
    Page, // the page fills the detail pane of a frame (DesktopPageFrame)
};

struct RoutePlacement {
    RoutePlacementKind kind = RoutePlacementKind::None;
    QString section;        // a home tab key, or "" for none (the frame keeps the last tab)
    QString paneId;         // the list row the page belongs to, or ""
    QString conversationId; // preselected conversation, or ""
    bool operator==(const RoutePlacement&) const = default;
};

// What one navigation shows: a QML type of the Tessaro module and its
// properties, and where it is placed.
struct RouteView {
    QString component;
    QVariantMap properties;
    RoutePlacement placement;
};

// The page shown for a route whose screen has not landed yet: its path and
// the arguments its screen will get.
inline constexpr char kRouteStubComponent[] = "RouteStubPage";
inline constexpr char kRouteNotFoundComponent[] = "RouteNotFoundPage";

// Builds the view of a route from its decoded query and the navigation's extra.
using RouteBuilder = std::function<RouteView(const RouteLocation&, const QVariant& extra)>;

struct RouteEntry {
    QString path; // matched exactly
    RouteBuilder build;
    // The route's own redirect, run after the session guard (the scan page's).
    std::function<std::optional<QString>()> redirect;
};

// The main window's routes, in their order of registration. The subsystem
// that owns a screen registers its route; registering a path again replaces
// its entry in place (a screen that lands replaces its stub).
class RouteRegistry {
public:
    void add(RouteEntry entry);
    // Keeps the entry's arguments and placement, shows component instead.
    void setComponent(const QString& path, const QString& component);

    [[nodiscard]] const RouteEntry* find(const QString& path) const;
    [[nodiscard]] QStringList paths() const;
    // The view of location; an unknown path shows the not-found page with
    // the whole location.
    [[nodiscard]] RouteView viewOf(const RouteLocation& location, const QVariant& extra) const;

private:
    QList<RouteEntry> entries_;
};

// A subsystem's routes, added to every main window's registry in the order
// of `order` (then of linking). Declare one as a constant in the .cpp of the
// subsystem that owns the screens:
//
//     const RouteContribution kChatRoutes{100, [](RouteRegistry& r, WindowContainer&) {
//         r.setComponent(QStringLiteral("/message/chat"), QStringLiteral("ChatScreen"));
//     }};
//
// The table with every path and its stub comes first (order 0).
class RouteContribution {
public:
    using Registrar = std::function<void(RouteRegistry&, WindowContainer&)>;
    RouteContribution(int order, Registrar registrar);
    RouteContribution(const RouteContribution&) = delete;
    RouteContribution& operator=(const RouteContribution&) = delete;

    // Applies every contribution to registry.
    static void applyAll(RouteRegistry& registry, WindowContainer& container);
};

extern const Provider<RouteRegistry> routeRegistryProvider;

} // namespace tessaro
