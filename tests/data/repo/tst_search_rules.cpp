/*
 * Checks the search rules that need neither server nor database, on values built in memory. They
 * cover turning a route value into a search scope, splitting local matches into friends and
 * groups, and reading user and message rows from JSON. They also cover sorting messages, keeping a
 * page number in range and merging context pages. Most tests are tables whose rows each hold one
 * input and its expected result. Small helpers build contacts and messages and reduce result lists
 * to ids or tags for comparison.
 */
#include "data/model/user_search_result.h"
#include "domain/search/local_search.h"
#include "domain/search/local_search_type.h"
#include "data/model/message_record.h"

#include <QJsonObject>
#include <QTest>

using namespace tessaro;

namespace {

// The kind goes into isGroup, which holds more than a yes or no: 0 is a friend, 1 a group and 2 a
// system account.
Contact contact(const QString& id, qint64 kind, const QString& name, const QString& py = {})
{
    Contact c;
    c.id = id;
    c.isGroup = kind;
    c.displayName = name;
    c.namePy = py;
    return c;
}

QStringList idsOf(const QList<Contact>& contacts)
{
    QStringList ids;
    for (const Contact& c : contacts)
        ids.append(c.id);
    return ids;
}

// A message with a msg_id, a server id (0: none) and a send time, named by a
// tag kept in its content.
Message message(const QString& tag, const QString& msgId, qint64 serverId, qint64 sendTime = 0)
{
    Message m;
    m.content = tag;
    // An empty msg_id and a server id of 0 are not assigned at all. The fields keep their unset
    // state, which the sorting and merging tests depend on.
    if (!msgId.isEmpty())
        m.msgId = msgId;
    if (serverId != 0)
        m.serverId = serverId;
    m.sendTime = sendTime;
    return m;
}

// The tags tell apart two copies with the same msg_id, so a test can see which copy survived a
// merge.
QStringList tagsOf(const QList<Message>& messages)
{
    QStringList tags;
    for (const Message& m : messages)
        tags.append(m.content);
    return tags;
}

} // namespace

// Needed for the table columns of mergeContext, and placed outside the namespaces as the macro
// demands.
Q_DECLARE_METATYPE(tessaro::ContextDirection)
Q_DECLARE_METATYPE(tessaro::Message)

class TestSearchRules : public QObject {
    Q_OBJECT

private slots:
    // The entry points open the page with 1 (conversations) and 2 (contacts);
    // whatever names no scope is the widest one.
    void scopeFromRouteValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("friends");
        QTest::addColumn<QString>("title");

