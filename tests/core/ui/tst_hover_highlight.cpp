/*
 * Drives the HoverHighlight component with simulated mouse moves in an offscreen window and reads
 * back its hovering property, the visibility of its inner layer and the window's cursor. One test
 * walks the pointer in and out with the highlight on and off; the other turns the highlight off
 * under a resting pointer.
 */
#include "qml_harness.h"
#include "qml_test_window.h"

#include <QQuickItem>
#include <QTest>

using tessaro::test::findItem;
using tessaro::test::UiTestWindow;

namespace {

// The child fills the row, so hovering has to be noticed even though another item covers the whole
// area.
const QByteArray kRow = R"(
Window {
    HoverHighlight {
        objectName: "row"; x: 50; y: 50; width: 200; height: 60
        radius: 8; highlightColor: Qt.rgba(0, 0, 0, 0.125)
        Rectangle { objectName: "child"; anchors.fill: parent; color: "white" }
    }
}
)";

const QByteArray kPlainRow = R"(
Window {
    HoverHighlight { objectName: "row"; width: 200; height: 60 }
}
)";

} // namespace

class TestHoverHighlight : public QObject {
    Q_OBJECT

private slots:
    void highlightsOnlyWhileEnabledAndHovered_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("disabled") << false;
    }
    void highlightsOnlyWhileEnabledAndHovered()
    {
        QFETCH(bool, enabled);
        UiTestWindow ui(kRow, 400, 300);
        QVERIFY(ui.window);
        QQuickItem* row = findItem(ui.window.get(), QStringLiteral("row"));
        // No item in the test's QML has this name; the layer comes from the component itself.
        QQuickItem* layer = findItem(row, QStringLiteral("hoverLayer"));
        row->setProperty("highlightEnabled", enabled);
        QCOMPARE(layer->property("radius").toReal(), 8.0);
        QCOMPARE(layer->property("color").value<QColor>(), QColor::fromRgbF(0, 0, 0, 0.125));
        QCOMPARE(row->implicitHeight(), 60.0);

        // The row spans x 50 to 250 and y 50 to 110, so (10, 10) and (350, 250) are outside and
        // (100, 80) is inside. Starting outside proves that hovering is false before the pointer
        // enters.
        QTest::mouseMove(ui.window.get(), QPoint(10, 10));
        QVERIFY(!row->property("hovering").toBool());
        QTest::mouseMove(ui.window.get(), QPoint(100, 80));
        QCOMPARE(row->property("hovering").toBool(), enabled);
        QCOMPARE(layer->isVisible(), enabled);
        QCOMPARE(ui.window->cursor().shape(), enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);

        QTest::mouseMove(ui.window.get(), QPoint(350, 250));
        QVERIFY(!row->property("hovering").toBool());
        QVERIFY(!layer->isVisible());
        QCOMPARE(ui.window->cursor().shape(), Qt::ArrowCursor);
    }

    // The pointer does not move after the switch, so the state has to follow the property change
    // alone and not wait for a leave event.
    void switchingOffWhileHoveredDropsTheHighlight()
    {
        UiTestWindow ui(kPlainRow, 400, 300);
        QVERIFY(ui.window);
        QQuickItem* row = findItem(ui.window.get(), QStringLiteral("row"));
        QTest::mouseMove(ui.window.get(), QPoint(20, 20));
        QVERIFY(row->property("hovering").toBool());
        row->setProperty("highlightEnabled", false);
        QVERIFY(!row->property("hovering").toBool());
        QVERIFY(!findItem(row, QStringLiteral("hoverLayer"))->isVisible());
    }
};

QTEST_MAIN(TestHoverHighlight)
#include "tst_hover_highlight.moc"
