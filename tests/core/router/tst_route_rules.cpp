/*
 * Checks navigation rules that work on plain texts and flags, with no page or window involved.
 * resolveRedirects applies the session rules and a route's own redirect again and again until the
 * location rests or the step limit is hit. RouteLocation splits a location into path and decoded
 * query values, and routeLocationOf builds one back. The logging helpers hide the values of
 * certain keys, and SessionGuard holds the two session flags and signals when they change. Most
 * tests are tables in which one row is one rule.
 */
#include "core/router/route_location.h"
#include "core/router/route_log.h"
#include "core/router/route_redirect.h"
#include "core/router/session_guard.h"

#include <QSignalSpy>
#include <QTest>

using namespace tessaro;

// The pure rules of navigation: where a location ends after the redirects,
// how query values read, how the route log hides secrets.
class TestRouteRules : public QObject {
    Q_OBJECT

private slots:
    // target is where the location comes to rest and steps is the number of redirects taken, so a
    // row that stays put has the same text twice and 0 steps.
    void redirects_data()
    {
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("steps");

        // Not ready: everything waits on the splash.
        QTest::newRow("starting, home") << false << false << false << "/" << "/splash" << 1;
        // The splash has to be exempt from its own rule: sent to itself it would redirect without
        // end.
        QTest::newRow("starting, splash stays") << false << true << false << "/splash" << "/splash" << 0;
        QTest::newRow("starting, deep page") << false << true << true << "/mine/setting" << "/splash" << 1;
        // Ready on the splash: home or login.
        QTest::newRow("ready splash, in") << true << true << false << "/splash" << "/" << 1;
        QTest::newRow("ready splash, out") << true << false << false << "/splash" << "/login" << 1;
        // Signed in: away from the two login pages only.
        QTest::newRow("in, login") << true << true << false << "/login" << "/" << 1;
        QTest::newRow("in, register") << true << true << false << "/login/register" << "/" << 1;
        // The query has to survive when nothing is redirected. The signed-out row for the same
        // page shows it being dropped together with the page.
        QTest::newRow("in, qr login stays") << true << true << false << "/login/qrlogin?token=t" << "/login/qrlogin?token=t" << 0;
        QTest::newRow("in, add account stays") << true << true << false << "/mine/accounts/add" << "/mine/accounts/add" << 0;
        QTest::newRow("in, chat stays") << true << true << true << "/message/chat?id=1" << "/message/chat?id=1" << 0;
        // Signed out: only the login pages.
        QTest::newRow("out, home") << true << false << false << "/" << "/login" << 1;
        QTest::newRow("out, qr login") << true << false << false << "/login/qrlogin?token=x" << "/login" << 1;
        QTest::newRow("out, add account") << true << false << false << "/mine/accounts/add" << "/login" << 1;
        QTest::newRow("out, register phone") << true << false << false << "/login/register" << "/login/register" << 0;
        QTest::newRow("out, unknown") << true << false << false << "/nowhere?x=1" << "/login" << 1;
        // Registration only in the phone layouts.
        QTest::newRow("out, register desktop") << true << false << true << "/login/register" << "/login" << 1;
        // The result of a redirect goes through the rules again: registration is turned away on
        // the desktop first, then the page that leads to is turned away too. On a phone the same
        // location stays, with 0 steps.
        QTest::newRow("in, add register desktop: two steps")
            << true << true << true << "/mine/accounts/add/register" << "/" << 2;
        QTest::newRow("in, add register phone stays")
            << true << true << false << "/mine/accounts/add/register" << "/mine/accounts/add/register" << 0;
        QTest::newRow("starting, register desktop: two steps")
            << false << false << true << "/login/register" << "/splash" << 2;
    }
    void redirects()
    {
        QFETCH(bool, ready);
        QFETCH(bool, loggedIn);
        QFETCH(bool, desktop);
        QFETCH(QString, location);
        QFETCH(QString, target);
        QFETCH(int, steps);

        // ready comes first in the braces and loggedIn second, the reverse of the arguments of
        // SessionGuard::update. Both are bool, so a swap would still compile.
        const RedirectOutcome out = resolveRedirects(location, desktop, {ready, loggedIn});
        QCOMPARE(out.location, target);
        QCOMPARE(out.steps, steps);
        QVERIFY(!out.capped);
    }

    void routeRedirectRunsAfterTheGuard()
    {
        // The scan page's own redirect: home on the desktop.
        const RouteRedirectLookup scan = [](const QString& path) -> std::optional<QString> {
            // This path alone has a redirect of its own; nullopt leaves the location as it is.
            if (path == u"/index/scan")
                return QStringLiteral("/");
            return std::nullopt;
        };
        QCOMPARE(resolveRedirects(QStringLiteral("/index/scan"), true, {true, true}, scan).location,
                 QStringLiteral("/"));
        // Signed out, the guard wins first.
        QCOMPARE(resolveRedirects(QStringLiteral("/index/scan"), true, {true, false}, scan).location,
                 QStringLiteral("/login"));
    }

    void aLoopIsCapped()
    {
        const RouteRedirectLookup loop = [](const QString& path) -> std::optional<QString> {
            // Gives an answer for every path, /a to /b and anything else to /a, so no location
            // comes to rest and only the limit can end the walk.
            return path == u"/a" ? QStringLiteral("/b") : QStringLiteral("/a");
        };
        const RedirectOutcome out = resolveRedirects(QStringLiteral("/a"), false, {true, true}, loop);
        QVERIFY(out.capped);
        QCOMPARE(out.steps, kMaxRedirectSteps);
    }

