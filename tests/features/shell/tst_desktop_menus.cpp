// The pop-up menus a newcomer opens first, in the real main window: the
// desktop login's other ways in and the lists' "+" menu, wide and narrow.

#include "core/platform/window_context.h"
#include "features/home/home_tab_index.h"
#include "main_window_rig.h"
#include "qml_harness.h"
#include "window_taps.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

QRectF sceneBox(const QObject* item)
{
    const auto* quick = qobject_cast<const QQuickItem*>(item);
    return quick ? quick->mapRectToScene(quick->boundingRect()) : QRectF();
}

// A popup's box in the window: its background item is laid out where it is shown.
QRectF popupBox(QObject* popup)
{
    return sceneBox(popup ? popup->property("background").value<QObject*>() : nullptr);
}

struct MenuRig : MainWindowRig {
    [[nodiscard]] QObject* menu() const { return findByName(window(), u"appContextMenu"_s); }
    bool menuOpen() { return waitForShown(*this, u"appMenuItem0"_s) != nullptr; }
    bool menuGone()
    {
        return runUntil([&] { return menu() == nullptr; }, 20000);
    }
    void press(Qt::Key key) { QTest::keyClick(window(), key); }
    void clickAt(QPointF point) { QTest::mouseClick(window(), Qt::LeftButton, {}, point.toPoint()); }
    [[nodiscard]] QRectF windowBox() const { return QRectF(0, 0, window()->width(), window()->height()); }
};

} // namespace

class TestDesktopMenus : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    int run_ = 0;

