#pragma once

#include "core/router/route_registry.h"

namespace tessaro {

// The pending route: a feature with a path and no screen yet.
struct PendingRoute {
    QString path;
    QString title;
    QString legacyPath;
    QString note;
};

[[nodiscard]] QList<PendingRoute> pendingRoutes();

// Adds the main window's whole route table, in its order, each route with
// its arguments and desktop placement and the stub page; the subsystems that
// own the screens replace the stubs afterwards (RouteContribution).
void registerAppRouteTable(RouteRegistry& registry, bool desktopFeatures);

} // namespace tessaro
