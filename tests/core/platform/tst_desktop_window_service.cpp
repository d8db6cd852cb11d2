/*
 * Exercises the service that opens secondary desktop windows, from the request down to the route,
 * title and tabs the window ends up with. An open either creates a window through the hub or, when
 * one of that kind is live, pings it over its channel and passes the new content on; a window that
 * fails the ping is replaced. Tests wait for the ready line in the log before they use a window's
 * router or channel. Timeouts run on the harness's scheduler, so a test moves time itself. The
 * later tests skip the service and call a window's channel directly through the hub.
 */
#include "core/platform/desktop_child_root.h"
#include "core/platform/desktop_window_service.h"
#include "core/platform/native_window_side.h"
#include "core/platform/web_tabs_controller.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/util/async.h"
#include "fake_web_view_host.h"
#include "log_capture.h"
#include "window_harness.h"

#include <QQuickWindow>
#include <QTest>

using namespace tessaro;
using tessaro::test::WindowHarness;

// The kind travels through a test data column, which stores its values by metatype.
Q_DECLARE_METATYPE(DesktopWindowKind)

namespace {

// Fields left out stay empty, which matters for the expectations: a web window without a title
// shows its host, and an article without an id stays on the list.
DesktopWindowArgs argsOf(DesktopWindowKind kind, QString title, QString id = {}, QString url = {})
{
    DesktopWindowArgs a;
    a.kind = kind;
    a.title = std::move(title);
    a.id = std::move(id);
    a.url = std::move(url);
    return a;
}

// The main window's side: the service over the harness's hub, timed on the
// harness's scheduler.
struct ServiceRig {
    // Declared before the harness because the windows' containers are given a reference to it.
    // Members are destroyed in reverse order, so the harness goes first and the fake views outlive
    // it.
    test::FakeWebViewHost views;
    WindowHarness harness;
    test::LogCapture log;
    ServiceRig()
    {
        // Set in the constructor and therefore before the first open() can create a window, which
        // then finds the fake views in its container.
        harness.setWindowSetup([this](WindowContext& window) {
            window.container().overrideInstance<WebViewHost>(webViewHostProvider, views);
        });
    }
    // Declared last because its port needs the harness's hub and scheduler, which have to exist
    // before it and to outlive it.
    MultiWindowDesktopWindowService service{
        std::make_unique<HubMultiWindowPort>(harness.hub(), harness.scheduler())};

    // Opens and lets the request (and any window it starts) settle.
    bool open(const DesktopWindowArgs& args)
    {
        // False covers both a wait that ran out and an open() that threw, since neither leaves a
        // value in the outcome.
        auto outcome = test::settle<bool>(opened(args));
        return test::runEventsUntil([&] { return outcome->done; }) && outcome->value.value_or(false);
    }
    // Gives the void task a result that settle<bool> can hold. The arguments are taken by value so
    // that they stay in the coroutine frame while open() is suspended.
    QCoro::Task<bool> opened(DesktopWindowArgs args)
    {
        co_await service.open(std::move(args));
        co_return true;
    }
    // Counts ready lines over the rig's whole life, not per window: after a first window is up,
    // waiting for another one means asking for 2.
    bool waitReady(int readyLines)
    {
        return test::runEventsUntil(
            [&] { return log.linesContaining(QStringLiteral("窗口就绪")).size() >= readyLines; });
    }
    // Null for no window and also for two or more, so comparing the result with an earlier pointer
    // proves both that the window is the same and that no other was opened.
    WindowContext* only()
    {
        const QList<WindowInfo> windows = harness.hub().list();
        return windows.size() == 1 ? harness.hub().window(windows.first().id) : nullptr;
    }
};

AppRouter& routerOf(WindowContext* window)
{
    return window->container().read(appRouterProvider);
}

// Replaces a window's channel with one that records each method and then
// answers as mode says: "root" (its real answer), "fail", "hang".
void recordChannel(WindowContext* window, DesktopWindowKind kind, QStringList* methods,
                   QString mode, Scheduler* scheduler)
{
    // Fetched up front so that the "root" mode can forward to the real handler the recording one
    // displaces. The root and the list are kept as raw pointers and must stay alive for as long as
    // calls can arrive.
    DesktopChildRoot* root = &window->container().read(desktopChildRootProvider);
    window->setChannelHandler(
        QStringLiteral("tessaro/window/") + desktopWindowKindName(kind),
        [=](const QString& method, const QVariant& args) -> QCoro::Task<QVariant> {
            // Recorded before the mode is looked at, so calls that fail or hang show up in the
            // list as well.
            methods->append(method);
            if (mode == u"fail")
                throw WindowChannelError(WindowChannelError::Code::Failed, QStringLiteral("坏了"));
            if (mode == u"hang") {
                // Sleeps for 1,000,000 on the scheduler, while the test advances it by 800 in all,
                // so the caller's own limit ends the wait first.
                co_await tessaro::sleep(*scheduler, 1000 * 1000);
                co_return QVariant();
            }
            co_return co_await root->handle(method, args);
        });
}

// A port where only list() throws. The other methods give harmless answers, so a failure seen by
// the test can come from nowhere but the listing.
class ThrowingPort final : public MultiWindowPort {
public:
    QList<WindowInfo> list() override { throw std::runtime_error("hub gone"); }
    bool show(int) override { return false; }
    int create(const QString&) override { return -1; }
    QCoro::Task<QVariant> invoke(int, const QString&, const QString&, const QVariant&,
                                 std::optional<qint64>) override
    {
        co_return QVariant();
    }
};

} // namespace

