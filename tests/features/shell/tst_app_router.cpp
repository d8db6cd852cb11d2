/*
 * Checks how locations turn into pages and how the main router's stack changes, without creating a
 * window. The first tests fill a RouteRegistry from the application's route table and ask viewOf()
 * which component, arguments and placement a location gets. The later ones use Rig, where a
 * SessionGuard decides between splash, login and home while the test pushes, replaces and removes
 * pages. A fresh guard leaves the router on the splash page, so tests that need the home page
 * first call update(true, true). LogCapture lets some tests read the route lines written to the
 * log.
 */
#include "core/router/app_router.h"
#include "core/router/session_guard.h"
#include "data/model/group_join_info.h"
#include "core/model/news_card.h"
#include "features/shell/app_route_table.h"
#include "log_capture.h"

#include <QTest>

using namespace tessaro;
using tessaro::test::LogCapture;

namespace {

// Pages added by pushPage() have no location of their own, so they appear as "<page>" and can
// still be counted in a comparison.
QStringList locations(const StackRouter& router)
{
    QStringList out;
    for (const RouterPage& page : router.pages())
        out.append(page.location.isEmpty() ? QStringLiteral("<page>") : page.location);
    return out;
}

// The routes and the guard are declared before the router that is built over them, so the router
// is destroyed first. It is created in the constructor's body because the table has to be filled
// beforehand.
struct Rig {
    RouteRegistry routes;
    SessionGuard guard;
    std::unique_ptr<StackRouter> router;

    explicit Rig(bool desktop = false)
    {
        registerAppRouteTable(routes, desktop);
        router = std::make_unique<StackRouter>(routes, guard, desktop);
    }
};

} // namespace

// The main window's router over its real route table, without a window.
class TestAppRouter : public QObject {
    Q_OBJECT

private slots:
    // Pins positions as well as names, so a route added in the middle fails here. With 51 paths
    // the indexes run from 0 to 50: mid(46, 3) covers 46 to 48, 49 is the search page and last()
    // is 50.
    void theTableInItsOrder()
    {
        RouteRegistry routes;
        registerAppRouteTable(routes, false);
        const QStringList paths = routes.paths();
        QCOMPARE(paths.size(), 51);
        QCOMPARE(paths.first(), QStringLiteral("/splash"));
        QCOMPARE(paths.indexOf(QStringLiteral("/index/scan")), 36);
        QCOMPARE(paths.mid(37, 2), QStringList({"/news/index", "/news/detail"}));
        QCOMPARE(paths.at(39), QStringLiteral("/melodeck/index"));
        QCOMPARE(paths.mid(46, 3),
                 QStringList({"/mine/webview", "/mine/linkBlocked", "/mine/linkConfirm"}));
        QCOMPARE(paths.at(49), QStringLiteral("/index/search"));
        QCOMPARE(paths.last(), QStringLiteral("/compass/moments"));
    }

    // An empty argument means that the row checks no property. The placement joins four parts with
    // slashes, and empty parts stay visible: "own/message//a&b" has the kind own, the section
    // message, no pane and the conversation a&b.
    void views_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("component");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("placement"); // kind/section/pane/conversation

