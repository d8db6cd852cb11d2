/*
 * Checks desktop child windows from their descriptor to a visible window. The args() helper builds
 * the arguments, encode() turns them into a descriptor, and the hub creates a window from it with
 * its own container, engine and router. Startup goes on in the event loop, so tests that need the
 * finished window wait for its ready line in the log. Overrides must be set through
 * setWindowSetup() before create(), since they are applied to the window's container while it is
 * being made. A descriptor that cannot be decoded must leave no window behind.
 */
#include "core/platform/desktop_child_window.h"
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/native_window_side.h"
#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "fake_web_view_host.h"
#include "core/util/app_paths.h"
#include "fake_secret_store.h"
#include "log_capture.h"
#include "main.h"
#include "qml_harness.h"
#include "window_harness.h"

#include <QPointer>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using tessaro::test::WindowHarness;

// Lets the enum be used as a column type in the data tables; it has to stand at global scope.
Q_DECLARE_METATYPE(DesktopWindowKind)

namespace {

// Sets only the fields named here. Others, such as the id, keep their defaults, which is why the
// ready line checked below ends in an empty id.
DesktopWindowArgs args(DesktopWindowKind kind, QString title = {}, QString url = {},
                       bool video = false)
{
    DesktopWindowArgs a;
    a.kind = kind;
    a.title = std::move(title);
    a.url = std::move(url);
    a.video = video;
    return a;
}

// Wraps the key in angle brackets, so a translated title such as "<melodeck.title>" cannot be
// mistaken for one taken from the arguments. Parameters are ignored.
const Translate kFakeTranslate = [](const QString& key, const TranslateParams&) {
    return QStringLiteral("<") + key + QStringLiteral(">");
};

} // namespace

class TestDesktopChildWindow : public QObject {
    Q_OBJECT

private slots:
    void titleAndSizeOfEachKind_data()
    {
        QTest::addColumn<DesktopWindowArgs>("args");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");

        using K = DesktopWindowKind;
        // An article without a title borrows the key of the melodeck window, but keeps its own
        // size of 560 by 720.
        QTest::newRow("article without title")
            << args(K::Article) << "<melodeck.title>" << QSize(560, 720);
        QTest::newRow("article with title") << args(K::Article, "A") << "A" << QSize(560, 720);
        QTest::newRow("melodeck") << args(K::Melodeck) << "<melodeck.title>" << QSize(520, 700);
        QTest::newRow("news") << args(K::News, "N") << "N" << QSize(560, 760);
        QTest::newRow("web without title is its host")
            << args(K::Web, {}, "https://docs.example/a") << "docs.example" << QSize(1000, 720);
        // The space makes the host invalid, so there is no host to show. The title stays empty
        // rather than falling back to the raw address.
        QTest::newRow("web with an address that does not parse")
            << args(K::Web, {}, "http://bad host/") << "" << QSize(1000, 720);
        QTest::newRow("web with title")
            << args(K::Web, "T", "https://docs.example/a") << "T" << QSize(1000, 720);
        // The size of a call depends on the video flag: 600 by 700 with video, 420 by 620 without.
        // The title is the peer's name in both cases.
        QTest::newRow("video call") << args(K::Call, "Peer", {}, true) << "Peer" << QSize(600, 700);
        QTest::newRow("voice call") << args(K::Call, "Peer") << "Peer" << QSize(420, 620);
        QTest::newRow("call without a peer name") << args(K::Call) << "Tessaro" << QSize(420, 620);
    }
    void titleAndSizeOfEachKind()
    {
        // This local hides the helper function args() for the rest of the method.
        QFETCH(DesktopWindowArgs, args);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QCOMPARE(childWindowTitle(args, kFakeTranslate), title);
        QCOMPARE(childWindowSize(args), size);
    }

