#include "core/platform/desktop_feature_flags.h"
#include "core/platform/desktop_frame_count.h"
#include "core/platform/window_container.h"
#include "core/platform/window_context.h"
#include "core/theme/app_theme.h"
#include "qml_harness.h"
#include "window_harness.h"

#include <QDir>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace tessaro;

namespace {

// A window with the shell around a page; the page holds a probe that reads
// its rpx and two frame scopes that the test switches on and off.
const QByteArray kShellWindow = R"(
import QtQuick
import Tessaro
Window {
    visible: true
    height: 600
    DesktopShell {
        Rectangle {
            objectName: "page"
            anchors.fill: parent
            color: "white"
            Rectangle {
                width: 375 * Rpx.unit
                height: 100 * Rpx.unit
                color: "#07C160"
            }
            Item {
                objectName: "probe"
                readonly property real seenWidth: Rpx.layoutWidth
                readonly property real unit: Rpx.unit
            }
            Loader {
                objectName: "frameA"
                anchors.fill: parent
                active: false
                sourceComponent: DesktopFrameScope { Item { objectName: "frameContent"; anchors.fill: parent } }
            }
            Loader {
                objectName: "frameB"
                anchors.fill: parent
                active: false
                sourceComponent: DesktopFrameScope { }
            }
        }
    }
}
)";

struct ShellWindow {
    test::WindowHarness harness;
    WindowContext* context = nullptr;
    std::unique_ptr<QQuickWindow> window;

    ShellWindow(int width, bool shellOn)
    {
        harness.setWindowSetup([shellOn](WindowContext& w) {
            w.container().overrideValue(desktopShellProvider, shellOn);
        });
        context = harness.hub().createWindow({});
        QQmlComponent component(context->engine());
        component.setData(kShellWindow, QUrl(QStringLiteral("qrc:/test/ShellWindow.qml")));
        QObject* root = component.create();
        if (!root)
            qWarning().noquote() << component.errorString();
        window.reset(qobject_cast<QQuickWindow*>(root));
        if (window) {
            window->resize(width, 600);
            nextFrame();
        }
    }
    ~ShellWindow() { window.reset(); }

    [[nodiscard]] DesktopFrameCount& frames() const
    {
        return context->container().read(desktopFrameActiveProvider);
    }
    [[nodiscard]] QQuickItem* item(const char* name) const
    {
        return test::findItem(window.get(), QString::fromLatin1(name));
    }
    void setFrame(const char* loader, bool active) const
    {
        item(loader)->setProperty("active", active);
    }
    [[nodiscard]] QRectF column() const
    {
        const QQuickItem* c = item("desktopShellColumn");
        return {c->x(), c->y(), c->width(), c->height()};
    }
    [[nodiscard]] qreal seenWidth() const { return item("probe")->property("seenWidth").toReal(); }

    // Delivers the window's own events (a resize), renders one frame and
    // runs what waited for its end.
    void nextFrame() const
    {
        QCoreApplication::processEvents();
        (void)window->grabWindow();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
    }
};

} // namespace

class TestDesktopShell : public QObject {
    Q_OBJECT

private slots:
    void layoutByWidthAndFrames_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("shellOn");
        QTest::addColumn<bool>("frameOnScreen");
        QTest::addColumn<QRectF>("column");
        QTest::addColumn<qreal>("seen");
        QTest::addColumn<bool>("greyPage");

