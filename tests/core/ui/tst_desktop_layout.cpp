/*
 * Checks two pure layout decisions: whether an overlay uses the desktop card layout, and where a
 * menu lands relative to its anchor. The first needs no window and is driven by a table of flags
 * and widths. The second builds two real QML windows per row, picks a target item by name, and
 * compares the four numbers of the result with values worked out by hand from the QML geometry.
 */
#include "core/ui/desktop_layout.h"
#include "qml_harness.h"
#include "qml_test_window.h"

#include <QQuickItem>
#include <QTest>

using namespace tessaro;
using tessaro::test::findItem;
using tessaro::test::UiTestWindow;

// Lets a MenuPosition travel through the test table, which stores its cells as QVariant.
Q_DECLARE_METATYPE(tessaro::MenuPosition)

namespace {

const QByteArray kWindow = R"(
Window {
    Item {
        objectName: "row"; x: 10; y: 100; width: 355; height: 60
        Item { objectName: "anchor"; x: 20; y: 10; width: 100; height: 30 }
    }
    Item { objectName: "loose"; visible: false }
}
)";

} // namespace

class TestDesktopLayout : public QObject {
    Q_OBJECT

private slots:
    void overlayLayoutNeedsDesktopFeaturesAndWidth_data()
    {
        QTest::addColumn<bool>("desktopFeatures");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("card");
        // The threshold is 900 inclusive: 899.5 must not round up to it, and without desktop
        // features even 1600 gives no card.
        QTest::newRow("899") << true << 899.0 << false;
        QTest::newRow("899.5") << true << 899.5 << false;
        QTest::newRow("900") << true << 900.0 << true;
        QTest::newRow("1600") << true << 1600.0 << true;
        QTest::newRow("child window") << false << 1600.0 << false;
    }
    void overlayLayoutNeedsDesktopFeaturesAndWidth()
    {
        QFETCH(bool, desktopFeatures);
        QFETCH(qreal, width);
        QFETCH(bool, card);
        QCOMPARE(desktopOverlayLayout(desktopFeatures, width), card);
    }

    void menuGoesBelowItsAnchor_data()
    {
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<qreal>("gap");
        QTest::addColumn<MenuPosition>("expected");

        // Window 375 x 600; the anchor's box is (30, 110)-(130, 140), the row's (10, 100)-(365,
        // 160).
        QTest::newRow("anchor") << "anchor" << 6.0 << MenuPosition{30, 146, 245, 454};
        // The four numbers are distances from the window's own edges: left 30, top 140 + 10 = 150,
        // right 375 - 130 = 245, bottom 600 - 150 = 450.
        QTest::newRow("wider gap") << "anchor" << 10.0 << MenuPosition{30, 150, 245, 450};
        // Without a usable target the row takes over as anchor: left 10, top 160 + 6 = 166, right
        // 375 - 365 = 10, bottom 600 - 166 = 434.
        QTest::newRow("no anchor") << "" << 6.0 << MenuPosition{10, 166, 10, 434};
        QTest::newRow("anchor not mounted") << "unmounted" << 6.0 << MenuPosition{10, 166, 10, 434};
        QTest::newRow("anchor in another window")
            << "elsewhere" << 6.0 << MenuPosition{10, 166, 10, 434};
    }
    void menuGoesBelowItsAnchor()
    {
        QFETCH(QString, anchor);
        QFETCH(qreal, gap);
        QFETCH(MenuPosition, expected);

        UiTestWindow ui(kWindow, 375, 600);
        UiTestWindow other(kWindow, 375, 600);
        // Stops here if either window failed to build, because the lookups below use both
        // pointers.
        QVERIFY(ui.window && other.window);
        QQuickItem* context = findItem(ui.window.get(), QStringLiteral("row"));
        QQuickItem* target = nullptr;
        if (anchor == QLatin1String("anchor")) {
            target = findItem(ui.window.get(), QStringLiteral("anchor"));
        } else if (anchor == QLatin1String("unmounted")) {
            target = findItem(ui.window.get(), QStringLiteral("anchor"));
            // Taking away the visual parent leaves a live item that belongs to no window, which is
            // a different case from a null target.
            target->setParentItem(nullptr);
        } else if (anchor == QLatin1String("elsewhere")) {
            target = findItem(other.window.get(), QStringLiteral("anchor"));
        }
        const MenuPosition got = appMenuPosition(context, target, gap);
        QCOMPARE(got.left, expected.left);
        QCOMPARE(got.top, expected.top);
        QCOMPARE(got.right, expected.right);
        QCOMPARE(got.bottom, expected.bottom);
    }
};

QTEST_MAIN(TestDesktopLayout)
#include "tst_desktop_layout.moc"