        QTest::newRow("conversation list") << QVariant("1") << 1 << true << "common.search";
        QTest::newRow("contacts list") << QVariant("2") << 2 << true << "common.searchContacts";
        QTest::newRow("groups") << QVariant("3") << 3 << false << "common.searchGroup";
        // The value may come as a number as well as text; both forms of 3 give the same scope.
        QTest::newRow("a number, not text") << QVariant(3) << 3 << false << "common.searchGroup";
        // Unknown, missing, malformed and empty values all fall back to code 1 instead of failing.
        QTest::newRow("names no scope") << QVariant("7") << 1 << true << "common.search";
        QTest::newRow("missing") << QVariant() << 1 << true << "common.search";
        QTest::newRow("not an integer") << QVariant("2x") << 1 << true << "common.search";
        QTest::newRow("empty") << QVariant("") << 1 << true << "common.search";
    }
    void scopeFromRouteValue()
    {
        QFETCH(QVariant, value);
        QFETCH(int, code);
        QFETCH(bool, friends);
        QFETCH(QString, title);
        const LocalSearchType scope = LocalSearchType::fromValue(value);
        QCOMPARE(scope.code(), code);
        QCOMPARE(scope.includesFriends(), friends);
        QCOMPARE(scope.titleKey(), title);
    }

    void localSearchSplitsByKindAndScope_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("scope");
        QTest::addColumn<QStringList>("friends");
        QTest::addColumn<QStringList>("groups");

        // "Ann" matches by display name, but "Jo" only by the pinyin "joann". "Ann's notices"
        // contains the keyword too and is still absent, being a system account.
        QTest::newRow("all") << "ann" << 1 << QStringList{"f-ann", "f-joann"}
                             << QStringList{"g-ann"};
        // Finds the same contacts as scope 1; what sets the two apart in these tests is the code
        // and the title key.
        QTest::newRow("contacts") << "ann" << 2 << QStringList{"f-ann", "f-joann"}
                                  << QStringList{"g-ann"};
        QTest::newRow("groups leave friends out")
            << "ann" << 3 << QStringList{} << QStringList{"g-ann"};
        QTest::newRow("capitals and outer blanks")
            << "  ANN " << 1 << QStringList{"f-ann", "f-joann"} << QStringList{"g-ann"};
        QTest::newRow("pinyin") << "zhang" << 1 << QStringList{"f-zhang"} << QStringList{};
        // The keyword appears only in the account of f-ann, so this row fails if accounts are not
        // searched.
        QTest::newRow("account") << "acct-9" << 1 << QStringList{"f-ann"} << QStringList{};
        // Every text contains the empty string, so without a rule of its own a blank keyword would
        // list all friends and groups.
        QTest::newRow("blank finds nothing") << "   " << 1 << QStringList{} << QStringList{};
        QTest::newRow("empty finds nothing") << "" << 1 << QStringList{} << QStringList{};
        QTest::newRow("only a system account matches")
            << "notices" << 1 << QStringList{} << QStringList{};
        QTest::newRow("no match") << "zzz" << 1 << QStringList{} << QStringList{};
    }
    void localSearchSplitsByKindAndScope()
    {
        QFETCH(QString, keyword);
        QFETCH(int, scope);
        QFETCH(QStringList, friends);
        QFETCH(QStringList, groups);

        // The helper has no parameter for the account, so it is filled in afterwards for the one
        // contact that needs it.
        Contact withAccount = contact("f-ann", 0, "Ann");
        withAccount.account = "acct-9";
        const QList<Contact> stored{
            withAccount,
            contact("f-joann", 0, "Jo", "joann"),
            contact("f-zhang", 0, "张三", "zhangsan"),
            contact("sys-ann", 2, "Ann's notices"),
            contact("g-ann", 1, "Ann's group"),
            contact("g-other", 1, "Hikers"),
        };
        const LocalSearchResults results =
            localSearch(stored, keyword, LocalSearchType::fromValue(scope));
        QCOMPARE(idsOf(results.friends), friends);
        QCOMPARE(idsOf(results.groups), groups);
        // The result counts as empty only when both lists are, so the row with groups alone must
        // give false.
        QCOMPARE(results.isEmpty(), friends.isEmpty() && groups.isEmpty());
        QCOMPARE(results.toString(), QStringLiteral("LocalSearchResults(friends=%1, groups=%2)")
                                         .arg(friends.size())
                                         .arg(groups.size()));
    }

    void userSearchRows()
    {
        // Six rows go in and three come out. Those with a missing, empty or null user_id are
        // dropped, since there would be nobody to open a chat with.
        const QList<UserSearchResult> found = parseUserSearch({
            QJsonObject{{"user_id", 7},
                        {"realname", "Bob"},
                        {"account", "bob"},
                        {"avatar", "http://a/b.png"},
                        {"friend", 1}},
            QJsonObject{{"realname", "no id"}},
            QJsonObject{{"user_id", ""}, {"realname", "empty id"}},
            QJsonObject{{"user_id", QJsonValue::Null}},
            QJsonObject{{"user_id", "u-8"}, {"friend", "true"}},
            QJsonObject{{"user_id", "u-9"}, {"friend", QJsonValue::Null}},
        });
        QCOMPARE(found.size(), 3);
        // The numeric id 7 becomes the text "7", and a friend value of 1 counts as true.
        QCOMPARE(found.at(0), (UserSearchResult{"7", "Bob", "bob", "http://a/b.png", true}));
        QCOMPARE(found.at(0).toString(), QStringLiteral("UserSearchResult(7, Bob, friend=true)"));
        QCOMPARE(found.at(1).userId, QStringLiteral("u-8"));
        // The text "true" is accepted as well as the number 1.
        QVERIFY(found.at(1).isFriend);
        // A null friend value means no friend, and missing text fields become empty strings
        // instead of costing the row its place.
        QCOMPARE(found.at(2), (UserSearchResult{"u-9", {}, {}, {}, false}));
        QCOMPARE(found.at(2).toString(), QStringLiteral("UserSearchResult(u-9, , friend=false)"));
        QVERIFY(qHash(found.at(0)) != qHash(found.at(2)));
    }

    // A row is dropped only when it has nothing that identifies a message.
    void recordRowsToMessages_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("conversation");

        // Holds both toContactId and toUser, so the rows using it show which one is preferred: 42
        // wins over 7, and a given id wins over both.
        const QJsonObject full{
            {"id", 5}, {"msg_id", "m5"}, {"type", "text"}, {"toContactId", 42}, {"toUser", 7}};
        QTest::newRow("given id wins") << full << "group-3" << true << "group-3";
        QTest::newRow("toContactId") << full << "" << true << "42";
        // An empty toContactId counts as missing, so the next field is tried.
        QTest::newRow("toUser when toContactId is empty")
            << QJsonObject{{"id", 5}, {"toContactId", ""}, {"toUser", 7}} << "" << true << "7";
        QTest::newRow("toUser when toContactId is missing")
            << QJsonObject{{"id", 5}, {"toUser", "u-7"}} << "" << true << "u-7";
        // A row without any conversation is still kept, with an empty conversation id, because its
        // id identifies the message.
        QTest::newRow("neither") << QJsonObject{{"id", 5}} << "" << true << "";
        QTest::newRow("only a type") << QJsonObject{{"type", "text"}} << "c" << true << "c";
        QTest::newRow("only a msg_id") << QJsonObject{{"msg_id", "m1"}} << "c" << true << "c";
        QTest::newRow("only an id") << QJsonObject{{"id", "3"}} << "c" << true << "c";
        QTest::newRow("none of the three") << QJsonObject{{"content", "hi"}} << "c" << false << "";
        // Zero and empty strings count as absent, so having the three keys is not enough to keep a
        // row.
        QTest::newRow("id 0, empty msg_id and type")
            << QJsonObject{{"id", 0}, {"msg_id", ""}, {"type", ""}, {"content", "x"}} << "c"
            << false << "";
        QTest::newRow("id below 0") << QJsonObject{{"id", -4}} << "c" << false << "";
    }
    void recordRowsToMessages()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, given);
        QFETCH(bool, kept);
        QFETCH(QString, conversation);

        // The marker is a good row placed ahead of the tested one. It must survive in either case,
        // which shows that a bad row is skipped alone and does not empty the whole list.
        const QJsonObject marker{{"content", "before"}, {"msg_id", "m-before"}};
        const QList<Message> messages = parseRecordMessages({marker, row}, given);
        QCOMPARE(messages.size(), kept ? 2 : 1);
        QCOMPARE(messages.first().content, QStringLiteral("before"));
        if (kept) {
            // Compares the complete message with one read directly from the row, so the list
            // parser must not change any other field.
            QCOMPARE(messages.last(), Message::fromServerJson(row, conversation));
            QCOMPARE(messages.last().conversationId, conversation);
        }
    }

    void sortByTimeThenServerId()
    {
        const QList<Message> sorted = sortByTime({
            message("t20-s9", "a", 9, 20),
            message("t10-s5", "b", 5, 10),
            message("t20-s3", "c", 3, 20),
            message("t20-none", "d", 0, 20),
            message("t10-s4", "e", 4, 10),
            message("t20-none-2", "f", 0, 20),
            message("t0", "g", 1, 0),
        });
        // At time 10, server id 4 comes before 5. At time 20, messages without a server id come
        // before 3 and 9, and the two of them keep the order they were given in, so the sort has
        // to be stable.
        QCOMPARE(tagsOf(sorted), (QStringList{"t0", "t10-s4", "t10-s5", "t20-none", "t20-none-2",
                                              "t20-s3", "t20-s9"}));
    }

    void clampPage_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("expected");

        // Ten hits fill a page, with any remainder on a page of its own: 21 hits make three pages,
        // 20 only two.
        QTest::newRow("3 of 21 hits") << 3 << qint64(21) << 3;
        QTest::newRow("3 of 20 hits") << 3 << qint64(20) << 2;
        // The result never drops below 1, so a search with no hits still has a page to show.
        QTest::newRow("no hits") << 3 << qint64(0) << 1;
        QTest::newRow("negative total") << 2 << qint64(-5) << 1;
        QTest::newRow("page 0") << 0 << qint64(35) << 1;
        QTest::newRow("page 0, no hits") << 0 << qint64(0) << 1;
        QTest::newRow("negative page") << -3 << qint64(35) << 1;
        QTest::newRow("one hit") << 1 << qint64(1) << 1;
        QTest::newRow("last page exactly") << 4 << qint64(31) << 4;
        // A page beyond the end becomes the last one: 31 hits make four pages, so 1000 turns into
        // 4.
        QTest::newRow("far beyond") << 1000 << qint64(31) << 4;
        // The total is 2 to the power of 33, whose lower 32 bits are all zero. Cut down to int it
        // would look like no hits and give page 1, so the page count has to be worked out in 64
        // bits.
        QTest::newRow("total beyond int") << 5 << (qint64(1) << 33) << 5;
    }
    void clampPage()
    {
        QFETCH(int, page);
        QFETCH(qint64, total);
        QFETCH(int, expected);
        QCOMPARE(clampRecordPage(page, total), expected);
    }

    void mergeContext_data()
    {
        QTest::addColumn<ContextDirection>("direction");
        QTest::addColumn<QList<Message>>("shown");
        QTest::addColumn<QList<Message>>("fetched");
        QTest::addColumn<QStringList>("expected");

        // Two messages with ids and one without, so each merge also shows what happens to a
        // message that cannot be matched.
        const QList<Message> shown{message("shown-m5", "m5", 5), message("shown-m6", "m6", 6),
                                   message("shown-bare", "", 0)};
        QTest::newRow("around: the fetched list alone")
            << ContextDirection::around << shown
            << QList<Message>{message("f-m1", "m1", 1), message("f-m5", "m5", 5)}
            << QStringList{"f-m1", "f-m5"};
        // Older messages go in front. Where an id occurs twice the earlier place in the joined
        // list wins, so the fetched m5 replaces the shown one.
        QTest::newRow("older: the fetched copy of the first shown wins")
            << ContextDirection::older << shown
            << QList<Message>{message("f-m3", "m3", 3), message("f-m4", "m4", 4),
                              message("f-m5", "m5", 5)}
            << QStringList{"f-m3", "f-m4", "f-m5", "shown-m6", "shown-bare"};
        // Newer messages go at the end, so by the same rule the shown m6 stays and the fetched
        // copy is dropped.
        QTest::newRow("newer: shown copies stay, fetched duplicates go")
            << ContextDirection::newer << shown
            << QList<Message>{message("f-m6", "m6", 6), message("f-m7", "m7", 7)}
            << QStringList{"shown-m5", "shown-m6", "shown-bare", "f-m7"};
        // A missing msg_id is not a value to compare: two messages without one are not duplicates
        // of each other.
        QTest::newRow("messages without a msg_id are all kept")
            << ContextDirection::newer << shown
            << QList<Message>{message("f-bare", "", 0), message("f-bare-2", "", 0)}
            << QStringList{"shown-m5", "shown-m6", "shown-bare", "f-bare", "f-bare-2"};
        // Duplicates are removed within a single list too, and the first copy is the one kept.
        QTest::newRow("duplicates inside the fetched list")
            << ContextDirection::around << QList<Message>{}
            << QList<Message>{message("f-m1", "m1", 1), message("f-m1-again", "m1", 1)}
            << QStringList{"f-m1"};
        // An empty page leaves the shown list as it was, which is what reaching the start of a
        // conversation looks like.
        QTest::newRow("nothing fetched") << ContextDirection::older << shown << QList<Message>{}
                                         << QStringList{"shown-m5", "shown-m6", "shown-bare"};
    }
    void mergeContext()
    {
        QFETCH(ContextDirection, direction);
        QFETCH(QList<Message>, shown);
        QFETCH(QList<Message>, fetched);
        QFETCH(QStringList, expected);
        QCOMPARE(tagsOf(mergeContextMessages(shown, fetched, direction)), expected);
    }
};

QTEST_GUILESS_MAIN(TestSearchRules)
#include "tst_search_rules.moc"