        QTest::newRow("500: not wider than the column, unchanged")
            << 500 << true << false << QRectF(0, 0, 500, 600) << 500.0 << false;
        QTest::newRow("800: centred 500 column")
            << 800 << true << false << QRectF(150, 0, 500, 600) << 500.0 << true;
        QTest::newRow("900 without a frame: column")
            << 900 << true << false << QRectF(200, 0, 500, 600) << 500.0 << true;
        QTest::newRow("900 with a frame: full width")
            << 900 << true << true << QRectF(0, 0, 900, 600) << 900.0 << false;
        QTest::newRow("1200 without a frame: column")
            << 1200 << true << false << QRectF(350, 0, 500, 600) << 500.0 << true;
        QTest::newRow("1200 with a frame: full width")
            << 1200 << true << true << QRectF(0, 0, 1200, 600) << 1200.0 << false;
        QTest::newRow("shell off at 1200: unchanged")
            << 1200 << false << false << QRectF(0, 0, 1200, 600) << 1200.0 << false;
        QTest::newRow("shell off at 800: unchanged")
            << 800 << false << false << QRectF(0, 0, 800, 600) << 800.0 << false;
    }
    void layoutByWidthAndFrames()
    {
        QFETCH(int, width);
        QFETCH(bool, shellOn);
        QFETCH(bool, frameOnScreen);
        QFETCH(QRectF, column);
        QFETCH(qreal, seen);
        QFETCH(bool, greyPage);

        ShellWindow w(width, shellOn);
        QVERIFY(w.window);
        if (frameOnScreen) {
            w.setFrame("frameA", true);
            w.nextFrame();
            QCOMPARE(w.frames().count(), 1);
        }
        QCOMPARE(w.column(), column);
        // The page fills the column; rpx inside are those of a phone as wide
        // as the column.
        QCOMPARE(w.item("page")->width(), column.width());
        QCOMPARE(w.seenWidth(), seen);
        QCOMPARE(w.item("probe")->property("unit").toReal(), seen / 750);
        const QColor page = w.item("desktopShell")->property("color").value<QColor>();
        QCOMPARE(page, greyPage ? AppTheme::light().background : QColor(Qt::transparent));
        if (frameOnScreen)
            QCOMPARE(w.item("frameContent")->width(), qreal(width));

        // What shows: the grey page beside the column, and inside it a bar
        // 375 rpx wide covering the left half of whatever the page sees.
        const QImage shot = w.window->grabWindow();
        const int left = int(column.x());
        const int seenPx = int(seen);
        if (left > 0)
            QCOMPARE(shot.pixelColor(left - 1, 300), AppTheme::light().background);
        QCOMPARE(shot.pixelColor(left + seenPx / 4, 5), QColor(0x07, 0xC1, 0x60));
        QCOMPARE(shot.pixelColor(left + seenPx * 3 / 4, 5), QColor(Qt::white));
        const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            QVERIFY(shot.save(QDir(folder).filePath(
                QStringLiteral("shell-%1.png")
                    .arg(QString::fromLatin1(QTest::currentDataTag())
                             .replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")),
                                      QStringLiteral("-"))))));
        }
    }

    void resizingAcrossTheColumnWidthFollows()
    {
        ShellWindow w(1200, true);
        QVERIFY(w.window);
        QCOMPARE(w.column(), QRectF(350, 0, 500, 600));
        w.window->resize(480, 600);
        w.nextFrame();
        QCOMPARE(w.column(), QRectF(0, 0, 480, 600));
        QCOMPARE(w.seenWidth(), 480.0);
        w.window->resize(800, 600);
        w.nextFrame();
        QCOMPARE(w.column(), QRectF(150, 0, 500, 600));
    }

    void frameCountsInAfterItsFirstFrameAndOutOneFrameAfterRemoval()
    {
        ShellWindow w(1200, true);
        QVERIFY(w.window);
        QSignalSpy changes(&w.frames(), &DesktopFrameCount::countChanged);

        w.setFrame("frameA", true);
        // Mounted, but no frame has ended yet.
        QCOMPARE(w.frames().count(), 0);
        QCOMPARE(w.column().width(), 500.0);
        w.nextFrame();
        QCOMPARE(w.frames().count(), 1);
        QCOMPARE(w.column(), QRectF(0, 0, 1200, 600));

        // Removal notifies nobody while the tree comes down.
        w.setFrame("frameA", false);
        QCOMPARE(w.frames().count(), 1);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(w.column().width(), 1200.0);
        w.nextFrame();
        QCOMPARE(w.frames().count(), 0);
        QCOMPARE(w.column(), QRectF(350, 0, 500, 600));
        QCOMPARE(changes.count(), 2);

        // More frames change nothing more.
        w.nextFrame();
        QCOMPARE(w.frames().count(), 0);
        QCOMPARE(changes.count(), 2);
    }

    void twoFramesKeepTheFullWidthUntilBothAreGone()
    {
        ShellWindow w(1200, true);
        QVERIFY(w.window);
        w.setFrame("frameA", true);
        w.setFrame("frameB", true);
        w.nextFrame();
        QCOMPARE(w.frames().count(), 2);

        w.setFrame("frameA", false);
        w.nextFrame();
        QCOMPARE(w.frames().count(), 1);
        QCOMPARE(w.column().width(), 1200.0);

        w.setFrame("frameB", false);
        w.nextFrame();
        QCOMPARE(w.frames().count(), 0);
        QCOMPARE(w.column().width(), 500.0);
    }

    void frameRemovedBeforeItsFirstFrameNeverCounts()
    {
        ShellWindow w(1200, true);
        QVERIFY(w.window);
        QSignalSpy changes(&w.frames(), &DesktopFrameCount::countChanged);
        w.setFrame("frameA", true);
        w.setFrame("frameA", false);
        w.nextFrame();
        w.nextFrame();
        QCOMPARE(w.frames().count(), 0);
        QCOMPARE(changes.count(), 0);
    }

    void hiddenFrameIsNotOnScreen()
    {
        // A page pushed over the frame hides it: the column comes back.
        ShellWindow w(1200, true);
        QVERIFY(w.window);
        w.setFrame("frameA", true);
        w.nextFrame();
        QCOMPARE(w.frames().count(), 1);

        QQuickItem* loader = w.item("frameA");
        loader->setVisible(false);
        QCOMPARE(w.frames().count(), 1);
        w.nextFrame();
        QCOMPARE(w.frames().count(), 0);
        QCOMPARE(w.column().width(), 500.0);

        loader->setVisible(true);
        QCOMPARE(w.frames().count(), 0);
        w.nextFrame();
        QCOMPARE(w.frames().count(), 1);
        QCOMPARE(w.column().width(), 1200.0);
    }

    void closingTheWindowWithAFrameOnScreenIsQuiet()
    {
        auto w = std::make_unique<ShellWindow>(1200, true);
        QVERIFY(w->window);
        w->setFrame("frameA", true);
        w->nextFrame();
        QCOMPARE(w->frames().count(), 1);
        // The whole view tree goes down with its window; nothing is left
        // waiting on the gone window.
        w->window.reset();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents();
        QCOMPARE(w->frames().count(), 1);
        w.reset();
    }
};

QTEST_MAIN(TestDesktopShell)
#include "tst_desktop_shell.moc"
