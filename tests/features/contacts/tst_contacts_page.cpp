/*
 * Checks the logic behind the contacts page on its models alone, without a window. The index bar
 * is tested as a plain position-to-slot function and as a model that turns pointer positions into
 * top and jump signals. The page model gets its friend list, system accounts and session through
 * one services struct; later changes to the friend list must reach its letters, sections, flat
 * list rows and count text. Results are read right after each call, with no event loop in between,
 * so updates have to be synchronous.
 */
#include "core/store/session_store.h"
#include "data/repo/contact_list_model.h"
#include "features/contacts/contact_index_bar_model.h"
#include "features/contacts/contacts_page_model.h"
#include "preference_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

// Lets a test column hold an optional slot in a QVariant. It has to stand at global scope and
// before the first use of the type as a column.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// The isGroup field takes a number, not just yes or no: friends here use 0 and the system accounts
// 2.
Contact person(const QString& id, const QString& name, qint64 kind = 0)
{
    Contact c;
    c.id = id;
    c.displayName = name;
    c.isGroup = kind;
    return c;
}

// An entry without a key adds an empty string, so it shows up as a mismatch instead of vanishing
// from the comparison.
QStringList keysOf(const QVariantList& entries)
{
    QStringList out;
    for (const QVariant& e : entries)
        out.append(e.toMap().value(QStringLiteral("key")).toString());
    return out;
}

} // namespace

class TestContactsPage : public QObject {
    Q_OBJECT

private slots:
    // The bar's height is split into n equal slots, and positions outside it are clamped to the
    // first or last. With height 100 and 4 slots, 60 falls at 2.4 and gives slot 2, while 25 lies
    // exactly on an edge and belongs to the slot below it, 1.
    void indexBarSlot_data()
    {
        QTest::addColumn<qreal>("y");
        QTest::addColumn<qreal>("h");
        QTest::addColumn<int>("n");
        QTest::addColumn<std::optional<int>>("slot");
        QTest::newRow("first slot") << 5.0 << 100.0 << 4 << std::optional<int>(0);
        QTest::newRow("third slot") << 60.0 << 100.0 << 4 << std::optional<int>(2);
        QTest::newRow("slot edge") << 25.0 << 100.0 << 4 << std::optional<int>(1);
        QTest::newRow("above the bar") << -30.0 << 100.0 << 4 << std::optional<int>(0);
        QTest::newRow("below the bar") << 250.0 << 100.0 << 4 << std::optional<int>(3);
        // A single slot is the arrow without letters, and a height of zero or less cannot be
        // divided; both give no slot at all.
        QTest::newRow("only the arrow") << 5.0 << 100.0 << 1 << std::optional<int>();
        QTest::newRow("no height") << 5.0 << 0.0 << 4 << std::optional<int>();
        QTest::newRow("negative height") << 5.0 << -10.0 << 4 << std::optional<int>();
    }
    void indexBarSlot()
    {
        QFETCH(qreal, y);
        QFETCH(qreal, h);
        QFETCH(int, n);
        // The namespace is needed because this test method has the same name and would hide the
        // free function.
        QTEST(tessaro::indexBarSlot(y, h, n), "slot");
    }

    // ↑, ↑ again, a letter, ↑, the same letter: each slot acts once until
    // another slot acted; a drag acts once per slot entered.
    void indexBarActsOncePerSlot()
    {
        ContactIndexBarModel bar;
        QStringList acted;
        connect(&bar, &ContactIndexBarModel::top, this, [&] { acted.append(QStringLiteral("top")); });
        connect(&bar, &ContactIndexBarModel::jump, this, [&](const QString& l) { acted.append(l); });
        bar.setLetters({"A", "B", "#"});
        QCOMPARE(bar.slotTexts(), (QStringList{"↑", "A", "B", "#"}));
        // Four slots over 400 are 100 each, so 10 and 20 fall on the arrow and 150 and 160 on A.
        const qreal h = 400;
        bar.handle(10, h);  // ↑
        bar.handle(20, h);  // ↑ again
        bar.handle(150, h); // A
        bar.handle(10, h);  // ↑
        bar.handle(150, h); // A again after ↑
        bar.handle(160, h); // still A
        QCOMPARE(acted, (QStringList{"top", "A", "top", "A"}));
        acted.clear();
        // A acted last, so the arrow may act again. The 28 positions run from -50 to 490; those
        // above 0 or past 400 count as the end slots, and only the four slot changes act.
        for (qreal y = -50; y <= 500; y += 20) // a drag past both ends
            bar.handle(y, h);
        QCOMPARE(acted, (QStringList{"top", "A", "B", "#"}));

        // Without letters the arrow is left out too, so the bar has no slots.
        ContactIndexBarModel empty;
        QVERIFY(empty.slotTexts().isEmpty());
    }

