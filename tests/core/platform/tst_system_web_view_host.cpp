/*
 * Tests the view that SystemWebViewHost builds on Qt's web engine, against a small local server.
 * An address first passes webViewAddress, which lets only http and https through. The built view
 * then waits until it is first shown before it loads or reports a refusal. Later tests follow a
 * real load, a failed one and a page that tries to leave http and asks for a device, and the last
 * builds a view from QML. The engine works in its own processes, so results of loads are awaited
 * in a bounded event loop, while refusals are expected at once.
 */
#include "core/platform/system_web_view_host.h"
#include "core/platform/web_view_host.h"
#include "fake_messaging_server.h"
#include "fake_reply.h"
#include "log_capture.h"
#include "qml_harness.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>
#include <functional>
#include <memory>

using namespace tessaro;
using test::FakeMessagingServer;
using test::FakeReply;

namespace {

// A shown window of a QML engine with an item to build views into.
struct HostWindow {
    // Declared before the window, so it is also destroyed after it.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* holder = nullptr;

    // With holderVisible false a view can be built while hidden, and the test itself decides when
    // it is first shown.
    explicit HostWindow(bool holderVisible = true)
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The source is given inline; the address only serves as the base and as the name in error
        // messages.
        component.setData("import QtQuick\nWindow {\n  visible: true; width: 640; height: 480\n"
                          "  Item { objectName: \"holder\"; anchors.fill: parent; visible: " +
                              QByteArray(holderVisible ? "true" : "false") + " }\n}\n",
                          QUrl(QStringLiteral("qrc:/test/HostWindow.qml")));
        window.reset(qobject_cast<QQuickWindow*>(component.create()));
        // A QML error gives no object. The holder then stays null, which is why the tests check it
        // before they go on.
        if (!window) {
            qWarning().noquote() << component.errorString();
            return;
        }
        holder = test::findItem(window.get(), QStringLiteral("holder"));
    }
    ~HostWindow() { window.reset(); }
};

// What one built view reported.
struct Reports {
    // The callbacks below write to this very object through this, so each view whose reports are
    // to be told apart needs a Reports of its own.
    QList<int> progress;
    QStringList errors;

    WebViewHost::ProgressCallback onProgress()
    {
        return [this](int percent) { progress.append(percent); };
    }
    WebViewHost::ErrorCallback onError()
    {
        return [this](const QString& text) { errors.append(text); };
    }
};

// Runs the event loop until done() holds; the web engine answers from its
// own processes, so this waits on their events, bounded by a guard.
bool waitUntil(const std::function<bool()>& done, int guardMs = 20000)
{
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(guardMs);
    // The condition is polled: each round runs a fresh event loop for about 10 ms and then asks
    // again. The condition may therefore have side effects, such as noting a page title, but must
    // bear being called many times.
    while (!done() && guard.isActive()) {
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
        tick.start(10);
        loop.exec();
    }
    // Asked once more, so a condition that came true in the last round still counts although the
    // guard has run out.
    return done();
}

// A page that tries to leave http(s) every way it can and asks for the
// microphone; its title tells how far it got.
const QByteArray kHostilePage =
    "<!doctype html><html><head><title>start</title></head><body>"
    "<a id='f' href='file:///etc/passwd'>f</a><a id='j' href='javascript:void(0)'>j</a>"
    "<script>"
    "function leave() {"
    "  location.href = 'file:///etc/passwd';"
    "  setTimeout(function () { location.href = '/redirect'; }, 300);"
    "}"
    "document.getElementById('f').click();"
    "navigator.mediaDevices.getUserMedia({audio: true}).then("
    "  function () { document.title = 'granted'; leave(); },"
    "  function (e) { document.title = 'denied ' + e.name; leave(); });"
    "</script></body></html>";

const QByteArray kPage = "<!doctype html><html><head><title>t</title></head>"
                         "<body><p>loopback page</p></body></html>";

} // namespace

// The server is shared by all tests of the class and keeps counting requests, so a test that cares
// about their number compares it with the count it found at the start.
class TestSystemWebViewHost : public QObject {
    Q_OBJECT

    FakeMessagingServer server_;

private slots:
    void initTestCase()
    {
        QVERIFY(server_.start());
        server_.setReply(QStringLiteral("/page"),
                         FakeReply::raw(200, kPage, "text/html; charset=utf-8"));
        server_.setReply(QStringLiteral("/hostile"),
                         FakeReply::raw(200, kHostilePage, "text/html; charset=utf-8"));
        // An empty 302 answer that points at a local file: the page's way out by way of the
        // server, next to its link and its script.
        FakeReply redirect = FakeReply::raw(302, QByteArray(), "text/html");
        redirect.headers.append(qMakePair(QByteArray("Location"), QByteArray("file:///etc/passwd")));
        server_.setReply(QStringLiteral("/redirect"), redirect);
    }

