/*
 * Checks the tables and small functions behind the home shell: tab list, unread badge, add menu
 * rows, menu targets and the clamped tab index. The table-driven checks come in pairs: a slot
 * ending in _data fills rows and Qt Test runs the slot of the same name once per row, handing the
 * values over through QFETCH by column name. Nothing is shared between slots, so they can run
 * alone or in another order. Expected lists and positions are spelled out here, so reordering tabs
 * or menu rows breaks these checks on purpose.
 */
#include "features/home/home_tab_index.h"
#include "features/home/shell_tabs.h"

#include <QTest>

using namespace tessaro;

namespace {
// Turns actions into their names in the same order, so a failed comparison shows readable words
// instead of enum values.
QStringList names(const QList<ShellAddAction>& actions)
{
    QStringList out;
    for (ShellAddAction a : actions)
        out.append(shellAddActionName(a));
    return out;
}
} // namespace

// The home tabs, the unread badge and the "+" menu rows.
class TestShellTabs : public QObject {
    Q_OBJECT

private slots:
    void tabs()
    {
        const auto tabs = buildShellTabs(
            [](const QString& key, const TranslateParams&) { return QStringLiteral("<") + key + u'>'; });
        // Later code reaches tabs by position, so both the count and the order matter: at(0) is
        // message and at(3) is the tab labelled by user.mineTab.
        QCOMPARE(tabs.size(), 4);
        QCOMPARE(tabs.at(0).key, QStringLiteral("message"));
        QCOMPARE(tabs.at(0).title, QStringLiteral("<user.appName>"));
        QCOMPARE(tabs.at(3).buttonText(), QStringLiteral("<user.mineTab>"));
        QCOMPARE(tabs.at(1).buttonText(), QStringLiteral("<user.contacts>"));
        QCOMPARE(tabs.at(2).activeIconAsset(),
                 QStringLiteral("assets/icons/navbar/compass-active.svg"));
        QVERIFY(tabs.at(1).showsSearch && tabs.at(1).showsAddMenu);
        QVERIFY(!tabs.at(2).showsSearch && !tabs.at(3).showsAddMenu);
        QCOMPARE(searchLocationForTab(QStringLiteral("message")), QStringLiteral("/index/search?type=1"));
        QCOMPARE(searchLocationForTab(QStringLiteral("contacts")), QStringLiteral("/index/search?type=2"));
    }

    void badge_data()
    {
        // Column types must match the streamed values exactly, hence qint64(0) further down; a
        // plain 0 is an int and Qt Test aborts on the mismatch.
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << qint64(0) << "";
        QTest::newRow("negative") << qint64(-4) << "";
        QTest::newRow("one") << qint64(1) << "1";
        // 99 is the last count shown as a number and 100 the first that is capped. Zero and below
        // give an empty text.
        QTest::newRow("99") << qint64(99) << "99";
        QTest::newRow("100") << qint64(100) << "99+";
        QTest::newRow("120") << qint64(120) << "99+";
    }
    void badge()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(unreadBadgeText(count), text);
    }

    void addMenuRows_data()
    {
        QTest::addColumn<bool>("contacts");
        QTest::addColumn<qint64>("runMode");
        QTest::addColumn<qint64>("groupChat");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QStringList>("rows");

        // Run mode 2, group chat 1 and a phone keep the full list. The rows below switch one
        // condition off at a time: desktop drops scan, run mode 1 drops addFriend, group chat 0
        // drops createGroup.
        QTest::newRow("message, all on, phone")
            << false << qint64(2) << qint64(1) << false
            << QStringList{"refresh", "addFriend", "createGroup", "scan"};
        QTest::newRow("message, desktop") << false << qint64(2) << qint64(1) << true
                                          << QStringList{"refresh", "addFriend", "createGroup"};
        QTest::newRow("message, run mode 1") << false << qint64(1) << qint64(1) << true
                                             << QStringList{"refresh", "createGroup"};
        QTest::newRow("message, groups off") << false << qint64(2) << qint64(0) << true
                                             << QStringList{"refresh", "addFriend"};
        QTest::newRow("message, everything off") << false << qint64(1) << qint64(0) << true
                                                 << QStringList{"refresh"};
        // The contacts list has its own order, createGroup before addFriend, and no refresh row.
        // With everything switched off it can therefore end up empty, as the next row shows.
        QTest::newRow("contacts, phone") << true << qint64(2) << qint64(1) << false
                                         << QStringList{"createGroup", "addFriend", "scan"};
        QTest::newRow("contacts, desktop, off") << true << qint64(1) << qint64(0) << true
                                                << QStringList{};
    }
    void addMenuRows()
    {
        QFETCH(bool, contacts);
        QFETCH(qint64, runMode);
        QFETCH(qint64, groupChat);
        QFETCH(bool, desktop);
        QFETCH(QStringList, rows);
        QCOMPARE(names(shellAddMenuRows(contacts ? contactsAddActions() : messageAddActions(),
                                        runMode, groupChat, desktop)),
                 rows);
    }

    void rowsNavigate()
    {
        QCOMPARE(shellAddActionLocation(ShellAddAction::addFriend), QStringLiteral("/contacts/search"));
        QCOMPARE(shellAddActionLocation(ShellAddAction::createGroup),
                 QStringLiteral("/index/userSelection?type=1"));
        QCOMPARE(shellAddActionLocation(ShellAddAction::scan), QStringLiteral("/index/scan"));
        // Refresh opens no page, so its location is empty; code that navigates has to treat an
        // empty location as no target.
        QVERIFY(shellAddActionLocation(ShellAddAction::refresh).isEmpty());
    }

    void tabIndexIsClamped_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        // With four tabs the valid range is 0 to 3: -3 becomes 0, 2 stays, 9 becomes 3.
        QTest::newRow("below") << -3 << 0;
        QTest::newRow("inside") << 2 << 2;
        QTest::newRow("above") << 9 << 3;
    }
    void tabIndexIsClamped()
    {
        QFETCH(int, stored);
        QFETCH(int, shown);
        HomeTabIndex index;
        index.setIndex(stored);
        QCOMPARE(index.index(), shown);
        QCOMPARE(tabIndexOf(QStringLiteral("mine")), std::optional<int>(3));
        // An unknown key gives no value rather than 0, so it can't be mistaken for the first tab.
        QCOMPARE(tabIndexOf(QStringLiteral("nothing")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestShellTabs)
#include "tst_shell_tabs.moc"
