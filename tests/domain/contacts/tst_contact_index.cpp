/*
 * Checks how contacts get an index letter, how letters are ordered, and how a contact list is
 * grouped into sections, filtered by keyword and counted for friends. Contacts are built in memory
 * by one helper, so nothing here needs a store or a server. A slot ending in _data fills a table,
 * and Qt Test then runs the slot of the same name once for each row. Grouping and filtering are
 * compared by contact id, which pins both who is in a list and in what order.
 */
#include "domain/contacts/contact_index.h"

#include <QTest>

using namespace tessaro;

namespace {

// The arguments are mostly strings in a fixed order, so a swapped pair still compiles. The
// defaults let a row stop after the display name and leave the rest empty, with kind 0.
Contact named(const QString& id, const QString& index, const QString& namePy,
              const QString& displayName, const QString& realName = {}, const QString& account = {},
              qint64 kind = 0)
{
    Contact c;
    c.id = id;
    c.indexLetter = index;
    c.namePy = namePy;
    c.displayName = displayName;
    c.realName = realName;
    c.account = account;
    // isGroup takes a number here, not a yes or no: the friend count test feeds it 0, 1 and 2.
    c.isGroup = kind;
    return c;
}

// Keeps the list's order and any repeated id, so a comparison with the result also fails on a
// wrong order or a contact listed twice.
QStringList idsOf(const QList<Contact>& contacts)
{
    QStringList ids;
    for (const Contact& c : contacts)
        ids.append(c.id);
    return ids;
}

} // namespace

class TestContactIndex : public QObject {
    Q_OBJECT

private slots:
    // The rows pin the order in which the fields are tried: index, pinyin, display name, full
    // name. The first non-blank character of a field decides whether it gives a letter A to Z,
    // returned in upper case; when no field gives one, the answer is "#".
    void indexLetter_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("namePy");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("realName");
        QTest::addColumn<QString>("letter");

