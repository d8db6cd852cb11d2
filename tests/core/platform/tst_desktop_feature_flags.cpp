/*
 * Checks the flags that decide between the desktop and the phone layout, and the width that
 * decision is based on. The flags are read from a bare container, optionally marked as under tests
 * or with the features overridden; the layout and width helpers are called directly.
 */
#include "core/platform/desktop_feature_flags.h"
#include "core/platform/window_container.h"
#include "window_harness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessaro;

class TestDesktopFeatureFlags : public QObject {
    Q_OBJECT

private slots:
    // In these rows the link window flag follows the features, even when they are overridden,
    // while the shell flag depends only on the test mark.
    void mainWindowFlags_data()
    {
        QTest::addColumn<bool>("underTests");
        QTest::addColumn<int>("featuresOverride"); // -1: none
        QTest::addColumn<bool>("features");
        QTest::addColumn<bool>("shell");
        QTest::addColumn<bool>("linkWindow");

        QTest::newRow("main window") << false << -1 << true << true << true;
        QTest::newRow("under tests: phone layout") << true << -1 << false << false << false;
        QTest::newRow("under tests, desktop switched on") << true << 1 << true << false << true;
        QTest::newRow("desktop switched off") << false << 0 << false << true << false;
    }
    void mainWindowFlags()
    {
        QFETCH(bool, underTests);
        QFETCH(int, featuresOverride);
        QFETCH(bool, features);
        QFETCH(bool, shell);
        QFETCH(bool, linkWindow);

        WindowContainer container;
        if (underTests)
            test::markUnderTests(container);
        // Any value from zero up is an override, and only 1 means on. It is applied before the
        // first read.
        if (featuresOverride >= 0)
            container.overrideValue(desktopFeaturesProvider, featuresOverride == 1);
        QCOMPARE(container.read(desktopFeaturesProvider), features);
        QCOMPARE(container.read(desktopShellProvider), shell);
        QCOMPARE(container.read(desktopLinkWindowProvider), linkWindow);
        QCOMPARE(container.read(webWindowHostProvider), false);
    }

    // The limit of 900 is inclusive: 899.9 is narrow, 900.0 is wide. With the features off, no
    // width is wide.
    void wideLayout_data()
    {
        QTest::addColumn<bool>("features");
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("wide");
        QTest::newRow("just below") << true << 899.9 << false;
        QTest::newRow("exactly 900") << true << 900.0 << true;
        QTest::newRow("wide window") << true << 1920.0 << true;
        QTest::newRow("features off, wide window") << false << 1920.0 << false;
        QTest::newRow("features off, 900") << false << 900.0 << false;
    }
    void wideLayout()
    {
        QFETCH(bool, features);
        QFETCH(double, width);
        QFETCH(bool, wide);
        QCOMPARE(desktopWideLayout(features, width), wide);
    }

    // The page sits in a 500 wide column of a 1200 wide window and must report 1200, not the 500
    // passed as fallback.
    void realWidthIsTheWindowsNotTheColumns()
    {
        QQuickWindow window;
        window.resize(1200, 800);
        QQuickItem column(window.contentItem());
        column.setWidth(500);
        QQuickItem page(&column);
        page.setWidth(500);
        QCOMPARE(realWindowWidth(&page, 500), 1200.0);

        // An item in no window, like a null item, has no window to measure, so the fallback comes
        // back unchanged.
        QQuickItem loose;
        QCOMPARE(realWindowWidth(&loose, 640), 640.0);
        QCOMPARE(realWindowWidth(nullptr, 320), 320.0);
    }
};

QTEST_MAIN(TestDesktopFeatureFlags)
#include "tst_desktop_feature_flags.moc"
