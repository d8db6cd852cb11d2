// The news screens take over their routes from the stubs of the route table.

#include "core/router/route_registry.h"
#include "core/model/news_card.h"

namespace tessaro {
namespace {

const RoutePlacement kCompassPage{RoutePlacementKind::Page, QStringLiteral("compass"), {}, {}};

const RouteContribution kNewsRoutes{100, [](RouteRegistry& routes, WindowContainer&) {
    routes.setComponent(QStringLiteral("/news/index"), QStringLiteral("NewsListPage"));
    // The detail page reads the card as a map: a card handed over as the
    // navigation's extra is turned into one here, anything else is dropped.
    routes.add(RouteEntry{
        QStringLiteral("/news/detail"),
        [](const RouteLocation& at, const QVariant& extra) {
            QVariantMap card;
            if (extra.metaType() == QMetaType::fromType<NewsCard>())
                card = extra.value<NewsCard>().toExt().toVariantMap();
            return RouteView{QStringLiteral("NewsDetailPage"),
                             {{QStringLiteral("articleId"), at.text(QStringLiteral("id"))},
                              {QStringLiteral("card"), card}},
                             kCompassPage};
        },
        {}});
}};

} // namespace
} // namespace tessaro
