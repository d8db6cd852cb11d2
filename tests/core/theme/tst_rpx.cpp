#include "../ui/qml_test_window.h"
#include "core/theme/rpx.h"
#include "qml_harness.h"

#include <QTest>

using namespace tessaro;
using tessaro::test::findItem;
using tessaro::test::UiTestWindow;

namespace {

// Every probe shows 100 design pixels where it stands.
const QByteArray kLayout = R"(
Window {
    component Probe: Item { property real hundred: 100 * Rpx.unit }

    Probe { objectName: "window" }
    RpxScope {
        objectName: "list"; width: 420
        // A scope's own size belongs to the area around it.
        property real hundred: 100 * Rpx.unit
        Probe { objectName: "inList" }
        Item { Item { Probe { objectName: "deepInList" } } }
        // Not an item (a popup, say): measured where it is declared.
        QtObject { objectName: "objectInList"; property real hundred: 100 * Rpx.unit }
    }
    RpxScope {
        objectName: "detail"; width: 500
        Probe { objectName: "inDetail" }
        RpxScope { width: 300; Probe { objectName: "panelInDetail" } }
    }
    RpxScope { width: 300; Probe { objectName: "inPanel" } }
    RpxScope { width: 900; referenceWidth: 500; Probe { objectName: "column" } }
    DesktopOverlayScale { Probe { objectName: "dialog" } }
    DesktopOverlayScale { desktopFeatures: false; Probe { objectName: "childWindowDialog" } }
}
)";

} // namespace

class TestRpx : public QObject {
    Q_OBJECT

private slots:
    void designPixelsFollowTheNearestScope_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QString>("probe");
        QTest::addColumn<qreal>("hundred");

        QTest::newRow("phone window") << 375 << "window" << 50.0;
        QTest::newRow("wide window") << 1200 << "window" << 160.0;
        QTest::newRow("list column, narrow window") << 375 << "inList" << 56.0;
        QTest::newRow("list column, wide window") << 1200 << "inList" << 56.0;
        QTest::newRow("list column, deep inside") << 1200 << "deepInList" << 56.0;
        QTest::newRow("the scope item itself") << 375 << "list" << 50.0;
        QTest::newRow("an object that is not an item") << 375 << "objectInList" << 56.0;
        QTest::newRow("detail pane") << 1200 << "inDetail" << 500.0 / 7.5;
        QTest::newRow("side panel") << 1200 << "inPanel" << 40.0;
        QTest::newRow("nearest of nested scopes") << 1200 << "panelInDetail" << 40.0;
        QTest::newRow("explicit reference width") << 1200 << "column" << 500.0 / 7.5;
        QTest::newRow("dialog on a wide desktop window") << 1200 << "dialog" << 500.0 / 7.5;
        QTest::newRow("dialog on a 501 px window") << 501 << "dialog" << 500.0 / 7.5;
        QTest::newRow("dialog on a 500 px window") << 500 << "dialog" << 500.0 / 7.5;
        QTest::newRow("dialog on a 400 px window") << 400 << "dialog" << 400.0 / 7.5;
        QTest::newRow("dialog without desktop features") << 1200 << "childWindowDialog" << 160.0;
    }
    void designPixelsFollowTheNearestScope()
    {
        QFETCH(int, windowWidth);
        QFETCH(QString, probe);
        QFETCH(qreal, hundred);

        UiTestWindow ui(kLayout, windowWidth);
        QVERIFY(ui.window);
        QCOMPARE(ui.window->width(), windowWidth);
        QObject* item = tessaro::test::findByName(ui.window.get(), probe);
        QVERIFY(item);
        QCOMPARE(item->property("hundred").toReal(), hundred);
        QCOMPARE(rpx(item, 100), hundred);
        QCOMPARE(customBarHeight(item), hundred);
    }

    void resizingRescalesOnlyWhatFollowsTheWindow()
    {
        UiTestWindow ui(kLayout, 375);
        QVERIFY(ui.window);
        QQuickItem* window = findItem(ui.window.get(), QStringLiteral("window"));
        QQuickItem* list = findItem(ui.window.get(), QStringLiteral("inList"));

        ui.resize(600, 700);
        QCOMPARE(window->property("hundred").toReal(), 80.0);
        QCOMPARE(list->property("hundred").toReal(), 56.0);
        ui.resize(300, 700);
        QCOMPARE(window->property("hundred").toReal(), 40.0);

        // A scope that follows its own width rescales with it.
        auto* detail =
            qobject_cast<QQuickItem*>(findItem(ui.window.get(), QStringLiteral("detail")));
        detail->setWidth(750);
        QCOMPARE(
            findItem(ui.window.get(), QStringLiteral("inDetail"))->property("hundred").toReal(),
            100.0);
    }

    void movingAnItemToAnotherScopeRemeasuresIt()
    {
        UiTestWindow ui(kLayout, 375);
        QVERIFY(ui.window);
        QQuickItem* probe = findItem(ui.window.get(), QStringLiteral("deepInList"));
        QQuickItem* detail = findItem(ui.window.get(), QStringLiteral("detail"));
        QCOMPARE(probe->property("hundred").toReal(), 56.0);

        // Its grandparent moves: the scope above it changes all the same.
        probe->parentItem()->parentItem()->setParentItem(detail);
        QCOMPARE(probe->property("hundred").toReal(), 500.0 / 7.5);
        probe->parentItem()->parentItem()->setParentItem(ui.root());
        QCOMPARE(probe->property("hundred").toReal(), 50.0);
        // Out of every window: nothing to measure against.
        probe->setParentItem(nullptr);
        QCOMPARE(rpx(probe, 100), 0.0);
    }

    void insetsComeFromTheNearestScope()
    {
        UiTestWindow ui(R"(
Window {
    Item { objectName: "bare"; property real topInset: Rpx.statusBarHeight }
    RpxScope {
        statusBarHeight: 24; bottomSafeHeight: 34; width: 390
        Item { objectName: "phone"; property real topInset: Rpx.statusBarHeight; property real bottomInset: Rpx.bottomSafeHeight }
        DesktopOverlayScale { Item { objectName: "dialog"; property real topInset: Rpx.statusBarHeight } }
    }
}
)");
        QVERIFY(ui.window);
        QCOMPARE(findItem(ui.window.get(), QStringLiteral("bare"))->property("topInset").toReal(),
                 0.0);
        QQuickItem* phone = findItem(ui.window.get(), QStringLiteral("phone"));
        QCOMPARE(phone->property("topInset").toReal(), 24.0);
        QCOMPARE(phone->property("bottomInset").toReal(), 34.0);
        QCOMPARE(statusBarHeight(phone), 24.0);
        QCOMPARE(bottomSafeHeight(phone), 34.0);
        QCOMPARE(findItem(ui.window.get(), QStringLiteral("dialog"))->property("topInset").toReal(),
                 24.0);
    }
};

QTEST_MAIN(TestRpx)
#include "tst_rpx.moc"
