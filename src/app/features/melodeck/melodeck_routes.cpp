// The music screens take over their routes from the stubs of the route table.

#include "core/router/route_registry.h"

namespace tessaro {
namespace {

// Keys are bare paths: the search model opens /melodeck/singer?id=7 with the id in the query, so
// no entry here names a parameter. Pages are given by name as text, so renaming a QML page needs
// the same change here; the compiler does not notice a mismatch.
const RouteContribution kMelodeckRoutes{100, [](RouteRegistry& routes, WindowContainer&) {
    routes.setComponent(QStringLiteral("/melodeck/index"), QStringLiteral("MelodeckHomePage"));
    routes.setComponent(QStringLiteral("/melodeck/player"), QStringLiteral("MelodeckPlayerPage"));
    routes.setComponent(QStringLiteral("/melodeck/search"), QStringLiteral("MelodeckSearchPage"));
    routes.setComponent(QStringLiteral("/melodeck/sheet"), QStringLiteral("MelodeckSheetPage"));
    routes.setComponent(QStringLiteral("/melodeck/singer"), QStringLiteral("MelodeckSingerPage"));
    routes.setComponent(QStringLiteral("/melodeck/album"), QStringLiteral("MelodeckAlbumPage"));
    routes.setComponent(QStringLiteral("/melodeck/downloads"),
                        QStringLiteral("MelodeckDownloadsPage"));
}};

} // namespace
} // namespace tessaro
