/*
 * Checks where a tapped link ends up by running the real opener and link page model against a
 * router and a window service that merely record. Each link test builds a Window, whose container
 * gets both recorders and the switches before a LinkPageModel is attached; the model then gets its
 * address and one action. The outcome is read back as the route stack and the list of windows
 * asked for.
 */
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/desktop_window_service.h"
#include "core/platform/window_container.h"
#include "core/router/app_router.h"
#include "core/ui/window_link_opener.h"
#include "features/web/link_page_model.h"

#include <QTest>

using namespace tessaro;

namespace {

// A stack of locations.
class StackOfLocations final : public AppRouter {
public:
    // Holds at least one location at all times: it starts at home, go leaves one entry and pop
    // refuses the last, so last() needs no check.
    QStringList stack{"/"};
    QString currentPath() const override { return stack.last().section(u'?', 0, 0); }
    QString currentLocation() const override { return stack.last(); }
    void go(const QString& l, const QVariant&) override { stack = {l}; }
    void push(const QString& l, const QVariant&) override { stack.append(l); }
    // Keeps the depth, so a replaced page disappears from the stack, whereas after a push both
    // pages would be in it.
    void replace(const QString& l, const QVariant&) override { stack.last() = l; }
    bool pop() override
    {
        if (!canPop())
            return false;
        stack.removeLast();
        return true;
    }
    bool canPop() const override { return stack.size() > 1; }
    void pushPage(const QString&, const QVariantMap&) override {}
};

class RecordingWindows final : public DesktopWindowService {
public:
    QStringList opened;
    void openNews(const QString& t) override { opened.append("news " + t); }
    void openMelodeck(const QString& t) override { opened.append("melodeck " + t); }
    void openArticle(const QString& id, const QString&, const std::optional<NewsCard>&) override
    {
        opened.append("article " + id);
    }
    void openWeb(const QString& title, const QString& url) override
    {
        opened.append("web " + title + " " + url);
    }
};

// One window: its router, its window service and its link switches.
struct Window {
    // The container is declared last and so destroyed first, while the router and window service
    // it was handed still exist.
    StackOfLocations router;
    RecordingWindows windows;
    WindowContainer container;

    Window(bool linkWindow, bool webWindowHost)
    {
        container.overrideInstance<AppRouter>(appRouterProvider, router);
        container.overrideInstance<DesktopWindowService>(desktopWindowServiceProvider, windows);
        container.overrideValue(desktopLinkWindowProvider, linkWindow);
        container.overrideValue(webWindowHostProvider, webWindowHost);
        container.overrideValue(linkSafetyRulesProvider,
                                LinkSafetyRules{QStringLiteral("im.tessaro.example"),
                                                QStringLiteral("www.tessaro.example"),
                                                {QStringLiteral("badword")}});
    }
};

// Reads one value out of a route as a page would receive it. The split on & comes before the
// decoding, so values must be percent-encoded: url=a%3Fx%3D1%26y%3D2 comes back as a?x=1&y=2. An
// absent key gives an empty string, the same as an empty value.
QString query(const QString& location, const QString& key)
{
    const QString q = location.section(u'?', 1);
    for (const QString& pair : q.split(u'&'))
        if (pair.section(u'=', 0, 0) == key)
            return QUrl::fromPercentEncoding(pair.section(u'=', 1).toLatin1());
    return {};
}

} // namespace

class TestLinkPages : public QObject {
    Q_OBJECT

private slots:
    // A tapped link through the opener, then the page it lands on.
    void aTappedLinkEndsInItsPlace_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("linkWindow");
        QTest::addColumn<QStringList>("stack");
        QTest::addColumn<QStringList>("opened");