private slots:
    void init()
    {
        QVERIFY(home_.isValid());
        const QString base = home_.filePath(QString::number(++run_));
        qputenv("XDG_DATA_HOME", QFile::encodeName(base + u"/data"_s));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + u"/config"_s));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(base + u"/cache"_s));
    }

    // "Other ways to sign in" on a wide window: one entry, written out whole
    // at the size a desktop menu has, below the link and inside the window;
    // Escape closes it.
    void theLoginWaysMenuAtDesktopScale()
    {
        MenuRig rig;
        rig.desktop = true;
        QVERIFY(rig.start(false, 1200));
        QVERIFY(clickShown(rig, u"loginWaysLink"_s));
        QVERIFY(rig.menuOpen());
        rig.saveShot(u"login-ways-menu-1200"_s);
        QObject* menu = rig.menu();
        QVERIFY(menu);
        // 28 design pixels of a 500-wide phone, however wide the window.
        QCOMPARE(menu->property("fontPixelSize").toReal(), 28 * 500 / 750.0);
        const QRectF box = popupBox(menu);
        QVERIFY2(box.width() >= 168 && box.width() <= 280, qPrintable(QString::number(box.width())));
        QVERIFY(rig.windowBox().contains(box));
        const QRectF link = sceneBox(shownItem(rig, u"loginWaysLink"_s));
        QVERIFY(box.top() >= link.bottom());
        auto* label = shownItem(rig, u"appMenuItem0"_s)->property("contentItem").value<QObject*>();
        QCOMPARE(label->property("text").toString(), u"Sign in with password"_s);
        QVERIFY(!label->property("truncated").toBool());

        rig.press(Qt::Key_Escape);
        QVERIFY(rig.menuGone());
        QCOMPARE(rig.path(), u"/login"_s);
    }

    // The contacts list's "+" on the desktop frame: the window's own menu
    // just below the button, clear of the rail and sized for a desktop;
    // Escape and a click outside close it without acting, a row acts.
    void theListAddMenuOnTheDesktopFrame()
    {
        MenuRig rig;
        rig.desktop = true;
        QVERIFY(rig.start(true, 1200));
        QVERIFY(rig.settleOn(u"/"_s));
        rig.main->container().read(homeTabIndexProvider).setIndex(1);
        QQuickItem* plus = waitForShown(rig, u"shellAddMenu"_s);
        QVERIFY(plus);
        const QRectF button = sceneBox(plus);
        const QRectF rail = sceneBox(shownItem(rig, u"desktopRail"_s));
        QVERIFY(!rail.isEmpty());

        QVERIFY(tapItem(plus));
        QVERIFY(rig.menuOpen());
        rig.saveShot(u"contacts-add-menu-1200"_s);
        QVERIFY(!shownItem(rig, u"shellAddMenuPopup"_s));
        QObject* menu = rig.menu();
        QVERIFY(menu->property("fontPixelSize").toReal() <= 31 * 500 / 750.0);
        const QRectF box = popupBox(menu);
        QVERIFY(rig.windowBox().contains(box));
        QVERIFY2(box.left() >= rail.right(), qPrintable(QStringLiteral("menu at x %1").arg(box.left())));
        QVERIFY(box.top() >= button.bottom());
        QVERIFY(box.height() < 300);

        rig.press(Qt::Key_Escape);
        QVERIFY(rig.menuGone());

        QVERIFY(tapItem(plus));
        QVERIFY(rig.menuOpen());
        const QPointF outside(box.right() + 200, box.bottom() + 200);
        QVERIFY(!popupBox(rig.menu()).contains(outside));
        rig.clickAt(outside);
        QVERIFY(rig.menuGone());
        QCOMPARE(rig.path(), u"/"_s);

        QVERIFY(tapItem(plus));
        QVERIFY(clickShown(rig, u"appMenuItem0"_s));
        QVERIFY(rig.menuGone());
        QVERIFY(rig.runUntil([&] { return rig.path() != u"/"; }));
    }

    // The rail's tips stand beside the rail, level with their item, so
    // none covers a neighbouring icon.
    void railTipsStandBesideTheRail()
    {
        MenuRig rig;
        rig.desktop = true;
        QVERIFY(rig.start(true, 1200));
        QVERIFY(rig.settleOn(u"/"_s));
        QQuickItem* rail = waitForShown(rig, u"desktopRail"_s);
        QVERIFY(rail);
        for (const QString& key : {u"message"_s, u"contacts"_s, u"compass"_s, u"mine"_s, u"menu"_s}) {
            QObject* tip = findByName(rig.window(), u"desktopRailTip_"_s + key);
            QVERIFY2(tip, qPrintable(key));
            // Shown at once, as after the hover's delay.
            tip->setProperty("delay", 0);
            QMetaObject::invokeMethod(tip, "open");
            QVERIFY(rig.runUntil([&] { return tip->property("opened").toBool(); }, 20000));
            if (key == u"contacts")
                rig.saveShot(u"rail-tip-1200"_s);
            const QRectF box = popupBox(tip);
            const QRectF item = sceneBox(tip->property("parent").value<QObject*>());
            QVERIFY2(box.left() >= sceneBox(rail).right(), qPrintable(key));
            QVERIFY2(qAbs(box.center().y() - item.center().y()) <= 1, qPrintable(key));
            QMetaObject::invokeMethod(tip, "close");
            QVERIFY(rig.runUntil([&] { return !tip->property("visible").toBool(); }, 20000));
        }
    }

    // The phone layout keeps its dark "+" menu: under the button, inside the
    // window, and Escape closes it as on the desktop.
    void theListAddMenuOnAPhone()
    {
        MenuRig rig;
        QVERIFY(rig.start(true, 500));
        QVERIFY(rig.settleOn(u"/"_s));
        QVERIFY(clickShown(rig, u"shellAddMenu"_s));
        QQuickItem* rows = waitForShown(rig, u"shellAddRow_refresh"_s);
        QVERIFY(rows);
        rig.saveShot(u"message-add-menu-500"_s);
        QObject* popup = findByName(rig.window(), u"shellAddMenuPopup"_s);
        QVERIFY(popup->property("opened").toBool() || popup->property("visible").toBool());
        QVERIFY(rig.windowBox().contains(popupBox(popup)));

        rig.press(Qt::Key_Escape);
        QVERIFY(rig.runUntil([&] { return !popup->property("visible").toBool(); }, 20000));
    }
};

QTEST_MAIN(TestDesktopMenus)
#include "tst_desktop_menus.moc"