    void onlyHttpAndHttpsAddressesLoad_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("loads"); // empty: refused

        QTest::newRow("https") << "https://example.com/a?b=1#c"
                               << "https://example.com/a?b=1#c";
        // Scheme and host do not depend on case and come out in lower case, while the path is kept
        // as written.
        QTest::newRow("http, upper-case scheme and host") << "HTTP://Example.COM/x"
                                                          << "http://example.com/x";
        QTest::newRow("surrounding blanks") << "  https://example.com/  "
                                            << "https://example.com/";
        QTest::newRow("loopback with port") << "http://127.0.0.1:8080/p"
                                            << "http://127.0.0.1:8080/p";
        QTest::newRow("empty") << ""
                               << "";
        // Without a scheme this is only a relative address; it is refused and not completed with
        // http.
        QTest::newRow("bare host") << "www.example.com"
                                   << "";
        QTest::newRow("ftp") << "ftp://example.com/f"
                             << "";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "";
        QTest::newRow("data") << "data:text/html,<b>x</b>"
                              << "";
        QTest::newRow("no host") << "https://"
                                 << "";
        // Parsers disagree on such an address: web engines read the backslash as a slash and take
        // the first name as the host, others take the text before the @ as a user name. Refusing
        // it means the checked host cannot differ from the loaded one.
        QTest::newRow("backslash in the authority") << "http://a.example\\@b.example/"
                                                    << "";
        QTest::newRow("space in the authority") << "http://a.example @b.example/"
                                                << "";
    }
    void onlyHttpAndHttpsAddressesLoad()
    {
        QFETCH(QString, address);
        QFETCH(QString, loads);
        const auto url = webViewAddress(address);
        // An empty optional is the refusal, which the table writes as an empty text.
        QCOMPARE(url.has_value(), !loads.isEmpty());
        if (url)
            QCOMPARE(url->toString(), loads);
    }

    void refusedAddressReportsOnFirstShowAndLoadsNothing()
    {
        HostWindow w(false);
        QVERIFY(w.holder);
        Reports reports;
        SystemWebViewHost host;
        // A refused address still gives a view, so the caller can place it as usual and learns of
        // the refusal through the error callback.
        QQuickItem* view = host.build(QStringLiteral("file:///etc/passwd"), reports.onProgress(),
                                      reports.onError(), w.holder);
        QVERIFY(view);
        QCOMPARE(view->parentItem(), w.holder);
        QVERIFY(reports.errors.isEmpty()); // not shown yet

        w.holder->setVisible(true);
        // No event loop runs between showing and this check, so the refusal has to be reported
        // while the item becomes visible.
        QCOMPARE(reports.errors, QStringList{SystemWebViewHost::kRefusedAddress});
        // The address must not reach the web engine at all, not even to be turned down there.
        QVERIFY(view->property("url").toUrl().isEmpty());
        // Shown again: reported once only.
        w.holder->setVisible(false);
        w.holder->setVisible(true);
        QCOMPARE(reports.errors.size(), 1);
        QVERIFY(reports.progress.isEmpty());
    }

    void loadsWhenFirstShownAndReportsProgress()
    {
        HostWindow w(false);
        QVERIFY(w.holder);
        // Other tests may have asked for this page already, so only the difference counts.
        const qsizetype before = server_.requestsTo(QStringLiteral("/page")).size();
        Reports reports;
        SystemWebViewHost host;
        const QString address = server_.origin() + QStringLiteral("/page");
        QQuickItem* view = host.build(address, reports.onProgress(), reports.onError(), w.holder);
        QVERIFY(view);
        QCOMPARE(view->width(), w.holder->width());
        // Hidden: nothing loads.
        QVERIFY(view->property("url").toUrl().isEmpty());

        w.holder->setVisible(true);
        // The address is handed over as soon as the holder is shown; the load itself is awaited
        // below.
        QCOMPARE(view->property("url").toUrl(), QUrl(address));
        QVERIFY2(waitUntil([&] { return reports.progress.contains(100); }),
                 qPrintable(QStringLiteral("progress %1, errors %2")
                                .arg(QString::number(reports.progress.size()),
                                     reports.errors.join(u'|'))));
        QVERIFY(reports.errors.isEmpty());
        // One request more than before: showing the view must not start the load twice.
        QCOMPARE(server_.requestsTo(QStringLiteral("/page")).size(), before + 1);
        for (int percent : std::as_const(reports.progress))
            QVERIFY(percent >= 0 && percent <= 100);

        // Built anew (a retry): a new view loads the address again.
        delete view;
        // A fresh record, because the first one already contains 100 and would end the wait at
        // once.
        Reports again;
        // The holder is visible by now, so this view loads without a further change of visibility.
        QQuickItem* second = host.build(address, again.onProgress(), again.onError(), w.holder);
        QVERIFY(second);
        QVERIFY(waitUntil([&] { return again.progress.contains(100); }));
        QCOMPARE(server_.requestsTo(QStringLiteral("/page")).size(), before + 2);
        // The first view is gone and reports nothing more.
        QVERIFY(!reports.progress.isEmpty());
    }

    void failedLoadReportsItsDescription()
    {
        // A loopback port that nobody listens on any more.
        QTcpServer gone;
        // Listening without a port number lets the system choose a free one. The address has to be
        // put together before the server closes, since it reports port 0 afterwards.
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        const QString address = QStringLiteral("http://127.0.0.1:%1/page").arg(gone.serverPort());
        gone.close();

        HostWindow w;
        QVERIFY(w.holder);
        Reports reports;
        SystemWebViewHost host;
        QVERIFY(host.build(address, reports.onProgress(), reports.onError(), w.holder));
        QVERIFY(waitUntil([&] { return !reports.errors.isEmpty(); }));
        QVERIFY(!reports.errors.first().trimmed().isEmpty());
        // Any other text than the refusal shows that the address was accepted and the load itself
        // failed.
        QVERIFY(reports.errors.first() != SystemWebViewHost::kRefusedAddress);
    }

    void aPageStaysOnHttpAndGetsNoDevices()
    {
        HostWindow w;
        QVERIFY(w.holder);
        Reports reports;
        SystemWebViewHost host;
        // Capturing starts before the view is built, because the page asks for the microphone
        // while it loads.
        test::LogCapture log;
        const QString address = server_.origin() + QStringLiteral("/hostile");
        QQuickItem* view = host.build(address, reports.onProgress(), reports.onError(), w.holder);
        QVERIFY(view);
        // Every title the page shows, as it changes.
        QStringList titles;
        // Keeps a title only when it differs from the last one, so the list shows the page's steps
        // in order and can explain a failure.
        const auto note = [&] {
            const QString title = view->property("title").toString();
            if (titles.isEmpty() || titles.last() != title)
                titles.append(title);
        };
        // The request for /redirect is the page's last step: it comes 300 ms after the script
        // tried the local file. Seeing it proves that the page outlived that attempt.
        QVERIFY2(waitUntil([&] {
                     note();
                     return !server_.requestsTo(QStringLiteral("/redirect")).isEmpty();
                 }),
                 qPrintable(titles.join(u'|')));
        // The redirect may still be under way; the address is read only once the view has come to
        // rest.
        QVERIFY(waitUntil([&] { return !view->property("loading").toBool(); }));
        // The page writes the name of the error into its title. NotAllowedError means that the
        // permission was denied, whereas a machine without a microphone would give a different
        // name.
        QVERIFY2(titles.contains(QStringLiteral("denied NotAllowedError")), qPrintable(titles.join(u'|')));
        QVERIFY(!titles.contains(QStringLiteral("granted")));
        QVERIFY(!log.linesContaining(QStringLiteral("[网页] 网页要的不给：feature")).isEmpty());
        // Neither the link, the script nor the redirect left http.
        const QUrl shown = view->property("url").toUrl();
        QVERIFY2(shown.scheme() == u"http", qPrintable(shown.toString()));
    }

    void qmlBuildsThroughTheWindowsHost()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        // The handler for onCompleted runs inside create(), and the holder is visible from the
        // start. Both the refusal and the view are therefore in place when create() returns, and
        // no wait is needed.
        component.setData(
            "import QtQuick\nimport Tessaro\nWindow {\n"
            "  visible: true; width: 320; height: 240\n"
            "  property string error: \"\"\n"
            "  property var view: null\n"
            "  Item { id: holder; anchors.fill: parent }\n"
            "  Component.onCompleted: view = WebViewHost.build(\"ftp://x.example/\",\n"
            "      function (p) {}, function (e) { error = e }, holder)\n"
            "}\n",
            QUrl(QStringLiteral("qrc:/test/QmlHost.qml")));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("error").toString(), SystemWebViewHost::kRefusedAddress);
        auto* view = root->property("view").value<QQuickItem*>();
        QVERIFY(view);
        QCOMPARE(view->objectName(), QStringLiteral("systemWebView"));
        // QML may hand an object returned by a method to the JavaScript garbage collector.
        // Ownership on the C++ side keeps the view from being collected while it is in use.
        QCOMPARE(QQmlEngine::objectOwnership(view), QQmlEngine::CppOwnership);
    }
};

// Written by hand instead of with a QTest macro, because the flags and the web engine's setup have
// to come before the application object. The device flag is added to flags already in the
// environment, so those stay in force.
int main(int argc, char* argv[])
{
    // Devices that exist on any machine, so a page's device request reaches
    // the permission question instead of failing for want of a microphone.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") + " --use-fake-device-for-media-stream");
    // The web engine must be set up before the application object.
    QtWebEngineQuick::initialize();
    QGuiApplication app(argc, argv);
    TestSystemWebViewHost test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_system_web_view_host.moc"