    // Entry rows by run mode and system accounts; friends in letter sections
    // with "#" last and the closing count; no friends gives no letters.
    void contactsPageRows_data()
    {
        QTest::addColumn<int>("runMode");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("run mode 2") << 2 << QStringList{"newFriends", "groups", "system:s1", "system:s2"};
        QTest::newRow("run mode 1") << 1 << QStringList{"groups", "system:s1", "system:s2"};
    }
    void contactsPageRows()
    {
        QFETCH(int, runMode);
        PreferenceFixture prefs;
        auto store = prefs.openWindow();
        SessionStore session(*store);
        GlobalConfig config;
        // The run mode is applied before the model gets the session, so the first entries it
        // builds already reflect it.
        config.sysInfo.runMode = runMode;
        session.applyConfig(config);

        // The model is handed pointers to these lists, so they are declared before it and outlive
        // it.
        ContactListModel friends;
        ContactListModel systems;
        // Both accounts share a name, so their entries can only be told apart by id.
        systems.setContacts({person("s1", "Notices", 2), person("s2", "Notices", 2)});
        ContactsPageModel model;
        ContactsPageServices s;
        s.friends = &friends;
        s.systems = &systems;
        s.session = &session;
        // Keys come back as they are; a count leads its noun, as the tables write it.
        s.basics.translate = [](const QString& key, const TranslateParams& params) {
            for (const auto& [name, value] : params)
                if (name == u"count")
                    return value + u' ' + key;
            return key;
        };
        QStringList navigated;
        s.basics.navigate = [&](const QString& l) { navigated.append(l); };
        model.setServices(s);
        // The testers are attached while there are no friends yet, so they check the change
        // signals of every later update for consistency and report a violation as a test failure.
        QAbstractItemModelTester tester(model.sections(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester listTester(model.listRows(),
                                            QAbstractItemModelTester::FailureReportingMode::QtTest);

        QTEST(keysOf(model.entries()), "entries");
        // System accounts add entries but no letters, and they do not count as friends.
        QVERIFY(model.letters().isEmpty());
        QCOMPARE(model.friendCount(), 0);

        friends.setContacts({person("u1", "bob"), person("u2", "Anna"), person("u3", "小明"),
                             person("u4", "Bert"), person("u5", "42")});
        QCOMPARE(model.letters(), (QStringList{"A", "B", "#"}));
        QStringList rows;
        for (const Contact& c : model.sections()->contacts())
            rows.append(c.indexLetter + u':' + c.id);
        // Case does not matter for the letter, and names that start with neither A to Z go to "#".
        // Within a letter the given order is kept: bob stays before Bert.
        QCOMPARE(rows, (QStringList{"A:u2", "B:u1", "B:u4", "#:u3", "#:u5"}));
        // The list: the entries, then each friend with its own letter, the
        // first of a letter opening its section.
        QStringList listed;
        for (const ContactPageRow& row : model.listRows()->rows())
            listed.append(row.kind == ContactPageRow::Kind::entry
                              ? row.key
                              : row.letter + QChar(row.opensSection ? u'+' : u':') + row.key);
        QTEST(listed.mid(0, listed.size() - 5), "entries");
        QCOMPARE(listed.mid(listed.size() - 5),
                 (QStringList{"A+u2", "B+u1", "B:u4", "#+u3", "#:u5"}));
        const int entryRows = int(listed.size()) - 5;
        // A letter maps to the row of its first friend. Three friends come before "#", so with
        // four entries it is row 7 and with three it is row 6; an absent letter gives -1.
        QCOMPARE(model.rowOfLetter(QStringLiteral("#")), entryRows + 3);
        QCOMPARE(model.rowOfLetter(QStringLiteral("Z")), -1);

        // The fake translation puts only a parameter named count before the key, so this also
        // shows that the number is passed under that name.
        QCOMPARE(model.countText(), QStringLiteral("5 friend.contactNum"));

        // A system entry opens the chat with the id after its prefix. Ids are percent-encoded, so
        // a slash or a space in one cannot change the route.
        model.openEntry(QStringLiteral("system:s2"));
        model.openEntry(QStringLiteral("newFriends"));
        model.openDetail(QStringLiteral("a/b c"));
        QCOMPARE(navigated, (QStringList{"/message/chat?id=s2", "/contacts/friend",
                                         "/contacts/detail?id=a%2Fb%20c"}));

        // Rows that change section take their new letter and opening with them.
        const auto friendRows = [&] {
            QStringList out;
            for (const ContactPageRow& row : model.listRows()->rows())
                if (row.kind == ContactPageRow::Kind::person)
                    out.append(row.letter + QChar(row.opensSection ? u'+' : u':') + row.key);
            return out;
        };
        // With bob gone, Bert becomes the first under B and must now open the section, though
        // Bert's own data is unchanged.
        friends.setContacts({person("u4", "Bert"), person("u2", "Anna"), person("u3", "小明"),
                             person("u5", "42")});
        QCOMPARE(friendRows(), (QStringList{"A+u2", "B+u4", "#+u3", "#:u5"}));
        // The same id u1 comes back under a new name and lands in Z, ahead of "#". With 小明 gone,
        // u5 takes over opening the last section.
        friends.setContacts({person("u4", "Bert"), person("u2", "Anna"), person("u5", "42"),
                             person("u1", "Zed")});
        QCOMPARE(friendRows(), (QStringList{"A+u2", "B+u4", "Z+u1", "#+u5"}));
    }
};

QTEST_MAIN(TestContactsPage)
#include "tst_contacts_page.moc"
