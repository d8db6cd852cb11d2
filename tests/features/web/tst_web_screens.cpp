/*
 * Puts the web pages on screen in the real main window and follows an address from a pushed route
 * through a click to the view or window that ends up with it. WebRig is set up before start(), so
 * pages build fake views that the tests can inspect and make fail by hand. Pages, windows and tabs
 * arrive over turns of the event loop, hence the waits before the checks. The first test covers
 * the confirmation and block pages in both layouts, the second the web window and its tabs.
 */
#include "core/platform/desktop_child_root.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/desktop_window_args.h"
#include "core/platform/desktop_window_service.h"
#include "core/platform/web_tabs_controller.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/router/app_router.h"
#include "fake_web_view_host.h"
#include "log_capture.h"
#include "main_window_rig.h"
#include "qml_harness.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The real main window over the fake server, signed in, with web views that
// load nothing.
struct WebRig : MainWindowRig {
    FakeWebViewHost views;
    explicit WebRig(bool wide)
    {
        desktop = wide;
        // Has to be set before start() opens the main window. The fake views go to whichever
        // window is passed in, the shell switch to the main one alone. The function holds this, so
        // a rig must stay where it was built.
        windowSetup = [this, wide](WindowContext& w) {
            w.container().overrideInstance<WebViewHost>(webViewHostProvider, views);
            // The desktop main window wraps its pages as it does outside tests.
            if (wide && w.isMain())
                w.container().overrideValue(desktopShellProvider, true);
        };
    }
    // A missing item gives a marker text instead of an empty one, so it cannot pass for a label
    // that is there but blank.
    QString text(const QString& name) const
    {
        QQuickItem* item = inTop(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    // Raises the item's clicked signal directly, with no pointer event, so what a real click
    // depends on is checked here first: a hidden or disabled button returns false.
    bool click(const QString& name)
    {
        QQuickItem* item = inTop(name);
        if (!item || !item->isVisible() || !item->isEnabled())
            return false;
        QMetaObject::invokeMethod(item, "clicked");
        return true;
    }
    QList<WindowInfo> children()
    {
        QList<WindowInfo> out = harness.hub().list();
        out.removeIf([](const WindowInfo& w) { return w.id == 0; });
        return out;
    }
};

// The frame counts itself once it has been drawn; until then the shell
// still shows the pages in its narrow column.
void settleFrame(WebRig& rig, int width)
{
    // Grabbing draws a frame on each turn, and the wait goes on until the column is as wide as the
    // window, such as 1200. On the phone, or with no column, one grab is enough.
    QQuickItem* column = findItem(rig.window(), QStringLiteral("desktopShellColumn"));
    rig.runUntil([&] {
        rig.window()->grabWindow();
        return !column || !rig.desktop || column->width() == width;
    });
}

// Counts the item itself and those below it in the visual tree, hidden ones included; a null item
// counts 0.
int countItems(QQuickItem* item, const QString& name)
{
    if (!item)
        return 0;
    int n = item->objectName() == name ? 1 : 0;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children)
        n += countItems(child, name);
    return n;
}

void saveGrab(QQuickWindow* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
    if (folder.isEmpty() || !window)
        return;
    QDir().mkpath(folder);
    window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

class TestWebScreens : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        // Set before any rig exists, so what the client stores through the standard paths lands in
        // a temporary folder that goes away with the test object.
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home_.filePath(QStringLiteral("cache"))));
    }

    void theLinkPages_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("desktop");
        QTest::newRow("500 phone") << 500 << false;
        QTest::newRow("1200 desktop") << 1200 << true;
    }
    void theLinkPages()
    {
        QFETCH(int, width);
        QFETCH(bool, desktop);
        WebRig rig(desktop);
        QVERIFY(rig.start(true, width));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        // The & would cut the address short if it went into the route unencoded, and the angle
        // brackets have to come back unchanged in the label.
        const QString url = QStringLiteral("https://shop.example/a?x=1&y=<b>");
        rig.router().push(QStringLiteral("/mine/linkConfirm?url=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(url)));
        QVERIFY(rig.runUntil([&] { return rig.inTop(QStringLiteral("linkConfirmPage")); }));
        QCOMPARE(rig.text(QStringLiteral("linkUrl")), url);
        QCOMPARE(rig.text(QStringLiteral("linkHost")), QStringLiteral("Provided by shop.example"));
        settleFrame(rig, width);
        rig.saveShot(QStringLiteral("link-confirm-%1").arg(width));

        // Taken with the confirmation page on top; the same depth later shows that the web-view
        // page replaced it instead of landing above it.
        const int depth = rig.depth();
        QVERIFY(rig.click(QStringLiteral("linkContinue")));
        if (desktop) {
            // The web window takes the address and the page closes.
            QVERIFY(rig.settleOn(QStringLiteral("/")));
            QVERIFY(rig.runUntil([&] { return rig.children().size() == 1; }));
            QCOMPARE(DesktopWindowArgs::decode(rig.children().first().arguments)->url, url);
        } else {
            // Without a web window: the web-view page in its place.
            QVERIFY(rig.runUntil([&] { return rig.inTop(QStringLiteral("webViewPage")); }));
            QCOMPARE(rig.depth(), depth);
            QCOMPARE(rig.views.built.size(), 1);
            QCOMPARE(rig.views.built.first().address, url);
            // A failed load shows the retry, which builds the view again.
            rig.views.built.first().onError(QStringLiteral("refused"));
            QVERIFY(rig.runUntil([&] { return rig.inTop(QStringLiteral("webViewFailure"))->isVisible(); }));
            rig.saveShot(QStringLiteral("webview-failed-%1").arg(width));
            QMetaObject::invokeMethod(rig.inTop(QStringLiteral("webViewFailure")), "retry");
            QVERIFY(rig.runUntil([&] { return rig.views.built.size() == 2; }));
            QVERIFY(!rig.inTop(QStringLiteral("webViewFailure"))->isVisible());
            rig.router().pop();
            QVERIFY(rig.settleOn(QStringLiteral("/")));
        }
        // The number so far depends on the layout, 2 on the phone after the retry, so the last
        // check compares with it and not with zero.
        const qsizetype views = rig.views.built.size();

        rig.router().push(QStringLiteral("/mine/linkBlocked?url=") +
                          QString::fromLatin1(QUrl::toPercentEncoding(url)));
        QVERIFY(rig.runUntil([&] { return rig.inTop(QStringLiteral("linkBlockedPage")); }));
        QCOMPARE(rig.text(QStringLiteral("linkUrl")), url);
        settleFrame(rig, width);
        rig.saveShot(QStringLiteral("link-blocked-%1").arg(width));
        QVERIFY(rig.click(QStringLiteral("linkBack")));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        QCOMPARE(rig.views.built.size(), views); // the blocked address never reached a view
    }

    void theDesktopWebViewRouteOpensTheWebWindow()
    {
        // Declared before the rig, so it captures from the start and is destroyed after the rig.
        LogCapture log;
        WebRig rig(true);
        QVERIFY(rig.start(true, 1200));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        rig.router().push(QStringLiteral("/mine/webview?title=A&src=") +
                          QString::fromLatin1(QUrl::toPercentEncoding("https://a.example/p")));
        // The page goes after its first frame; the web window takes the address.
        QVERIFY(rig.runUntil([&] { return rig.children().size() == 1; }));
        QVERIFY(rig.settleOn(QStringLiteral("/")));
        const auto args = DesktopWindowArgs::decode(rig.children().first().arguments);
        QVERIFY(args);
        QCOMPARE(args->kind, DesktopWindowKind::Web);
        QCOMPARE(args->url, QStringLiteral("https://a.example/p"));
        // The log line says the web window is ready; the second address is held back until then,
        // so it meets a window already running.
        QVERIFY(rig.runUntil([&] { return !log.linesContaining("web 窗口就绪").isEmpty(); }));

        // A second address becomes a second tab of the same window.
        rig.main->container().read(desktopWindowServiceProvider)
            .openWeb(QStringLiteral("b.example"), QStringLiteral("https://b.example/"));
        WindowContext* web = rig.harness.hub().window(rig.children().first().id);
        WebTabsController* tabs = web->container().read(desktopChildRootProvider).tabs();
        QVERIFY(rig.runUntil([&] { return tabs->tabs().size() == 2; }));
        QCOMPARE(rig.children().size(), 1);
        QVERIFY(rig.runUntil([&] { return web->window()->title() == u"b.example"; }));
        // Two tabs in the controller do not yet mean two on screen, so the chips are counted in
        // the scene itself.
        QVERIFY(rig.runUntil([&] {
            return countItems(web->window()->contentItem(), QStringLiteral("webTabChip")) == 2;
        }));
        saveGrab(web->window(), QStringLiteral("web-window-two-tabs"));

        // The news and music windows of the wide layout show their routes.
        rig.main->container().read(desktopWindowServiceProvider).openNews(QStringLiteral("News"));
        rig.main->container().read(desktopWindowServiceProvider).openMelodeck(QStringLiteral("Music"));
        // This text is also part of the web window's earlier line, so three lines stand for web,
        // news and music.
        QVERIFY(rig.runUntil([&] { return log.linesContaining("窗口就绪").size() == 3; }));
        QStringList routes;
        for (const WindowInfo& w : rig.children())
            routes.append(rig.harness.hub().window(w.id)->container().read(appRouterProvider).currentPath());
        // The comparison is ordered: children() has to list the windows in the order they were
        // opened.
        QCOMPARE(routes, (QStringList{"/mine/webview", "/news/index", "/melodeck/index"}));

        // Closing the tabs one by one closes the window once.
        const int webId = web->id();
        // After the first close the remaining tab is at the front, so the same call closes it as
        // well.
        tabs->close(tabs->tabs().first().id);
        tabs->close(tabs->tabs().first().id);
        QVERIFY(rig.runUntil([&] { return rig.harness.hub().window(webId) == nullptr; }));
        // The line says that the tabs are all closed and the window goes with them. One occurrence
        // means the closing ran once, not once per tab.
        QCOMPARE(log.linesContaining("[网页窗] 标签关光了，这扇窗跟着关").size(), 1);
    }
};

QTEST_MAIN(TestWebScreens)
#include "tst_web_screens.moc"
