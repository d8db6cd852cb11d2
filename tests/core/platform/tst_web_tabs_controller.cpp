/*
 * Runs WebTabsController through short text scripts and compares the resulting tabs and the number
 * of changed signals. apply() turns one step into one controller call, and shown() flattens the
 * tabs into strings, so a table row holds a whole scenario. The signal count matters as much as
 * the list: it catches a needless notification as well as a lost one.
 */
#include "core/platform/web_tabs_controller.h"
#include "log_capture.h"

#include <QSignalSpy>
#include <QTest>

using namespace tessaro;

namespace {

// One step on a controller: "open <title>|<url>", "activate <id>", "close <id>",
// "title <id>|<text>".
void apply(WebTabsController& tabs, const QString& step)
{
    // Splits at the first blank only, so the rest keeps its padding: "title 1|  Page  " gives the
    // id 1 and the text "  Page  ". A first word that matches no branch is skipped without an
    // error.
    const QString op = step.section(u' ', 0, 0);
    const QString rest = step.section(u' ', 1);
    if (op == u"open")
        tabs.open(rest.section(u'|', 0, 0), rest.section(u'|', 1));
    else if (op == u"activate")
        tabs.activate(rest.toInt());
    else if (op == u"close")
        tabs.close(rest.toInt());
    else if (op == u"title")
        tabs.setPageTitle(rest.section(u'|', 0, 0).toInt(), rest.section(u'|', 1));
}

// "<id>:<shown name>" per tab, "*" before the active one.
QStringList shown(const WebTabsController& tabs)
{
    QStringList out;
    // The star follows the id, not the position, so it stays right when a closed tab shifts the
    // others.
    for (const WebTab& tab : tabs.tabs())
        out.append((tab.id == tabs.activeId() ? QStringLiteral("*") : QString()) + QString::number(tab.id) +
                   u':' + tab.shownName());
    return out;
}

} // namespace

class TestWebTabsController : public QObject {
    Q_OBJECT

private slots:
    void theFirstTab()
    {
        WebTabsController empty({}, {});
        QVERIFY(empty.isEmpty());
        // Id 0 and index -1 both stand for no active tab; the first real tab gets id 1 at index 0.
        QCOMPARE(empty.activeId(), 0);
        QCOMPARE(empty.activeIndex(), -1);
        QVERIFY(!empty.active());

        WebTabsController one(QStringLiteral("Docs"), QStringLiteral("https://docs.example/a"));
        QCOMPARE(shown(one), QStringList{"*1:Docs"});
        QCOMPARE(one.activeIndex(), 0);
    }

    void changes_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("tabs");
        QTest::addColumn<int>("notified");

        // Three opens and one activation give the base count of 4 that the rows built on this list
        // add to.
        const QStringList three{"open A|https://a.example/", "open B|https://b.example/",
                                "open C|https://c.example/", "activate 2"};
        QTest::newRow("three tabs, the second active")
            << three << QStringList{"1:A", "*2:B", "3:C"} << 4;
        // Tab 2 was at index 1; after the close C sits there and becomes active.
        QTest::newRow("closing the active tab shows the one at its place")
            << three + QStringList{"close 2"} << QStringList{"1:A", "*3:C"} << 5;
        // Closing 3 leaves index 1 past the end, so the active place falls back to A at index 0.
        // Two closes make 4 + 2 = 6.
        QTest::newRow("closing the last active tab shows the new last")
            << three + QStringList{"close 2", "close 3"} << QStringList{"*1:A"} << 6;
        QTest::newRow("closing every tab")
            << three + QStringList{"close 2", "close 3", "close 1"} << QStringList{} << 7;
        // The active tab moves from index 1 to 0 but keeps its id.
        QTest::newRow("closing an inactive tab keeps the active one and notifies")
            << three + QStringList{"close 1"} << QStringList{"*2:B", "3:C"} << 5;
        QTest::newRow("an unknown id changes nothing")
            << three + QStringList{"close 9", "activate 9", "title 9|x"}
            << QStringList{"1:A", "*2:B", "3:C"} << 4;
        QTest::newRow("activating the active tab changes nothing")
            << three + QStringList{"activate 2"} << QStringList{"1:A", "*2:B", "3:C"} << 4;
        // The open turns into an activation of tab 1: one more signal, no fourth tab, and the
        // title Other is dropped.
        QTest::newRow("the same address shows its tab and keeps its title")
            << three + QStringList{"open Other|https://a.example/"}
            << QStringList{"*1:A", "2:B", "3:C"} << 5;
        QTest::newRow("an empty address changes nothing")
            << QStringList{"open A|https://a.example/", "open X|"} << QStringList{"*1:A"} << 1;
        // The port, path and query are left out of the shown name.
        QTest::newRow("an empty title shows the host")
            << QStringList{"open |https://news.example:8443/p?q=1"}
            << QStringList{"*1:news.example"} << 1;
        QTest::newRow("a padded page title is trimmed")
            << QStringList{"open A|https://a.example/", "title 1|  Page  "}
            << QStringList{"*1:Page"} << 2;
        // Only the open and the first title count. " Page " equals the current title once trimmed,
        // and the blank one is ignored.
        QTest::newRow("a blank or unchanged page title changes nothing")
            << QStringList{"open A|https://a.example/", "title 1|Page", "title 1| Page ",
                           "title 1|   "}
            << QStringList{"*1:Page"} << 2;
        QTest::newRow("only http and https become tabs")
            << QStringList{"open A|https://a.example/", "open J|javascript:alert(1)",
                           "open F|file:///etc/passwd", "open T|ftp://f.example/x",
                           "open D|data:text/html,hi"}
            << QStringList{"*1:A"} << 1;
        // The next id is 2 although no tab is left, so an old id can't come to mean a new tab.
        QTest::newRow("ids keep rising after a close")
            << QStringList{"open A|https://a.example/", "close 1", "open B|https://b.example/"}
            << QStringList{"*2:B"} << 3;
    }
    void changes()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, tabs);
        QFETCH(int, notified);
        test::LogCapture log;
        WebTabsController controller({}, {});
        // Attached after the empty controller is built, so only the steps are counted.
        QSignalSpy changed(&controller, &WebTabsController::changed);
        for (const QString& step : steps)
            apply(controller, step);
        QCOMPARE(shown(controller), tabs);
        QCOMPARE(changed.size(), notified);
    }

    void refusedAddressesAreLoggedOnce()
    {
        // Has to exist before the controller, whose constructor is what writes the line.
        test::LogCapture log;
        WebTabsController controller(QStringLiteral("x"), QStringLiteral("file:///etc/passwd"));
        QVERIFY(controller.isEmpty());
        // The whole list is compared, so a second line would fail, and so would adding the address
        // to the text.
        QCOMPARE(log.lines(), QStringList{"[网页窗] 不是 http(s) 地址，不开标签"});
    }
};

QTEST_MAIN(TestWebTabsController)
#include "tst_web_tabs_controller.moc"