class TestDesktopWindowService : public QObject {
    Q_OBJECT

private slots:
    void aNewWindowShowsItsKindsStartRoute_data()
    {
        QTest::addColumn<DesktopWindowArgs>("args");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("title");
        using K = DesktopWindowKind;
        QTest::newRow("news") << argsOf(K::News, "资讯") << "/news/index" << "资讯";
        QTest::newRow("melodeck") << argsOf(K::Melodeck, "曲匣") << "/melodeck/index" << "曲匣";
        // The id is percent-encoded in the route while the title stays as it is: the space of "id
        // 1&2" becomes %20 and the & becomes %26, so the & cannot start a second query parameter.
        QTest::newRow("article on its detail page")
            << argsOf(K::Article, "A & B", "id 1&2") << "/news/detail?id=id%201%262" << "A & B";
        // No title is given, so the window is named after the host of its address, docs.example.
        QTest::newRow("web") << argsOf(K::Web, {}, {}, "https://docs.example/x") << "/mine/webview"
                             << "docs.example";
    }
    void aNewWindowShowsItsKindsStartRoute()
    {
        QFETCH(DesktopWindowArgs, args);
        QFETCH(QString, location);
        QFETCH(QString, title);
        ServiceRig rig;
        QVERIFY(rig.open(args));
        QVERIFY(rig.waitReady(1));
        WindowContext* window = rig.only();
        QVERIFY(window);
        // The hub must hold the arguments exactly as encode() writes them, since that string is
        // what the new window is started with.
        QCOMPARE(rig.harness.hub().list().first().arguments, args.encode());
        QCOMPARE(routerOf(window).currentLocation(), location);
        QVERIFY(window->window()->isVisible());
        QCOMPARE(window->window()->title(), title);
        QCOMPARE(rig.log.linesContaining(QStringLiteral("[窗口] 开了 ")).size(), 1);
    }

    // Each row starts with a ping, the test of whether the window is alive. Articles and web pages
    // need a second call for their content; news and melodeck have none, so the second title "N2"
    // is not sent.
    void aLiveWindowGetsTheNewContent_data()
    {
        QTest::addColumn<DesktopWindowArgs>("first");
        QTest::addColumn<DesktopWindowArgs>("second");
        QTest::addColumn<QStringList>("methods");
        using K = DesktopWindowKind;
        QTest::newRow("news is only shown")
            << argsOf(K::News, "N") << argsOf(K::News, "N2") << QStringList{"ping"};
        QTest::newRow("melodeck is only shown")
            << argsOf(K::Melodeck, "M") << argsOf(K::Melodeck, "M") << QStringList{"ping"};
        QTest::newRow("article")
            << argsOf(K::Article, "T1", "a1") << argsOf(K::Article, "T2", "a2")
            << QStringList{"ping", "open_article"};
        QTest::newRow("web")
            << argsOf(K::Web, "W", {}, "https://one.example/") << argsOf(K::Web, "", {}, "https://two.example/")
            << QStringList{"ping", "open_url"};
    }
    void aLiveWindowGetsTheNewContent()
    {
        QFETCH(DesktopWindowArgs, first);
        QFETCH(DesktopWindowArgs, second);
        QFETCH(QStringList, methods);
        ServiceRig rig;
        QVERIFY(rig.open(first));
        QVERIFY(rig.waitReady(1));
        WindowContext* window = rig.only();
        QVERIFY(window);
        QStringList sent;
        // Installed after the first open, so the list holds just the calls made by the second. The
        // real answers are kept, because a failed ping would lead to a new window.
        recordChannel(window, first.kind, &sent, QStringLiteral("root"), &rig.harness.scheduler());
        // Hidden on purpose: the visibility check below then proves that the second open brought
        // the window back.
        window->window()->hide();

        QVERIFY(rig.open(second));
        QCOMPARE(sent, methods);
        QCOMPARE(rig.only(), window); // no second window
        QVERIFY(window->window()->isVisible());
        // Still the line of the first open, as reusing a window must not be logged as opening one.
        QCOMPARE(rig.log.linesContaining(QStringLiteral("[窗口] 开了 ")).size(), 1);
    }