    void aChildWindowShowsItselfThroughItsNativeChannel()
    {
        // Declared before the harness, so it is destroyed after it and the windows never outlive
        // the host they were given.
        test::FakeWebViewHost views;
        WindowHarness harness;
        harness.setWindowSetup([&](WindowContext& window) {
            window.container().overrideInstance<WebViewHost>(webViewHostProvider, views);
        });
        test::LogCapture log;
        const QString descriptor =
            args(DesktopWindowKind::Web, "Docs & more", "https://docs.example/a?b=1").encode();
        const int id = harness.hub().create(descriptor);
        QVERIFY(id > 0 || id == 0);
        WindowContext* child = harness.hub().window(id);
        QVERIFY(child);
        QCOMPARE(harness.hub().list().last(), (WindowInfo{id, descriptor}));
        QQuickWindow* window = child->window();
        QVERIFY(window);
        QVERIFY(!window->isVisible()); // created hidden

        // create() returns before the window is shown. Title, size and visibility are checked only
        // once the ready line has been logged.
        QVERIFY(test::runEventsUntil([&] { return !log.linesContaining("窗口就绪").isEmpty(); }));
        QVERIFY(window->isVisible());
        QCOMPARE(window->title(), QStringLiteral("Docs & more"));
        QCOMPARE(window->size(), QSize(1000, 720));
        // The kind of the descriptor selects the start page; a web window begins at the web view
        // route.
        QCOMPARE(child->container().read(appRouterProvider).currentPath(),
                 QStringLiteral("/mine/webview"));
        QVERIFY(test::findItem(window, "desktopWebWindow"));
        // The ampersand in the title has survived encoding and decoding; unescaped, it would have
        // cut the title off at "Docs ".
        QCOMPARE(log.linesContaining("[窗口]"),
                 QStringList{QStringLiteral("[窗口] web 窗口就绪：title=Docs & more id=")});
        // A child window starts no main window.
        QCOMPARE(harness.hub().mainWindow(), nullptr);
    }

    void withoutItsNativeSideAChildWindowStillStarts()
    {
        WindowHarness harness;
        // Removing the handler in the setup step takes it away before startup makes its first
        // native call.
        harness.setWindowSetup([](WindowContext& window) {
            window.nativeEndpoint().removeHandler(nativechannel::childWindow.toString());
        });
        test::LogCapture log;
        const int id = harness.hub().create(args(DesktopWindowKind::News, "N").encode());
        // create() answers -1 on failure, so zero is a valid id.
        QVERIFY(id >= 0);
        QVERIFY(test::runEventsUntil([&] { return !log.linesContaining("窗口就绪").isEmpty(); }));
        // Startup makes four native calls. Each one fails with NO_HANDLER, is logged and ignored,
        // and the ready line still comes. The window stays hidden, because showing it is itself
        // left to the native side.
        QCOMPARE(log.linesContaining("[窗口] native 动作失败（忽略）：NO_HANDLER").size(), 4);
        QVERIFY(!harness.hub().window(id)->window()->isVisible());
    }

    // The web kind is the only one for which the web window host flag is true.
    void childWindowsReplaceTheirDesktopValues_data()
    {
        QTest::addColumn<DesktopWindowKind>("kind");
        QTest::addColumn<bool>("webWindowHost");
        QTest::newRow("article") << DesktopWindowKind::Article << false;
        QTest::newRow("melodeck") << DesktopWindowKind::Melodeck << false;
        QTest::newRow("news") << DesktopWindowKind::News << false;
        QTest::newRow("web") << DesktopWindowKind::Web << true;
        QTest::newRow("call") << DesktopWindowKind::Call << false;
    }
    void childWindowsReplaceTheirDesktopValues()
    {
        QFETCH(DesktopWindowKind, kind);
        QFETCH(bool, webWindowHost);
        // A hub without the test mark, so the replaced values are the child's own.
        test::FakeWebViewHost views;
        WindowHub hub(nullptr);
        hub.setWindowSetup([&](WindowContext& window) {
            window.container().overrideInstance<WebViewHost>(webViewHostProvider, views);
        });
        QTemporaryDir folder;
        // Set before create(). The temporary folder and the fake store keep the test away from the
        // user's own preferences and secrets.
        hub.setPreferenceSource(AppPaths::under(folder.path()),
                                std::make_shared<test::FakeSecretStore>(), nullptr);
        const int id = hub.create(args(kind, "t", "https://w.example").encode());
        QVERIFY(id >= 0);
        WindowContainer& container = hub.window(id)->container();
        // The desktop features are off in a child window although the shell and link window flags
        // are on, so the three must not be derived from one another here.
        QCOMPARE(container.read(desktopFeaturesProvider), false);
        QCOMPARE(container.read(desktopShellProvider), true);
        QCOMPARE(container.read(desktopLinkWindowProvider), true);
        QCOMPARE(container.read(webWindowHostProvider), webWindowHost);
    }