        // All three filled fields could give a letter (B, Z and A), so this row shows that the
        // index goes first.
        QTest::addRow("the server's letter, lower case") << "b"
                                                         << "zhang"
                                                         << "Anna"
                                                         << ""
                                                         << "B";
        QTest::addRow("the server's letter between blanks") << " q "
                                                            << ""
                                                            << ""
                                                            << ""
                                                            << "Q";
        // A "#" in the index is an answer, not a gap: the search ends there, although the pinyin
        // would give Z and the name A.
        QTest::addRow("the server's #") << " # "
                                        << "zhang"
                                        << "Anna"
                                        << ""
                                        << "#";
        QTest::addRow("the server's word: its first letter") << "wang"
                                                             << ""
                                                             << ""
                                                             << ""
                                                             << "W";
        // Unlike "#", a digit in the index counts as no answer, so the pinyin "li" is tried next
        // and gives L.
        QTest::addRow("a digit from the server falls through") << "3"
                                                               << "li"
                                                               << ""
                                                               << ""
                                                               << "L";
        QTest::addRow("pinyin when there is no index") << ""
                                                       << "zhang san"
                                                       << "张三"
                                                       << ""
                                                       << "Z";
        QTest::addRow("pinyin between blanks") << ""
                                               << "  xu"
                                               << ""
                                               << ""
                                               << "X";
        QTest::addRow("pinyin starting with a digit, name with a letter") << ""
                                                                          << "3d"
                                                                          << "dora"
                                                                          << ""
                                                                          << "D";
        QTest::addRow("display name after two blanks") << ""
                                                       << ""
                                                       << "  anna"
                                                       << ""
                                                       << "A";
        // The accent is not stripped to give E. With no field left to try, the contact goes under
        // "#".
        QTest::addRow("accented display name") << ""
                                               << ""
                                               << "émile"
                                               << ""
                                               << "#";
        QTest::addRow("full name when the display name gives none") << ""
                                                                    << ""
                                                                    << ""
                                                                    << "kai"
                                                                    << "K";
        QTest::addRow("a Chinese name without pinyin") << ""
                                                       << ""
                                                       << "王五"
                                                       << ""
                                                       << "#";
        // Unicode classes this character as a letter, so a test such as QChar::isLetter would let
        // it through. Only plain A to Z may pass, or the index bar would gain a second A.
        QTest::addRow("a fullwidth letter is no letter") << "Ａ"
                                                         << ""
                                                         << ""
                                                         << ""
                                                         << "#";
        QTest::addRow("nothing at all") << ""
                                        << ""
                                        << ""
                                        << ""
                                        << "#";
    }

    void indexLetter()
    {
        QFETCH(QString, index);
        QFETCH(QString, namePy);
        QFETCH(QString, displayName);
        QFETCH(QString, realName);
        QFETCH(QString, letter);

        QCOMPARE(contactIndexLetter(named("x", index, namePy, displayName, realName)), letter);
    }

    void letterOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");

        QTest::addRow("equal") << "A"
                               << "A" << 0;
        QTest::addRow("alphabetical") << "A"
                                      << "B" << -1;
        QTest::addRow("reversed") << "Z"
                                  << "B" << 1;
        // In character code order "#" comes before "A", so a plain string comparison would put it
        // first. This row and the next pin the exception from both sides, as a sort needs the two
        // answers to agree.
        QTest::addRow("# after Z") << "#"
                                   << "Z" << 1;
        QTest::addRow("Z before #") << "Z"
                                    << "#" << -1;
        QTest::addRow("# equals #") << "#"
                                    << "#" << 0;
    }

    void letterOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);

        const int result = compareIndexLetters(a, b);
        // Only the sign of the result matters, so it is reduced to -1, 0 or 1 first: a result of 5
        // gives 1 - 0 = 1, and -5 gives 0 - 1 = -1.
        QCOMPARE((result > 0) - (result < 0), sign);
    }

    // Sections in letter order with "#" last; inside a section the input
    // order (the store's pinyin order) stays.
    void sectionsAndIndexBar()
    {
        // The letters come from different fields: 3 gets A from its pinyin and 6 from its name, 2
        // gets B from its index and 4 from its pinyin. Contact 1 starts with a digit and 5 carries
        // "#" itself, so both end up under "#".
        const QList<Contact> contacts{
            named("1", "", "", "9lives"), named("2", "b", "", "Bo"),  named("3", "", "an", "Ann"),
            named("4", "", "bai", "Bai"), named("5", "#", "", "Zed"), named("6", "", "", "alf"),
        };
        const QList<ContactGroup> groups = groupByIndex(contacts);

        // A failed QCOMPARE leaves the function, so the sections are read by position only after
        // the bar has shown the expected three letters.
        QCOMPARE(indexBarLetters(groups), (QStringList{"A", "B", "#"}));
        QCOMPARE(idsOf(groups[0].contacts), (QStringList{"3", "6"}));
        QCOMPARE(idsOf(groups[1].contacts), (QStringList{"2", "4"}));
        QCOMPARE(idsOf(groups[2].contacts), (QStringList{"1", "5"}));
        // No contacts means no sections at all, not an empty "#" section.
        QVERIFY(groupByIndex({}).isEmpty());
    }

    void keywordFilter_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("found");

        QTest::addRow("blank keeps every contact in order")
            << "   " << QStringList{"zs", "ls", "grp", "acct"};
        // The blanks around the keyword are dropped and case is ignored, so " ZH " finds
        // "zhangsan".
        QTest::addRow("pinyin, any case, between blanks") << " ZH " << QStringList{"zs"};
        QTest::addRow("display name") << "四" << QStringList{"ls"};
        // The match may lie inside the text: "hikers" is the second word of "The Hikers", and the
        // display name "Group" does not contain it.
        QTest::addRow("full name") << "hikers" << QStringList{"grp"};
        QTest::addRow("account") << "1380" << QStringList{"acct"};
        QTest::addRow("nothing") << "xyz" << QStringList();
    }

    void keywordFilter()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, found);

        const QList<Contact> contacts{
            named("zs", "", "zhangsan", "张三"),
            named("ls", "", "lisi", "李四"),
            named("grp", "", "", "Group", "The Hikers", "", 1),
            named("acct", "", "", "Bob", "", "13800000000"),
        };
        QCOMPARE(idsOf(searchContacts(contacts, keyword)), found);
    }

    void friendCountCountsFriendsOnly()
    {
        // The kinds are 0, 1, 2 and 0, and the count is 2. Leaving out kind 1 alone would give 3,
        // so kind 2 must not count as a friend either.
        QCOMPARE(
            friendCount({named("a", "", "", "", "", "", 0), named("g", "", "", "", "", "", 1),
                         named("s", "", "", "", "", "", 2), named("b", "", "", "", "", "", 0)}),
            2);
        QCOMPARE(friendCount({}), 0);
    }
};

QTEST_GUILESS_MAIN(TestContactIndex)
#include "tst_contact_index.moc"