        // The raw address has a space in its path. The checked form turns it into %20, keeps the
        // query and fragment, and is the one expected to be opened.
        const QString third = "https://shop.example/a b?x=1&y=2#top";
        const QString thirdChecked = "https://shop.example/a%20b?x=1&y=2#top";
        QTest::newRow("official on the desktop: the web window")
            << "https://www.tessaro.example/help" << true << QStringList{"/"}
            << QStringList{"web www.tessaro.example https://www.tessaro.example/help"};
        QTest::newRow("official without a web window: the web-view page")
            << "https://www.tessaro.example/help" << false
            << QStringList{"/", "/mine/webview?title=www.tessaro.example&src=https%3A%2F%2Fwww."
                                "tessaro.example%2Fhelp"}
            << QStringList{};
        QTest::newRow("a third party, continued on the desktop")
            << third << true << QStringList{"/"}
            << QStringList{"web shop.example " + thirdChecked};
        // Two entries and not three: the web-view page takes the place of the confirmation page,
        // so going back from it leads home.
        QTest::newRow("a third party, continued without a web window")
            << third << false
            << QStringList{"/", "/mine/webview?title=shop.example&src=" +
                                    QString::fromLatin1(QUrl::toPercentEncoding(thirdChecked))}
            << QStringList{};
        QTest::newRow("blocked: the block page, whose back only closes it")
            << "https://badword.example/x" << true << QStringList{"/"} << QStringList{};
        QTest::newRow("a script address goes nowhere")
            << "javascript:alert(1)" << true << QStringList{"/"} << QStringList{};
        QTest::newRow("a local file goes nowhere")
            << "file://localhost/etc/passwd" << true << QStringList{"/"} << QStringList{};
    }
    void aTappedLinkEndsInItsPlace()
    {
        QFETCH(QString, address);
        QFETCH(bool, linkWindow);
        QFETCH(QStringList, stack);
        QFETCH(QStringList, opened);
        Window window(linkWindow, false);
        openWindowLink(window.container, address);

        // The page on top, as its route hands it the address.
        const QString top = window.router.currentLocation();
        LinkPageModel page;
        page.setContainer(window.container);
        // Rows that go straight to a window, to the web-view page or nowhere match neither branch;
        // the model stays idle and the lists hold what the opener did alone.
        if (top.startsWith("/mine/linkConfirm")) {
            page.setUrl(query(top, "url"));
            page.continueToLink();
        } else if (top.startsWith("/mine/linkBlocked")) {
            QCOMPARE(query(top, "url"), address);
            page.close();
        }
        QCOMPARE(window.router.stack, stack);
        QCOMPARE(window.windows.opened, opened);
    }

    void theConfirmationPage_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("stack");
        QTest::newRow("no address: continue does nothing") << "" << "" << QStringList{"/", "c"};
        // The space makes QUrl reject the host, so the title is empty, yet continuing still opens
        // the web-view page with the address percent-encoded as given.
        QTest::newRow("an address that does not parse: no title")
            << "http://bad host/" << "" << QStringList{"/", "/mine/webview?title=&src=http%3A%2F%2Fbad%20host%2F"};
    }
    void theConfirmationPage()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(QStringList, stack);
        Window window(false, false);
        // A placeholder for the confirmation page, giving continueToLink something to replace; if
        // it is still there afterwards, nothing happened.
        window.router.push("c", {});
        LinkPageModel page;
        page.setContainer(window.container);
        page.setUrl(url);
        QCOMPARE(page.host(), host);
        page.continueToLink();
        QCOMPARE(window.router.stack, stack);
        QVERIFY(window.windows.opened.isEmpty());
    }

    void theWebViewPageHandsOver_data()
    {
        QTest::addColumn<bool>("linkWindow");
        QTest::addColumn<bool>("webWindowHost");
        QTest::addColumn<QString>("src");
        QTest::addColumn<bool>("stays");
        // The page hands over when the link window switch is on, it is not itself inside the web
        // window, and it has a web address. Each row below breaks one of these conditions.
        QTest::newRow("main desktop window: the web window takes it")
            << true << false << "https://a.example/" << false;
        QTest::newRow("inside the web window it stays") << true << true << "https://a.example/" << true;
        QTest::newRow("desktop features off it stays") << false << false << "https://a.example/" << true;
        QTest::newRow("no address") << true << false << "" << true;
        QTest::newRow("not an http(s) address") << true << false << "file:///etc/passwd" << true;
    }
    void theWebViewPageHandsOver()
    {
        QFETCH(bool, linkWindow);
        QFETCH(bool, webWindowHost);
        QFETCH(QString, src);
        QFETCH(bool, stays);
        Window window(linkWindow, webWindowHost);
        window.router.push("/mine/webview", {});
        LinkPageModel page;
        page.setContainer(window.container);
        page.setUrl(src);
        page.pageShown();
        // Two entries mean the page is still above home, one that it closed. Together with the
        // next check, a page that closes without opening a window fails, and so does the reverse.
        QCOMPARE(window.router.stack.size(), stays ? 2 : 1);
        QCOMPARE(window.windows.opened.isEmpty(), stays);
    }

    void progressAndFailure()
    {
        // No container is set: the model keeps its progress and error state without one.
        LinkPageModel page;
        page.setUrl("https://a.example/");
        QVERIFY(!page.showProgress());
        page.reportProgress(40);
        QVERIFY(page.showProgress());
        page.reportProgress(100);
        QVERIFY(!page.showProgress());
        // Progress is left at 30, a value that would show the bar, so it is the error that hides
        // it.
        page.reportProgress(30);
        page.reportError("refused");
        QVERIFY(!page.showProgress());
        QCOMPARE(page.error(), QStringLiteral("refused"));
        // A retry starts afresh: the error is cleared and the 30 left from the failed load drops
        // to 0.
        page.retry();
        QCOMPARE(page.error(), QString());
        QCOMPARE(page.progress(), 0);
    }
};

QTEST_MAIN(TestLinkPages)
#include "tst_link_pages.moc"