    void aSecondArticleReplacesTheShownOne()
    {
        ServiceRig rig;
        QVERIFY(rig.open(argsOf(DesktopWindowKind::Article, "T1", "a1")));
        QVERIFY(rig.waitReady(1));
        WindowContext* window = rig.only();
        // The stack depth and the pages are read through the concrete router, so the cast holds
        // only while the window's router is a StackRouter.
        auto& router = static_cast<StackRouter&>(routerOf(window));
        QCOMPARE(router.routeCount(), 2); // the list below the article

        // The id contains a space to check the encoding on this path too: "a 2" must appear as
        // a%202 in the location.
        DesktopWindowArgs second = argsOf(DesktopWindowKind::Article, "T2", "a 2");
        NewsCard card;
        card.id = QStringLiteral("a 2");
        card.title = QStringLiteral("Card");
        second.card = card;
        QVERIFY(rig.open(second));
        // The new route is waited for separately from open(), so the navigation may finish after
        // the channel has answered.
        QVERIFY(test::runEventsUntil([&] { return router.currentLocation() == "/news/detail?id=a%202"; }));
        // Two pages means the shown article was swapped; pushing the new one on top would make
        // three.
        QCOMPARE(router.routeCount(), 2);
        // The card crosses the channel and arrives at the page as a map. Its title "Card" differs
        // from the "T2" of the arguments, so the two checks tell apart which one reaches the page
        // and which the window.
        QCOMPARE(router.pages().last().view.properties.value("card").toMap().value("title"),
                 QVariant(QStringLiteral("Card")));
        QCOMPARE(window->window()->title(), QStringLiteral("T2"));

        // From the list page, the article goes on top.
        router.pop();
        QVERIFY(rig.open(argsOf(DesktopWindowKind::Article, "T3", "a3")));
        QVERIFY(test::runEventsUntil([&] { return router.currentLocation() == "/news/detail?id=a3"; }));
        QCOMPARE(router.routeCount(), 2);
        QCOMPARE(rig.harness.hub().list().size(), 1);
    }

