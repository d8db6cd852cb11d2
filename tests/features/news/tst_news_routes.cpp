#include "core/platform/window_container.h"
#include "core/router/route_location.h"
#include "core/router/route_registry.h"
#include "core/model/news_card.h"

#include <QTest>

using namespace tessaro;

// The news screens replace their stubs in every main window's registry, and
// the detail route hands the page its card as a map whatever came along.
class TestNewsRoutes : public QObject {
    Q_OBJECT

private slots:
    void theNewsRoutesShowTheirScreens()
    {
        WindowContainer container;
        const RouteRegistry& routes = container.read(routeRegistryProvider);

        const RouteView list = routes.viewOf(RouteLocation::parse(QStringLiteral("/news/index")), {});
        QCOMPARE(list.component, QStringLiteral("NewsListPage"));
        QCOMPARE(list.placement.section, QStringLiteral("compass"));

        NewsCard card;
        card.id = QStringLiteral("a1");
        card.title = QStringLiteral("Title");
        const RouteView withCard = routes.viewOf(
            RouteLocation::parse(QStringLiteral("/news/detail?id=a%201")), QVariant::fromValue(card));
        QCOMPARE(withCard.component, QStringLiteral("NewsDetailPage"));
        QCOMPARE(withCard.properties.value(QStringLiteral("articleId")).toString(),
                 QStringLiteral("a 1"));
        QCOMPARE(withCard.properties.value(QStringLiteral("card")).toMap(),
                 card.toExt().toVariantMap());

        // A wrong-typed extra is dropped, never handed to the page.
        const RouteView wrongExtra = routes.viewOf(
            RouteLocation::parse(QStringLiteral("/news/detail?id=a1")), QVariant(QStringLiteral("x")));
        QVERIFY(wrongExtra.properties.value(QStringLiteral("card")).toMap().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNewsRoutes)
#include "tst_news_routes.moc"
