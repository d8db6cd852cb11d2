/*
 * Runs the application's entry function, appMain, against a window hub built on a hand-made host,
 * and checks its exit code, the window it opens, the plug-ins it registers and the lines it logs.
 * The tests that open a window first give the hub a preference store in a temporary home, then
 * call appMain, which returns while the start-up is still under way, and turn the event loop until
 * the window is as far as the test needs.
 */
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/util/app_paths.h"
#include "fake_secret_store.h"
#include "log_capture.h"
#include "main.h"
#include "qml_harness.h"
#include "window_harness.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tessaro;

namespace {

// The host takes a plain function pointer, which cannot capture anything, so its calls are noted
// here; init() empties the list between tests.
QStringList hostCalls;

// The unknown name stands before "webview" on purpose: the test then shows that skipping it does
// not stop the names that follow.
void recordingRegistration(const TessaroHost*, TessaroPluginRegistry* registry)
{
    hostCalls.append(QStringLiteral("registerPlugins"));
    for (const char* name : {"background_audio", "audio_session", "multi_window", "no_such_plugin", "webview"})
        registry->registerPlugin(registry, name);
}

// 900 and 600 come back as the main window's minimum size, which mainWindowShowsTheRootView
// compares.
const TessaroHost kHost{TESSARO_HOST_API_VERSION, 900, 600, &recordingRegistration};

} // namespace

class TestAppEntry : public QObject {
    Q_OBJECT

    QTemporaryDir home_;

    // The preference store under the test's home, over a fake credential store.
    void usePreferencesUnderHome(WindowHub& hub)
    {
        hub.setPreferenceSource(AppPaths::under(home_.filePath(QStringLiteral("prefs"))),
                                std::make_shared<test::FakeSecretStore>(), nullptr);
    }

    // The environment belongs to the whole process, so the folders stay as set for the tests that
    // run later.
    void pointFoldersAt(const QString& dataHome)
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home_.filePath(QStringLiteral("cache"))));
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tessaro-test"));
        QVERIFY(home_.isValid());
    }
    void init() { hostCalls.clear(); }

    void mainWindowShowsTheRootView()
    {
        pointFoldersAt(home_.filePath(QStringLiteral("data")));
        test::LogCapture log;
        WindowHub hub(&kHost);
        usePreferencesUnderHome(hub);
        // Zero says that the window was opened, not that its pages are there: those need the event
        // loop, hence the wait on the next line.
        QCOMPARE(appMain(hub, {}), 0);
        QVERIFY(test::waitForMainWindowStart(hub.mainWindow()));

        WindowContext* main = hub.mainWindow();
        QVERIFY(main);
        QQuickWindow* window = main->window();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->minimumSize(), QSize(900, 600));
        QCOMPARE(window->title(), QStringLiteral("Tessaro"));
        QVERIFY(test::findItem(window, QStringLiteral("rootView")));
        // No error screen: the root itself.
        QVERIFY(!test::findItem(window, QStringLiteral("startupError")));
        QCOMPARE(window->objectName(), QStringLiteral("mainWindow"));
        QVERIFY(test::waitForFirstFrame(window));

        // The host's plug-ins, in its order, registered once before the QML loaded;
        // a name App does not know is skipped with one line.
        QCOMPARE(hostCalls, QStringList{QStringLiteral("registerPlugins")});
        // Four of the five names are left, still in the order the host gave them.
        QCOMPARE(main->plugins().registered(),
                 QStringList({"background_audio", "audio_session", "multi_window", "webview"}));
        QCOMPARE(log.linesContaining(QStringLiteral("no_such_plugin")).size(), 1);
        // The addresses in use are logged at start.
        QCOMPARE(log.linesContaining(QStringLiteral("[启动] https://")).size(), 1);
    }

    void closingTheMainWindowEndsTheLoopWithZero()
    {
        pointFoldersAt(home_.filePath(QStringLiteral("data")));
        WindowHub hub(&kHost);
        usePreferencesUnderHome(hub);
        QCOMPARE(appMain(hub, {}), 0);
        // Closed on its splash, while the start-up still runs.
        QVERIFY(test::runEventsUntil([&] { return hub.mainWindow() && hub.mainWindow()->window(); }));
        QGuiApplication::setQuitOnLastWindowClosed(true);
        QQuickWindow* window = hub.mainWindow()->window();
        // The close is put off by a zero timer so that it happens inside exec(): a quit made
        // before the loop runs would not end it.
        QTimer::singleShot(0, window, [window] { window->close(); });
        QTimer::singleShot(10'000, qApp, [] { QCoreApplication::exit(99); });  // never hang
        QCOMPARE(QGuiApplication::exec(), 0);
    }

    void unusableDataFolderShowsAnErrorInsteadOfCrashing()
    {
        // A plain file can never serve as a folder, whatever rights the test runs with; a folder
        // without permissions would still open for root.
        const QString blocker = home_.filePath(QStringLiteral("not-a-folder"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The window's documents folder is a plain file; the preference
        // store's own folder is fine.
        const AppPaths fine = AppPaths::under(home_.filePath(QStringLiteral("prefs")));
        test::LogCapture log;
        WindowHub hub(&kHost);
        hub.setPreferenceSource(AppPaths(blocker, fine.temp(), fine.downloads(), fine.config()),
                                std::make_shared<test::FakeSecretStore>(), nullptr);
        // The bad folder does not change the exit code; it is told in the window, and the text
        // must name the path.
        QCOMPARE(appMain(hub, {}), 0);
        QVERIFY(test::waitForMainWindowStart(hub.mainWindow()));
        QQuickItem* error = test::findItem(hub.mainWindow()->window(), QStringLiteral("startupError"));
        QVERIFY(error);
        QVERIFY(error->isVisible());
        QVERIFY(error->property("text").toString().contains(blocker));
        QCOMPARE(log.linesContaining(QStringLiteral("[启动] 数据目录不可用")).size(), 1);
    }

    void unknownArgumentsOpenNoWindow()
    {
        test::LogCapture log;
        WindowHub hub(&kHost);
        // The arguments are turned down before any window exists, so this hub needs no preference
        // source.
        QCOMPARE(appMain(hub, {QStringLiteral("bogus")}), 2);
        QVERIFY(hub.windows().isEmpty());
        QCOMPARE(log.lines().size(), 1);
    }
};

QTEST_MAIN(TestAppEntry)
#include "tst_app_entry.moc"