    // Whole paths count, not a prefix: /login/qrlogin begins with /login and still is no auth
    // route, in line with the redirect row that lets a signed-in user stay there.
    void authRoutes()
    {
        QVERIFY(isAuthRoute(QStringLiteral("/login")));
        QVERIFY(isAuthRoute(QStringLiteral("/login/register")));
        QVERIFY(!isAuthRoute(QStringLiteral("/login/qrlogin")));
        QVERIFY(!isAuthRoute(QStringLiteral("/mine/accounts/add")));
    }

    // integer gives 0 for an absent key, an empty value and text that is not wholly a number
    // alike, so a caller that must tell them apart has to look at the text.
    void queries_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("integer");

        QTest::newRow("missing") << "/message/chat" << "id" << "" << 0;
        QTest::newRow("empty") << "/message/chat?id=" << "id" << "" << 0;
        QTest::newRow("plain") << "/melodeck/sheet?id=42" << "id" << "42" << 42;
        QTest::newRow("not a number") << "/melodeck/sheet?id=abc" << "id" << "abc" << 0;
        QTest::newRow("number and more") << "/melodeck/sheet?id=12x" << "id" << "12x" << 0;
        QTest::newRow("negative") << "/melodeck/sheet?id=-3" << "id" << "-3" << -3;
        // Values are decoded after the query has been split: %26, %3D, %2B, %23 and %25 become & =
        // + # % inside one value.
        QTest::newRow("reserved characters")
            << "/message/chat?id=a%26b%3Dc%2Bd%23e%25f" << "id" << "a&b=c+d#e%f" << 0;
        QTest::newRow("encoded space") << "/mine/webview?title=a%20b" << "title" << "a b" << 0;
        // Form decoding would turn + into a space; here a plus is literal and an encoded space is
        // %20.
        QTest::newRow("plus stays") << "/mine/webview?title=a+b" << "title" << "a+b" << 0;
        QTest::newRow("CJK encoded")
            << "/mine/webview?title=%E4%BD%A0%E5%A5%BD" << "title" << "你好" << 0;
        QTest::newRow("CJK raw") << "/mine/webview?title=你好" << "title" << "你好" << 0;
        QTest::newRow("second key") << "/message/detail?id=7&is_group=1" << "is_group" << "1" << 1;
        // The fragment ends the value but is not lost: full must still return the location with
        // #top.
        QTest::newRow("fragment is no value") << "/message/chat?id=5#top" << "id" << "5" << 5;
    }
    void queries()
    {
        QFETCH(QString, location);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, integer);

        const RouteLocation at = RouteLocation::parse(location);
        QCOMPARE(at.text(key), text);
        QCOMPARE(at.integer(key), integer);
        QCOMPARE(at.full(), location);
    }

    void encodingRoundTrips()
    {
        // Holds characters that would split the query or cut it short if they were written raw,
        // plus a space and CJK.
        const QString id = QStringLiteral("a&b=c+d#e%f 你 好");
        const QString location =
            routeLocationOf(QStringLiteral("/message/chat"), {{QStringLiteral("id"), id}});
        const RouteLocation at = RouteLocation::parse(location);
        QCOMPARE(at.path(), QStringLiteral("/message/chat"));
        QCOMPARE(at.text(QStringLiteral("id")), id);
    }

    void presetIds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("absent") << QString() << QStringList();
        // Pieces are trimmed, and the empty one between the two commas is dropped.
        QTest::newRow("pieces") << "a, b ,,c" << QStringList{"a", "b", "c"};
        QTest::newRow("only commas") << " , ," << QStringList();
        QTest::newRow("order kept") << "c,a,b" << QStringList{"c", "a", "b"};
    }
    void presetIds()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, ids);
        QCOMPARE(parsePresetIds(text), ids);
    }

    void logMasking_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no query") << "/mine/setting" << "/mine/setting";
        QTest::newRow("token") << "/login/qrlogin?token=s3cret" << "/login/qrlogin?token=***";
        QTest::newRow("src and title")
            << "/mine/webview?title=Docs&src=https%3A%2F%2Fx.example%2F%3Fk%3D1"
            << "/mine/webview?title=Docs&src=***";
        QTest::newRow("url") << "/mine/linkConfirm?url=https%3A%2F%2Fa.example" << "/mine/linkConfirm?url=***";
        // %6F is the letter o, so the key decodes to token. It is matched in decoded form but
        // logged as it was written.
        QTest::newRow("encoded key") << "/x?t%6Fken=abc&id=1" << "/x?t%6Fken=***&id=1";
        QTest::newRow("other values stay") << "/message/chat?id=42" << "/message/chat?id=42";
    }
    void logMasking()
    {
        QFETCH(QString, location);
        QFETCH(QString, logged);
        QCOMPARE(maskedRouteLocation(location), logged);
        QCOMPARE(routeLogText(location, 3), logged + QStringLiteral("（3 页）"));
    }

    void guardNotifiesOnlyOnChange()
    {
        // Starts with both flags false, so the first update changes nothing and stays silent. The
        // second changes both flags at once and still gives one signal.
        SessionGuard guard;
        QSignalSpy changed(&guard, &SessionGuard::changed);
        guard.update(false, false);
        QCOMPARE(changed.count(), 0);
        guard.update(true, true);
        QCOMPARE(changed.count(), 1);
        guard.update(true, true);
        QCOMPARE(changed.count(), 1);
        guard.update(false, true);
        QCOMPARE(changed.count(), 2);
        QVERIFY(guard.ready());
        QVERIFY(!guard.loggedIn());
    }
};

// No windows are made here, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestRouteRules)
#include "tst_route_rules.moc"
