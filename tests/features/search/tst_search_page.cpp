/*
 * Runs the search page model against two small contact stores, one for friends and one for groups,
 * and checks titles, matches and navigation targets. The stores are refilled before every test
 * row, and each test builds its own model, wires it to them through the services, then sets type
 * and keyword. Navigation goes to a recording callback, so opened routes are compared as plain
 * strings.
 */
#include "data/repo/contact_list_model.h"
#include "features/search/search_page_model.h"
#include "task_probe.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

Contact contact(const QString& id, const QString& name, const QString& pinyin, qint64 kind)
{
    Contact c;
    c.id = id;
    c.displayName = name;
    c.namePy = pinyin;
    c.isGroup = kind;
    return c;
}

QStringList idsOf(const ContactListModel& model)
{
    QStringList out;
    for (const Contact& c : model.contacts())
        out.append(c.id);
    return out;
}

} // namespace

class TestSearchPage : public QObject {
    Q_OBJECT

    ContactListModel friends_;
    ContactListModel groups_;
    QStringList navigated_;

    // The services hold raw pointers to the fixture's stores and a callback capturing this, so a
    // model must not outlive the fixture; the tests keep theirs on the stack.
    SearchPageServices services()
    {
        SearchPageServices s;
        s.friends = &friends_;
        s.groups = &groups_;
        // Echoing the key lets title checks compare translation keys without loading a language.
        s.basics.translate = [](const QString& key, const TranslateParams&) { return key; };
        s.basics.navigate = [this](const QString& l) { navigated_.append(l); };
        return s;
    }

private slots:
    // Qt Test calls this before each data row too, so contacts added or routes recorded by one run
    // don't reach the next.
    void init()
    {
        friends_.setContacts({contact("u1", "张伟", "zhangwei", 0), contact("u2", "Zhao", "zhao", 0),
                              contact("u3", "Bob", "bob", 0)});
        groups_.setContacts({contact("group-1", "Zhang family", "zhangfamily", 1),
                             contact("group-2", "Book club", "bookclub", 1)});
        navigated_.clear();
    }

    void scopesAndKeywords_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("friends");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("nothing typed") << 1 << "" << "common.search" << QStringList{} << QStringList{};
        QTest::newRow("spaces only") << 1 << "   " << "common.search" << QStringList{} << QStringList{};
        // Covers trimming, case folding and pinyin at once: " ZHANG " has to reach u1 through
        // "zhangwei", as its display name has no Latin letters, while "zhao" must not match.
        QTest::newRow("capitals find pinyin")
            << 1 << " ZHANG " << "common.search" << QStringList{"u1"} << QStringList{"group-1"};
        QTest::newRow("contacts scope") << 2 << "b" << "common.searchContacts"
                                        << QStringList{"u3"} << QStringList{"group-2"};
        QTest::newRow("groups scope lists no friends")
            << 3 << "zha" << "common.searchGroup" << QStringList{} << QStringList{"group-1"};
        QTest::newRow("unknown type is all")
            << 9 << "zha" << "common.search" << QStringList{"u1", "u2"} << QStringList{"group-1"};
    }
    void scopesAndKeywords()
    {
        QFETCH(int, type);
        QFETCH(QString, keyword);
        SearchPageModel model;
        // Attached before the services and keyword are set, so the testers check the row signals
        // of every later change and report violations as test failures.
        QAbstractItemModelTester friendsTester(model.friendResults(),
                                               QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester groupsTester(model.groupResults(),
                                              QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setServices(services());
        model.setSearchType(type);
        model.setKeyword(keyword);
        QTEST(model.title(), "title");
        QTEST(idsOf(*model.friendResults()), "friends");
        QTEST(idsOf(*model.groupResults()), "groups");
        QFETCH(QStringList, friends);
        QFETCH(QStringList, groups);
        // One non-empty list is enough to make the page non-empty: in the groups row friends are
        // empty but group-1 matches, so false is expected.
        QCOMPARE(model.empty(), friends.isEmpty() && groups.isEmpty());
    }

    // The results follow changes of the store while the page is open.
    void resultsFollowTheStore()
    {
        SearchPageModel model;
        model.setServices(services());
        model.setKeyword(QStringLiteral("ann"));
        QVERIFY(model.empty());
        // The keyword is not set again, so u9 can only show up if the model reacts to the store's
        // change.
        friends_.setContacts(friends_.contacts() + QList<Contact>{contact("u9", "Ann", "ann", 0)});
        QCOMPARE(idsOf(*model.friendResults()), QStringList{"u9"});
        model.setKeyword(QString());
        QVERIFY(model.empty());
    }

    void openingPerScope_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("navigated");
        QTest::newRow("all") << 1 << QStringList{"/message/chat?id=u1", "/message/chat?id=group-1"};
        QTest::newRow("contacts") << 2 << QStringList{"/contacts/detail?id=u1", "/message/chat?id=group-1"};
    }
    void openingPerScope()
    {
        QFETCH(int, type);
        SearchPageModel model;
        model.setServices(services());
        model.setSearchType(type);
        model.setKeyword(QStringLiteral("zhang"));
        // Type 2 changes only the friend's route, to the detail page; the group opens a chat
        // either way. The id "nobody" is in neither store and must add no route, hence two entries
        // from three calls.
        model.openContact(QStringLiteral("u1"), false);
        model.openContact(QStringLiteral("group-1"), true);
        model.openContact(QStringLiteral("nobody"), false);
        QVERIFY(QTest::qWaitFor([&] { return navigated_.size() == 2; }, 1000));
        QTEST(navigated_, "navigated");
    }
};

QTEST_GUILESS_MAIN(TestSearchPage)
#include "tst_search_page.moc"