    // The reason is the part of the log line that tells the cases apart: an error code for the
    // timeout and the missing handler, and the message thrown by recordChannel for the failing
    // one.
    void aWindowThatDoesNotAnswerIsReplaced_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("silent past 800 ms") << "hang" << "TIMEOUT";
        QTest::newRow("answers with an error") << "fail" << "坏了";
        QTest::newRow("no handler") << "none" << "NO_HANDLER";
    }
    void aWindowThatDoesNotAnswerIsReplaced()
    {
        QFETCH(QString, mode);
        QFETCH(QString, reason);
        ServiceRig rig;
        QVERIFY(rig.open(argsOf(DesktopWindowKind::News, "N")));
        QVERIFY(rig.waitReady(1));
        WindowContext* stale = rig.only();
        QStringList sent;
        // Removing the handler leaves a live window with a silent channel. In the other modes the
        // window gets a recording handler that throws or sleeps.
        if (mode == u"none")
            stale->removeChannelHandler(QStringLiteral("tessaro/window/news"));
        else
            recordChannel(stale, DesktopWindowKind::News, &sent, mode, &rig.harness.scheduler());

        // Started without waiting, unlike rig.open(): in the "hang" case the task can finish only
        // after the test has moved the clock.
        auto outcome = test::settle<bool>(rig.opened(argsOf(DesktopWindowKind::News, "N")));
        if (mode == u"hang") {
            // The clock is moved once the ping has reached the window, so the time passes while
            // the call is pending. At 799 the open must still wait, and one more reaches the limit
            // of 800.
            QVERIFY(test::runEventsUntil([&] { return sent.size() == 1; }));
            rig.harness.advance(799);
            QVERIFY(!outcome->done);
            rig.harness.advance(1);
        }
        QVERIFY(test::runEventsUntil([&] { return outcome->done; }));
        const QStringList lines =
            rig.log.linesContaining(QStringLiteral("[窗口] 那颗 news 窗口叫不出来了，当作已经关掉："));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(reason), qPrintable(lines.first()));
        // The stale window stays in the hub's list: the service gives up on it and opens another
        // beside it, but does not close it.
        QCOMPARE(rig.harness.hub().list().size(), 2);
        // One ready line is from the stale window and the second from its replacement.
        QVERIFY(rig.waitReady(2));
    }

    // A std::exception from the port, here a runtime_error rather than a channel error, must end
    // in one log line carrying its text, while open() completes normally for its caller.
    void aThrowingHubIsAbsorbed()
    {
        test::LogCapture log;
        MultiWindowDesktopWindowService service(std::make_unique<ThrowingPort>());
        auto outcome = test::settle<bool>([&]() -> QCoro::Task<bool> {
            co_await service.open(argsOf(DesktopWindowKind::News, "N"));
            co_return true;
        }());
        QVERIFY(test::runEventsUntil([&] { return outcome->done; }));
        QCOMPARE(outcome->value, std::optional<bool>(true));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith(QStringLiteral("[窗口] 开 news 窗口失败：hub gone")));
    }

    // In the rows, -1 tabs means the window has no tab controller at all, which differs from
    // having none open. A non-empty failure means the call must be refused, and the reply column
    // is then not looked at.
    void theWindowAnswersItsChannel_data()
    {
        QTest::addColumn<DesktopWindowKind>("kind");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("args");
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("tabs");
        QTest::addColumn<QString>("failure");
        using K = DesktopWindowKind;
        const QVariantMap ok{{"ok", true}};
        // Content the window cannot use is still answered with ok and leaves the route alone; the
        // caller gets no error for it.
        QTest::newRow("open_article without an id changes nothing")
            << K::Article << "open_article" << QVariant(QVariantMap{{"id", ""}, {"title", "X"}})
            << QVariant(ok) << "/news/index" << -1 << "";
        QTest::newRow("open_article not a map")
            << K::Article << "open_article" << QVariant(QStringLiteral("a1")) << QVariant(ok)
            << "/news/index" << -1 << "";
        // Two tabs: the one the window was opened with and the one added by the call.
        QTest::newRow("open_url adds a tab")
            << K::Web << "open_url" << QVariant(QVariantMap{{"url", "https://b.example/"}})
            << QVariant(ok) << "/mine/webview" << 2 << "";
        // The refusal shows only in the tab count, which stays at 1; the reply is ok, just as for
        // an accepted address. The same holds for the file address in the next row.
        QTest::newRow("open_url refuses a script")
            << K::Web << "open_url" << QVariant(QVariantMap{{"url", "javascript:alert(1)"}})
            << QVariant(ok) << "/mine/webview" << 1 << "";
        QTest::newRow("open_url refuses a file")
            << K::Web << "open_url" << QVariant(QVariantMap{{"url", "file:///etc/passwd"}})
            << QVariant(ok) << "/mine/webview" << 1 << "";
        QTest::newRow("open_url in a window without tabs")
            << K::News << "open_url" << QVariant(QVariantMap{{"url", "https://b.example/"}})
            << QVariant(ok) << "/news/index" << -1 << "";
        QTest::newRow("ping a news window")
            << K::News << "ping" << QVariant() << QVariant(QVariantMap{{"kind", "news"}, {"title", "N"}})
            << "/news/index" << -1 << "";
        // The window was opened without a title and no page has reported one, so the host of its
        // address stands in.
        QTest::newRow("ping a web window before a page title")
            << K::Web << "ping" << QVariant()
            << QVariant(QVariantMap{{"kind", "web"}, {"title", "a.example"}}) << "/mine/webview" << 1
            << "";
        QTest::newRow("an unknown method")
            << K::News << "reload" << QVariant() << QVariant() << "/news/index" << -1
            << "窗口不认识这个调用：reload";
    }
    void theWindowAnswersItsChannel()
    {
        QFETCH(DesktopWindowKind, kind);
        QFETCH(QString, method);
        QFETCH(QVariant, args);
        QFETCH(QVariant, reply);
        QFETCH(QString, location);
        QFETCH(int, tabs);
        QFETCH(QString, failure);
        ServiceRig rig;
        WindowHarness& harness = rig.harness;
        test::LogCapture& log = rig.log;
        // Only the web kind gets an address, and no kind gets an id. The article window therefore
        // starts on the list, which is why its rows expect /news/index.
        const DesktopWindowArgs window =
            argsOf(kind, kind == DesktopWindowKind::Web ? QString() : QStringLiteral("N"), {},
                   kind == DesktopWindowKind::Web ? QStringLiteral("https://a.example/") : QString());
        // Created straight through the hub, so no ping or content call from the service comes
        // before the one under test.
        const int id = harness.hub().create(window.encode());
        QVERIFY(test::runEventsUntil([&] { return !log.linesContaining("窗口就绪").isEmpty(); }));

        auto outcome = test::settle(harness.hub().invoke(
            harness.scheduler(), id, "tessaro/window/" + desktopWindowKindName(kind), method, args));
        QVERIFY(test::runEventsUntil([&] { return outcome->done; }));
        WindowContext* context = harness.hub().window(id);
        if (failure.isEmpty()) {
            QCOMPARE(outcome->value, std::optional<QVariant>(reply));
        } else {
            // An unknown method is refused by a handler that is there, hence NotImplemented and
            // not NoHandler.
            QCOMPARE(outcome->code(), std::optional(WindowChannelError::Code::NotImplemented));
            QCOMPARE(outcome->channelError->message(), failure);
        }
        QCOMPARE(routerOf(context).currentLocation(), location);
        WebTabsController* controller = context->container().read(desktopChildRootProvider).tabs();
        QCOMPARE(controller ? int(controller->tabs().size()) : -1, tabs);
    }

    // The title in a ping's answer is the one given at opening until the active tab's page reports
    // its own, which is trimmed: "  Page  " becomes "Page".
    void pingNamesTheActiveTabsPageTitle()
    {
        ServiceRig rig;
        WindowHarness& harness = rig.harness;
        test::LogCapture& log = rig.log;
        const int id = harness.hub().create(
            argsOf(DesktopWindowKind::Web, "Opened", {}, "https://a.example/").encode());
        QVERIFY(test::runEventsUntil([&] { return !log.linesContaining("窗口就绪").isEmpty(); }));
        WindowContext* context = harness.hub().window(id);
        WebTabsController* tabs = context->container().read(desktopChildRootProvider).tabs();
        // A call that fails or does not finish yields an empty string, so the comparison below
        // fails cleanly instead of reading a missing value.
        auto ping = [&] {
            auto outcome = test::settle(
                harness.hub().invoke(harness.scheduler(), id, "tessaro/window/web", "ping"));
            test::runEventsUntil([&] { return outcome->done; });
            return outcome->value.value_or(QVariant()).toMap().value("title").toString();
        };
        QCOMPARE(ping(), QStringLiteral("Opened"));
        tabs->setPageTitle(tabs->activeId(), QStringLiteral("  Page  "));
        QCOMPARE(ping(), QStringLiteral("Page"));
        // The window's visible title follows the page as well, and is waited for because it may
        // change later than the answer to the ping.
        QVERIFY(test::runEventsUntil([&] { return context->window()->title() == "Page"; }));
    }

    // The call window answers its channel itself (the call page of the
    // window), not through the child root's handler of the other kinds.
    void theCallWindowAnswersItsOwnChannel()
    {
        WindowHarness harness;
        test::LogCapture log;
        const int id = harness.hub().create(argsOf(DesktopWindowKind::Call, "Peer", "u1").encode());
        QVERIFY(test::runEventsUntil([&] { return !log.linesContaining("窗口就绪").isEmpty(); }));
        auto outcome = test::settle(
            harness.hub().invoke(harness.scheduler(), id, "tessaro/window/call", "ping"));
        QVERIFY(test::runEventsUntil([&] { return outcome->done; }));
        // Checked first because the lines below dereference the optional.
        QVERIFY(outcome->value);
        QCOMPARE(outcome->value->toMap().value("kind").toString(), QStringLiteral("call"));
        QCOMPARE(outcome->value->toMap().value("title").toString(), QStringLiteral("Peer"));
        // Refused outright, whereas the child root's handler answers ok to content a window has no
        // use for, as with open_url in a news window.
        auto open = test::settle(
            harness.hub().invoke(harness.scheduler(), id, "tessaro/window/call", "open_article"));
        QVERIFY(test::runEventsUntil([&] { return open->done; }));
        QCOMPARE(open->code(), std::optional(WindowChannelError::Code::NotImplemented));
    }
};

QTEST_MAIN(TestDesktopWindowService)
#include "tst_desktop_window_service.moc"