    void anUndecodableDescriptorClosesItsWindowAndStartsNoMainWindow_data()
    {
        QTest::addColumn<QString>("descriptor");
        QTest::newRow("unknown kind") << "tessaro://chat?id=1";
        QTest::newRow("another scheme") << "https://web.example/";
        QTest::newRow("empty") << "";
        // Broken in two ways: the raw space makes the URI invalid, and %5B decodes to a lone "[",
        // which is not complete JSON. The marker word shows whether the descriptor leaks into the
        // log.
        QTest::newRow("call descriptor with a secret, broken")
            << "tessaro://call?ice=%5B&x=SECRET y";
    }
    void anUndecodableDescriptorClosesItsWindowAndStartsNoMainWindow()
    {
        QFETCH(QString, descriptor);
        WindowHarness harness;
        test::LogCapture log;
        // Failure is reported as -1, and neither a half-made window nor a main window may remain
        // in its place.
        QCOMPARE(harness.hub().create(descriptor), -1);
        QVERIFY(harness.hub().list().isEmpty());
        QCOMPARE(harness.hub().mainWindow(), nullptr);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith(u"[窗口] "));
        QVERIFY(!log.lines().first().contains(u"SECRET"));

        // The same through the entry arguments.
        log.clear();
        // The third argument is the descriptor. The exit code 2 reports that it could not be
        // decoded, again with a single log line; the clear() above keeps the first line out of
        // that count.
        QCOMPARE(appMain(harness.hub(), {"multi_window", "5", descriptor}), 2);
        QVERIFY(harness.hub().list().isEmpty());
        QCOMPARE(log.lines().size(), 1);
    }

    void twoChildWindowsHaveSeparateContexts()
    {
        WindowHarness harness;
        const int a = harness.hub().create(args(DesktopWindowKind::News, "N").encode());
        const int b = harness.hub().create(args(DesktopWindowKind::Melodeck, "M").encode());
        WindowContext* first = harness.hub().window(a);
        WindowContext* second = harness.hub().window(b);
        QVERIFY(first && second && first != second);
        // Engine, container and window must all differ, since anything shared would let one
        // window's state or closing reach the other.
        QVERIFY(first->engine() != second->engine());
        QVERIFY(&first->container() != &second->container());
        QVERIFY(first->window() != second->window());
        QCOMPARE(first->container().read(appRouterProvider).currentPath(), "/news/index");
        QCOMPARE(second->container().read(appRouterProvider).currentPath(), "/melodeck/index");

        // Closing one leaves the other untouched.
        QPointer<WindowContext> gone = first;
        // The context need not be gone when close() returns. The QPointer turns null on its
        // deletion, so the event loop is run until then before the second window is checked.
        QVERIFY(harness.hub().close(a));
        QVERIFY(test::runEventsUntil([&] { return gone.isNull(); }));
        QCOMPARE(harness.hub().window(b), second);
        QVERIFY(second->window());
    }
};

// Needs a GUI application, because the tests create real Quick windows.
QTEST_MAIN(TestDesktopChildWindow)
#include "tst_desktop_child_window.moc"
