#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/theme/app_theme.h"
#include "core/util/app_paths.h"
#include "fake_secret_store.h"
#include "main.h"
#include "qml_harness.h"
#include "window_harness.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;

// The real main window (desktop shell on, as outside tests) at the widths a
// desktop user meets: the hosts of every page sit in the shell's column.
class TestMainWindowShell : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    std::unique_ptr<WindowHub> hub_;
    QQuickWindow* window_ = nullptr;

private slots:
    void initTestCase()
    {
        QVERIFY(home_.isValid());
        QCoreApplication::setApplicationName(QStringLiteral("tessaro-test"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home_.filePath(QStringLiteral("cache"))));

        // No host: no minimum size, so the window can be as narrow as a phone.
        hub_ = std::make_unique<WindowHub>(nullptr);
        hub_->setPreferenceSource(AppPaths::under(home_.filePath(QStringLiteral("prefs"))),
                                  std::make_shared<test::FakeSecretStore>(), nullptr);
        QCOMPARE(appMain(*hub_, {}), 0);
        QVERIFY(test::waitForMainWindowStart(hub_->mainWindow()));
        window_ = hub_->mainWindow()->window();
        QVERIFY(test::findItem(window_, QStringLiteral("desktopShell")));
    }
    void cleanupTestCase() { hub_.reset(); }

    void pagesSitInTheColumn_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QRectF>("column");
        QTest::newRow("500") << 500 << QRectF(0, 0, 500, 700);
        QTest::newRow("700") << 700 << QRectF(100, 0, 500, 700);
        // From 900 px the sign-in screen is the desktop login view, a
        // full-window frame: the column gives it the whole window.
        QTest::newRow("1200") << 1200 << QRectF(0, 0, 1200, 700);
    }
    void pagesSitInTheColumn()
    {
        QFETCH(int, width);
        QFETCH(QRectF, column);

        window_->resize(width, 700);
        QCoreApplication::processEvents();
        QImage shot = window_->grabWindow();
        QCOMPARE(shot.width(), width);

        QQuickItem* c = test::findItem(window_, QStringLiteral("desktopShellColumn"));
        QVERIFY(c);
        // A frame counts once it has been drawn: let the window draw.
        QVERIFY(test::runEventsUntil([&] {
            shot = window_->grabWindow();
            return QRectF(c->x(), c->y(), c->width(), c->height()) == column;
        }));
        QCOMPARE(QRectF(c->x(), c->y(), c->width(), c->height()), column);
        // The outermost page host fills the column, whatever the window.
        QQuickItem* notifications = test::findItem(window_, QStringLiteral("notificationHost"));
        QVERIFY(notifications);
        QCOMPARE(notifications->parentItem(), c);
        QCOMPARE(notifications->width(), column.width());
        QVERIFY(test::findItem(window_, QStringLiteral("routerStack")));
        // Beside a narrowed column the window shows the grey page.
        if (column.x() > 0)
            QCOMPARE(shot.pixelColor(10, 350), AppTheme::light().background);

        // On request, keep the screenshots for a look.
        const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QVERIFY(shot.save(QDir(folder).filePath(QStringLiteral("main-%1.png").arg(width))));
        }
    }
};

QTEST_MAIN(TestMainWindowShell)
#include "tst_main_window_shell.moc"