        // Without an id the argument is still there as an empty string, not as an invalid value.
        QTest::newRow("chat without id") << "/message/chat" << "ChatScreen" << "conversationId"
                                         << QVariant(QString()) << "own/message//";
        // The query is split before it is decoded: "a%26b" stays one value and becomes "a&b",
        // where decoding first would have cut it at the ampersand.
        QTest::newRow("chat id decoded") << "/message/chat?id=a%26b" << "ChatScreen"
                                         << "conversationId" << QVariant(QStringLiteral("a&b"))
                                         << "own/message//a&b";
        QTest::newRow("detail group flag") << "/message/detail?id=c1&is_group=1" << "ChatInfoPage"
                                           << "isGroup" << QVariant(1) << "page/message/c1/c1";
        // The flag is read as a number, so "yes" gives 0 and the page opens as for a single chat.
        QTest::newRow("detail bad flag") << "/message/detail?id=c1&is_group=yes" << "ChatInfoPage"
                                         << "isGroup" << QVariant(0) << "page/message/c1/c1";
        QTest::newRow("notice editable") << "/message/group/notice?id=g&auth=1" << "GroupNoticePage"
                                         << "editable" << QVariant(true) << "page/message/g/g";
        // Only "1" makes the notice editable in these rows; the text "true" does not, so an
        // unexpected value falls to the read-only side.
        QTest::newRow("notice read only") << "/message/group/notice?id=g&auth=true"
                                          << "GroupNoticePage" << "editable" << QVariant(false)
                                          << "page/message/g/g";
        // This route takes its id from "group_id" and not from "id", and uses it for the pane and
        // the conversation alike.
        QTest::newRow("members pane") << "/message/group/groupUser?group_id=g9" << "GroupMembersPage"
                                      << "groupId" << QVariant(QStringLiteral("g9"))
                                      << "page/message/g9/g9";
        // The list decodes to "a, b ,,c". It is split at the commas, the spaces are trimmed and
        // the empty entry is dropped, which leaves a, b and c.
        QTest::newRow("selection presets")
            << "/index/userSelection?contact_id=a,%20b%20,,c&type=1" << "UserSelectionPage"
            << "presetIds" << QVariant(QStringList{"a", "b", "c"}) << "page/message//";
        QTest::newRow("new friends") << "/contacts/friend" << "NewFriendsPage" << "" << QVariant()
                                     << "page/contacts/newFriends/";
        QTest::newRow("groups") << "/contacts/group" << "GroupListPage" << "" << QVariant()
                                << "page/contacts/groups/";
        QTest::newRow("user detail") << "/contacts/detail?id=u1&group_id=g1" << "UserDetailPage"
                                     << "groupId" << QVariant(QStringLiteral("g1"))
                                     << "page/contacts/u1/";
        // An id that is not a number gives 0, and the page still opens.
        QTest::newRow("sheet not a number") << "/melodeck/sheet?id=abc" << "MelodeckSheetPage"
                                            << "sheetId" << QVariant(0) << "page/compass//";
        QTest::newRow("search without type") << "/index/search" << "SearchPage" << "searchType"
                                             << QVariant(1) << "page///";
        QTest::newRow("search contacts") << "/index/search?type=2" << "SearchPage" << "searchType"
                                         << QVariant(2) << "page///";
        // The value 9 is no known search type and falls back to 1, the same as a missing type.
        QTest::newRow("search unknown type") << "/index/search?type=9" << "SearchPage"
                                             << "searchType" << QVariant(1) << "page///";
        QTest::newRow("add account") << "/mine/accounts/add?account=bob%40x" << "LoginPage"
                                     << "account" << QVariant(QStringLiteral("bob@x")) << "none///";
        QTest::newRow("webview") << "/mine/webview?title=%E6%96%87&src=https%3A%2F%2Fa.example"
                                 << "WebViewPage" << "src"
                                 << QVariant(QStringLiteral("https://a.example")) << "page///";
        QTest::newRow("pending route") << "/compass/moments" << "PlaceholderPage" << "legacyPath"
                                       << QVariant(QStringLiteral("pages/compass/moments"))
                                       << "page/compass//";
        // The page for unknown paths gets the location with its query, so the user sees exactly
        // what was asked for.
        QTest::newRow("unknown path shown whole")
            << "/nowhere?x=1" << "RouteNotFoundPage" << "path"
            << QVariant(QStringLiteral("/nowhere?x=1")) << "none///";
    }
    // A screen that lands on a stubbed route gets the stub's arguments as
    // its own properties, and its placement stays.
    void aLandedScreenGetsTheStubsArguments()
    {
        RouteRegistry routes;
        registerAppRouteTable(routes, false);
        // Replaces just the component of an existing route, while its arguments and placement
        // remain those of the table.
        routes.setComponent(QStringLiteral("/contacts/detail"), QStringLiteral("LandedPage"));
        const RouteView view =
            routes.viewOf(RouteLocation::parse(QStringLiteral("/contacts/detail?id=u%201&group_id=g1")), {});
        QCOMPARE(view.component, QStringLiteral("LandedPage"));
        QCOMPARE(view.properties.value(QStringLiteral("userId")).toString(), QStringLiteral("u 1"));
        QCOMPARE(view.properties.value(QStringLiteral("groupId")).toString(), QStringLiteral("g1"));
        QVERIFY(!view.properties.contains(QStringLiteral("routeScreen")));
        // The pane id comes from the decoded query, so "u%201" gives "u 1" here as it does in the
        // property.
        QCOMPARE(view.placement.paneId, QStringLiteral("u 1"));
    }

    void views()
    {
        QFETCH(QString, location);
        QFETCH(QString, component);
        QFETCH(QString, argument);
        QFETCH(QVariant, value);
        QFETCH(QString, placement);

        RouteRegistry routes;
        registerAppRouteTable(routes, false);
        const RouteView view = routes.viewOf(RouteLocation::parse(location), {});
        // A screen still to land shows the stub with its screen and arguments.
        const bool stub = view.component == QLatin1String(kRouteStubComponent);
        QCOMPARE(stub ? view.properties.value(QStringLiteral("routeScreen")).toString()
                      : view.component,
                 component);
        if (!argument.isEmpty()) {
            const QVariantMap args =
                stub ? view.properties.value(QStringLiteral("routeArguments")).toMap()
                     : view.properties;
            QCOMPARE(args.value(argument), value);
        }
        // The enum value of the kind is used as an index, so these names must stand in the order
        // of the enum.
        static const QStringList kinds{"none", "own", "page"};
        const RoutePlacement& p = view.placement;
        QCOMPARE(QStringList({kinds.at(int(p.kind)), p.section, p.paneId, p.conversationId})
                     .join(u'/'),
                 placement);
    }

    void typedExtras()
    {
        RouteRegistry routes;
        registerAppRouteTable(routes, false);
        // Reads the nested map of a stub, so the routes asked for here must still show the stub.
        // For a finished screen the map would be empty.
        const auto args = [&](const QString& location, const QVariant& extra) {
            return routes.viewOf(RouteLocation::parse(location), extra)
                .properties.value(QStringLiteral("routeArguments"))
                .toMap();
        };
        GroupJoinInfo info;
        info.id = QStringLiteral("g1");
        const QString join = QStringLiteral("/message/group/info?group_id=g1");
        QCOMPARE(args(join, QVariant::fromValue(info)).value(QStringLiteral("joinInfo"))
                     .value<GroupJoinInfo>(),
                 info);
        // A wrong-typed extra is ignored.
        QVERIFY(!args(join, QVariant(QStringLiteral("g1"))).value(QStringLiteral("joinInfo")).isValid());
        // The extra is valid in itself but belongs to another route: join info passed to the news
        // page must not appear as a card.
        QVERIFY(!args(QStringLiteral("/news/detail?id=1"), QVariant::fromValue(info))
                     .value(QStringLiteral("card"))
                     .isValid());
        NewsCard card;
        card.id = QStringLiteral("1");
        QVERIFY(args(QStringLiteral("/news/detail?id=1"), QVariant::fromValue(card))
                    .value(QStringLiteral("card"))
                    .isValid());
    }

    void splashUntilReadyThenHomeOrLogin()
    {
        // The capture has to exist before the rig, because the router already logs the splash page
        // while it is being built.
        LogCapture log;
        Rig rig;
        QCOMPARE(locations(*rig.router), QStringList{"/splash"});
        QVERIFY(!log.linesContaining(QStringLiteral("[路由] /splash（1 页）")).isEmpty());

        // The first argument says whether a user is signed in, the second whether the session is
        // ready. Each change replaces the stack, so neither the splash nor the login page stays
        // below.
        rig.guard.update(false, true);
        QCOMPARE(locations(*rig.router), QStringList{"/login"});
        rig.guard.update(true, true);
        QCOMPARE(locations(*rig.router), QStringList{"/"});
        QVERIFY(!log.linesContaining(QStringLiteral("[路由] /（1 页）")).isEmpty());
    }

    void signingOutFromADeepStackLeavesOnlyLogin()
    {
        Rig rig;
        rig.guard.update(true, true);
        rig.router->push(QStringLiteral("/mine/setting"));
        rig.router->push(QStringLiteral("/message/chat?id=c1"));
        rig.router->pushPage(QStringLiteral("RouteStubPage"), {});
        QCOMPARE(locations(*rig.router),
                 QStringList({"/", "/mine/setting", "/message/chat?id=c1", "<page>"}));
        // The page on top has no location, so the path reported is that of the nearest page below
        // it which has one.
        QCOMPARE(rig.router->currentPath(), QStringLiteral("/message/chat"));

        rig.guard.update(false, true);
        QCOMPARE(locations(*rig.router), QStringList{"/login"});
        // With a single page left there is nothing to pop, so the user cannot go back into the
        // session that has ended.
        QVERIFY(!rig.router->canPop());
    }

    void stackOperations()
    {
        LogCapture log;
        Rig rig;
        rig.guard.update(true, true);
        rig.router->push(QStringLiteral("/mine/setting"));
        // Replacing swaps only the top page: the home page stays below and the logged count is 2,
        // not 3.
        rig.router->replace(QStringLiteral("/mine/about"));
        QCOMPARE(locations(*rig.router), QStringList({"/", "/mine/about"}));
        QVERIFY(!log.linesContaining(QStringLiteral("[路由] /mine/about（2 页）")).isEmpty());

        // The earlier lines are cleared so that the next check sees only what pushPage() writes.
        // Such a page leaves the location as it was and logs no route.
        log.clear();
        rig.router->pushPage(QStringLiteral("RouteStubPage"), {});
        QCOMPARE(rig.router->currentLocation(), QStringLiteral("/mine/about"));
        QVERIFY(log.linesContaining(QStringLiteral("[路由]")).isEmpty());
        // Two pops are needed to get home, the first for the page without a location and the
        // second for the about page.
        QVERIFY(rig.router->pop());
        QVERIFY(rig.router->pop());
        QCOMPARE(locations(*rig.router), QStringList{"/"});
        // The last page cannot be popped: the call returns false and the stack stays as it was.
        QVERIFY(!rig.router->pop());
        QCOMPARE(locations(*rig.router), QStringList{"/"});

        // Unlike push(), this drops the whole stack, so even the home page is gone.
        rig.router->go(QStringLiteral("/contacts/friend"));
        QCOMPARE(locations(*rig.router), QStringList{"/contacts/friend"});
    }

    // A page closes by its key wherever it lies: the pages above it stay,
    // the view is told where it was; a key no longer in the stack, and the
    // last page, close nothing.
    void aPageClosesByItsKey()
    {
        Rig rig;
        rig.guard.update(true, true);
        rig.router->push(QStringLiteral("/mine/setting"));
        rig.router->push(QStringLiteral("/mine/about"));
        // Keys are noted down because indexes shift: once the page at 1 is removed, the about page
        // moves from 2 to 1 but keeps its key.
        const quint64 setting = rig.router->pages().at(1).key;
        const quint64 about = rig.router->pages().at(2).key;
        QList<int> removedAt;
        int popped = 0;
        connect(rig.router.get(), &StackRouter::pageRemoved, [&](int index) { removedAt << index; });
        connect(rig.router.get(), &StackRouter::pagePopped, [&] { ++popped; });

        QVERIFY(rig.router->remove(setting));
        QCOMPARE(locations(*rig.router), QStringList({"/", "/mine/about"}));
        // The signal carries the index the page had before its removal, which tells the view which
        // of its items to take out.
        QCOMPARE(removedAt, QList<int>{1});
        QCOMPARE(rig.router->pages().at(1).key, about);
        // The key is no longer in the stack, so a second removal returns false and does not hit
        // the page that has moved into its place.
        QVERIFY(!rig.router->remove(setting));

        // The page on top closes as a pop does.
        QVERIFY(rig.router->remove(about));
        QCOMPARE(popped, 1);
        QCOMPARE(locations(*rig.router), QStringList{"/"});
        QVERIFY(!rig.router->remove(rig.router->pages().at(0).key));
        QCOMPARE(locations(*rig.router), QStringList{"/"});
        // The list still holds just the first removal: closing the top page was reported by
        // pagePopped and the refused call reported nothing.
        QCOMPARE(removedAt, QList<int>{1});
    }

    void aRedirectedPushLandsAlone()
    {
        // The desktop table and router are used here, for which "/index/scan" leads back to the
        // home page.
        Rig rig(true);
        rig.guard.update(true, true);
        rig.router->push(QStringLiteral("/mine/setting"));
        rig.router->push(QStringLiteral("/index/scan"));
        // A redirected push replaces the stack with its target, so the settings page is gone and
        // home is not there twice.
        QCOMPARE(locations(*rig.router), QStringList{"/"});
        // A signed-in desktop user asking for registration ends at home.
        rig.router->push(QStringLiteral("/mine/accounts/add/register"));
        QCOMPARE(locations(*rig.router), QStringList{"/"});
    }

    void theRouteLogHidesSecrets()
    {
        LogCapture log;
        Rig rig;
        rig.guard.update(true, true);
        rig.router->push(QStringLiteral("/login/qrlogin?token=s3cret"));
        rig.router->push(QStringLiteral("/mine/webview?title=t&src=https%3A%2F%2Fa.example%2Fp"));
        const QString all = log.lines().join(u'\n');
        QVERIFY(!all.contains(u"s3cret"));
        // The host reads the same in the encoded address, so this check would find it whether the
        // log wrote the address encoded or decoded.
        QVERIFY(!all.contains(u"a.example"));
        // The parameter's name stays in the line and only its value is masked, so the log still
        // tells which route was opened.
        QVERIFY2(all.contains(u"/login/qrlogin?token=***（2 页）"), qPrintable(all));
    }

    void guardFlappingNeverLeavesAnEmptyStack()
    {
        Rig rig;
        for (int i = 0; i < 20; ++i) {
            // The two remainders repeat after six rounds and go through each mix of the two flags:
            // round 0 gives true and true, 1 false and false, 2 false and true, 3 true and false.
            rig.guard.update(i % 3 == 0, i % 2 == 0);
            rig.router->push(QStringLiteral("/mine/setting"));
            QVERIFY(!rig.router->pages().isEmpty());
        }
        rig.guard.update(true, true);
        // After the changes the router must still work normally: going home leaves exactly one
        // page, whatever the loop had piled up.
        rig.router->go(QStringLiteral("/"));
        QCOMPARE(locations(*rig.router), QStringList{"/"});
    }
};

// No window is created here, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestAppRouter)
#include "tst_app_router.moc"
