/*
 * Runs ContactRepository against a fake messaging server and a real database in a temporary
 * folder. A test seeds rows through dao(), sets the server's replies, awaits a repository call and
 * then compares the stored rows, the request bodies and the log lines. This covers both
 * directions: what a server answer does to the store, and which requests a local call sends or
 * leaves out. The last tests go one step further, to the pending-request count and the list models
 * that sit on top of the repository.
 */
#include "core/net/api_exception.h"
#include "data/db/contact_dao.h"
#include "data/db/conversation_dao.h"
#include "data/repo/contact_list_model.h"
#include "data/repo/contact_repository.h"
#include "data/repo/pending_apply_count.h"
#include "log_capture.h"
#include "repo_harness.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::FakeReply;
using tessaro::test::LogCapture;
using tessaro::test::refusal;
using tessaro::test::RepoHarness;

namespace {

const QString kIm = QStringLiteral("/enterprise/im/");
const QString kFriend = QStringLiteral("/enterprise/friend/");
const QString kFriendList = kIm + QStringLiteral("getFriendList");
const QString kGroupList = kIm + QStringLiteral("getGroupList");
// Used for refusals throughout, so the expected log lines can be built by appending it to their
// fixed beginnings.
const QString kRefusal = QStringLiteral("对方不在线");

// The kind goes straight into isGroup: 0 is a friend, 1 a group and 2 a system account. Without a
// name the contact is called "name of " and its id, so a row is never nameless by accident.
Contact contact(const QString& id, qint64 kind, const QString& name = {})
{
    Contact c;
    c.id = id;
    c.isGroup = kind;
    c.displayName = name.isEmpty() ? QStringLiteral("name of ") + id : name;
    c.namePy = id;
    return c;
}

using FriendCall = std::function<QCoro::Task<QString>(ContactRepository&)>;

} // namespace

// Both types travel through QTest's data columns, which store them in a QVariant. The macro
// specialises a template and has to stand outside the namespaces.
Q_DECLARE_METATYPE(tessaro::test::FakeReply)
Q_DECLARE_METATYPE(FriendCall)

class TestContactRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<RepoHarness> h_;
    // Works on the harness's database, endpoints and clock, so it must go before the harness does.
    std::unique_ptr<ContactRepository> repo_;

    // Reaches the same database behind the repository's back, to put rows in place without a
    // server answer. A new object each time is enough, as the rows live in the database.
    ContactDao dao() { return ContactDao(h_->db, h_->clock); }

    // "id:kind" of every stored contact, in the store's order.
    QStringList storedContacts()
    {
        QStringList out;
        for (const QJsonObject& row : test::storedRows(h_->db, AppDatabase::dbContacts().name()))
            out.append(row.value("id").toString() + u':' +
                       QString::number(row.value("is_group").toInteger()));
        // Sorted as text, so expected lists are written in that order, for example f1:0,
        // group-1:1, s1:2.
        out.sort();
        return out;
    }

    // The marker tells a deleted contact apart from one that is stored with an empty name.
    QString storedName(const QString& id)
    {
        for (const QJsonObject& row : test::storedRows(h_->db, AppDatabase::dbContacts().name()))
            if (row.value("id").toString() == id)
                return row.value("display_name").toString();
        return QStringLiteral("(none)");
    }

    // Reads the conversation table, which holds its own copy of the name; a rename has to reach
    // both tables, and a deleted friend's conversation stays.
    QString conversationName(const QString& id)
    {
        const auto c = awaitTask(ConversationDao(h_->db, h_->clock).findConversation(id));
        return c ? c->displayName : QStringLiteral("(none)");
    }

private slots:
    void init()
    {
        h_ = std::make_unique<RepoHarness>();
        // The endpoints dereferenced in the next statement are created by start(). If it fails,
        // QVERIFY leaves init() here and they are not touched.
        QVERIFY(h_->start());
        repo_ = std::make_unique<ContactRepository>(h_->db, *h_->chat, *h_->friends, h_->clock);
    }

    // The repository goes first because it was built on objects the harness owns.
    void cleanup()
    {
        repo_.reset();
        h_.reset();
    }

    // Friends (with the system accounts) and groups are two halves: a
    // refusal of one keeps that half's stored rows and lets the other go on.
    void syncHalvesFailIndependently_data()
    {
        // The names tell where a row came from: those with "old" were seeded, f1, s1 and group-1
        // come from the server. When friends are refused, f-old and s-old both stay, since system
        // accounts belong to that half, while group-old still gives way to group-1.
        QTest::addColumn<bool>("friendsRefused");
        QTest::addColumn<bool>("groupsRefused");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("lines");

        const QString friendLine = QStringLiteral("[通讯录] 好友列表同步失败：") + kRefusal;
        const QString groupLine = QStringLiteral("[通讯录] 群聊列表同步失败：") + kRefusal;
        QTest::addRow("both answer")
            << false << false << QStringList{"f1:0", "group-1:1", "s1:2"} << QStringList();
        QTest::addRow("friends refused")
            << true << false << QStringList{"f-old:0", "group-1:1", "s-old:2"}
            << QStringList{friendLine};
        QTest::addRow("groups refused")
            << false << true << QStringList{"f1:0", "group-old:1", "s1:2"}
            << QStringList{groupLine};
        QTest::addRow("both refused")
            << true << true << QStringList{"f-old:0", "group-old:1", "s-old:2"}
            << QStringList{friendLine, groupLine};
    }

    void syncHalvesFailIndependently()
    {
        QFETCH(bool, friendsRefused);
        QFETCH(bool, groupsRefused);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, lines);

        // One old row of each kind, so that each half has something to replace or to keep.
        for (const Contact& c : {contact("f-old", 0), contact("s-old", 2), contact("group-old", 1)})
            awaitTask(dao().upsertContact(c));
        // f1 carries its id as user_id and s1 as id, and both forms are read. The row without an
        // id is dropped, and so is group-stray: a group in the friends answer is not stored,
        // because groups come from their own list.
        const QJsonArray friends{
            QJsonObject{{"user_id", "f1"}, {"realname", "Fay"}, {"is_group", 0}},
            QJsonObject{{"id", "s1"}, {"name", "Notices"}, {"is_group", 2}},
            QJsonObject{{"realname", "no id at all"}},
            QJsonObject{{"id", "group-stray"}, {"is_group", 1}},
        };
        const QJsonArray groups{
            QJsonObject{{"group_id", "group-1"}, {"name", "Hikers"}, {"is_group", 1}}};
        h_->server.setReply(kFriendList,
                            friendsRefused ? refusal(kRefusal) : FakeReply::ok(friends));
        h_->server.setReply(kGroupList, groupsRefused ? refusal(kRefusal) : FakeReply::ok(groups));

        LogCapture logs;
        awaitTask(repo_->syncFromServer());

        QCOMPARE(storedContacts(), expected);
        // Looks for the failure lines alone, in the order friends, then groups.
        QCOMPARE(logs.linesContaining(QStringLiteral("同步失败")), lines);
        // The group list was asked for exactly once, also in the rows where the friends were
        // refused.
        QCOMPARE(h_->server.requestsTo(kGroupList).size(), 1);
    }

    // A list whose rows carry no id keeps the stored rows: the rows are
    // dropped and the store logs that nothing was left to write.
    void rowsWithoutAnIdAreDropped()
    {
        awaitTask(dao().upsertContact(contact("f-old", 0)));
        // Covers both ways of having no id: the fields are absent, or they are present and empty.
        h_->server.setReply(kFriendList, FakeReply::ok(QJsonArray{
                                             QJsonObject{{"realname", "Nobody"}},
                                             QJsonObject{{"id", ""}, {"user_id", ""}},
                                         }));
        h_->server.setReply(kGroupList, FakeReply::ok(QJsonArray{}));
        LogCapture logs;
        awaitTask(repo_->syncFromServer());

        QCOMPARE(storedContacts(), QStringList{"f-old:0"});
        // Two lines, one for each half: the friends list is empty once its rows are dropped, and
        // the group list was empty from the start. Treating either as a true empty list would have
        // deleted f-old.
        QCOMPARE(logs.linesContaining(QStringLiteral("[通讯录] 服务端返回空列表")).size(), 2);
    }

    // Walks one group through the calls that change the store alone; each step builds on the row
    // left by the one before.
    void localWrites()
    {
        LogCapture logs;
        // The group's id is taken from group_id. The second call has no id in any form, so it must
        // neither store nor log anything, which leaves exactly one log line.
        awaitTask(repo_->upsertFromServer(
            QJsonObject{{"group_id", "group-9"}, {"name", "Choir"}, {"is_group", 1}}));
        awaitTask(repo_->upsertFromServer(QJsonObject{{"name", "no id"}}));
        QCOMPARE(logs.linesContaining(QStringLiteral("[通讯录]")),
                 QStringList{QStringLiteral("[通讯录] 新增联系人：group-9（is_group=1）")});
        QCOMPARE(storedContacts(), QStringList{"group-9:1"});

        awaitTask(repo_->rename(QStringLiteral("group-9"), QStringLiteral("Big choir")));
        QCOMPARE(storedName(QStringLiteral("group-9")), QStringLiteral("Big choir"));
        awaitTask(repo_->setOnline(QStringLiteral("group-9"), 1));
        // Only one row is stored at this point, so the first row is the group.
        QCOMPARE(test::storedRows(h_->db, AppDatabase::dbContacts().name())
                     .first()
                     .value("is_online")
                     .toInt(),
                 1);
        // A second contact, so that remove() can be seen to delete the named row and leave the
        // other.
        awaitTask(dao().upsertContact(contact("f1", 0)));
        awaitTask(repo_->remove(QStringLiteral("group-9")));
        QCOMPARE(storedContacts(), QStringList{"f1:0"});
        awaitTask(repo_->clear());
        QVERIFY(storedContacts().isEmpty());
        // Checked last, so it covers the whole test: not one of these calls contacted the server.
        QVERIFY(h_->server.requests().isEmpty());
    }

    // The server goes first; only its agreement changes the store.
    void friendOperations_data()
    {
        // Each data row brings its own call as a function object, so methods with different
        // parameters share one test body.
        QTest::addColumn<FriendCall>("call");
        QTest::addColumn<QString>("path");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("contactsAfter");
        QTest::addColumn<QString>("contactName");
        QTest::addColumn<QString>("conversationName");

        // An envelope with code 0 counts as agreement, and its message is what the repository
        // hands back as the result.
        const FakeReply agreed = FakeReply::envelope(0, QStringLiteral("操作成功"));
        const QStringList both{"123:0", "abc:0"};
        // An id made of digits is sent as a number, "123" as 123, and the block flag as 1. The
        // contact goes, but the conversation keeps its name, so the chat history does not lose its
        // title.
        QTest::addRow("delete and block a numeric id")
            << FriendCall([](ContactRepository& r) { return r.deleteFriend("123", true); }) << "del"
            << agreed << QJsonObject{{"id", 123}, {"is_black", 1}} << "操作成功"
            << QStringList{"abc:0"} << "(none)"
            << "Old name";
        QTest::addRow("delete a text id")
            << FriendCall([](ContactRepository& r) { return r.deleteFriend("abc", false); })
            << "del" << agreed << QJsonObject{{"id", "abc"}, {"is_black", 0}} << "操作成功"
            << QStringList{"123:0"} << "Old name"
            << "Old name";
        // The request goes out in full, yet both contacts stay and the result is the kind of the
        // exception.
        QTest::addRow("delete, refused")
            << FriendCall([](ContactRepository& r) { return r.deleteFriend("123", false); })
            << "del" << refusal(kRefusal) << QJsonObject{{"id", 123}, {"is_black", 0}}
            << "BusinessException" << both << "Old name"
            << "Old name";
        QTest::addRow("nickname") << FriendCall([](ContactRepository& r) {
            // Two ids take part: "55" is sent to the server as friend_id, while "123" names the
            // local contact and conversation that get the new name.
            return r.setFriendNickname("Real Name", "55", "Buddy", "123");
        }) << "setNickname" << agreed
                                  << QJsonObject{{"friend_id", 55}, {"nickname", "Buddy"}}
                                  << "操作成功" << both << "Buddy"
                                  << "Buddy";
        // The server is sent the empty nickname, which clears it there, while the local rows take
        // the real name so that they do not end up blank. "f-55" is not a number and is sent as
        // text.
        QTest::addRow("an empty nickname falls back to the name")
            << FriendCall([](ContactRepository& r) {
                   return r.setFriendNickname("Real Name", "f-55", "", "123");
               })
            << "setNickname" << agreed << QJsonObject{{"friend_id", "f-55"}, {"nickname", ""}}
            << "操作成功" << both << "Real Name"
            << "Real Name";
        QTest::addRow("nickname, refused") << FriendCall([](ContactRepository& r) {
            return r.setFriendNickname("Real Name", "55", "Buddy", "123");
        }) << "setNickname" << refusal(kRefusal)
                                           << QJsonObject{{"friend_id", 55}, {"nickname", "Buddy"}}
                                           << "BusinessException" << both << "Old name"
                                           << "Old name";
        // Here the id stays text although it is all digits: user_id is "777", unlike friend_id
        // above. Nothing is stored, as the other side has yet to answer.
        QTest::addRow("add a friend changes nothing here")
            << FriendCall([](ContactRepository& r) { return r.addFriend("hi, it's me", "777"); })
            << "add" << FakeReply::envelope(0, QStringLiteral("申请已发送"))
            << QJsonObject{{"user_id", "777"}, {"remark", "hi, it's me"}} << "申请已发送" << both
            << "Old name"
            << "Old name";
    }

    void friendOperations()
    {
        QFETCH(FriendCall, call);
        QFETCH(QString, path);
        QFETCH(FakeReply, reply);
        QFETCH(QJsonObject, body);
        QFETCH(QString, result);
        QFETCH(QStringList, contactsAfter);
        QFETCH(QString, contactName);
        QFETCH(QString, conversationName);

        // Two contacts and a conversation for one of them, so a change can be seen to hit the
        // right row in both tables.
        awaitTask(dao().upsertContact(contact("123", 0, "Old name")));
        awaitTask(dao().upsertContact(contact("abc", 0, "Old name")));
        Conversation chat;
        chat.id = QStringLiteral("123");
        chat.displayName = QStringLiteral("Old name");
        awaitTask(ConversationDao(h_->db, h_->clock).upsertConversation(chat));
        h_->server.setReply(kFriend + path, reply);

        // Holds either the server's message or the exception's kind, so one expected column serves
        // agreed and refused calls alike. An exception of another type is not caught and fails the
        // test.
        QString outcome;
        try {
            outcome = awaitTask(call(*repo_));
        } catch (const ApiException& e) {
            outcome = e.kindName();
        }

        QCOMPARE(outcome, result);
        // Compares the whole list of bodies, so a repeated request would fail as well as a wrong
        // one.
        QCOMPARE(h_->bodiesTo(kFriend + path), QList<QJsonObject>{body});
        QCOMPARE(storedContacts(), contactsAfter);
        QCOMPARE(storedName(QStringLiteral("123")), contactName);
        // The local variable of the same name hides the helper, so it has to be called through
        // this.
        QCOMPARE(this->conversationName(QStringLiteral("123")), conversationName);
    }

    // The group id is trimmed and sent only if it then begins with "group-": " group-8 " goes out
    // as "group-8", while "8" and a blank string leave the field out of the body altogether.
    void userDetailNamesTheGroupOnlyWithItsPrefix_data()
    {
        QTest::addColumn<QString>("groupId");
        QTest::addColumn<QJsonObject>("body");

        QTest::addRow("none") << QString() << QJsonObject{{"user_id", "u5"}};
        QTest::addRow("a group") << "group-8"
                                 << QJsonObject{{"user_id", "u5"}, {"group_id", "group-8"}};
        QTest::addRow("a group between blanks")
            << " group-8 " << QJsonObject{{"user_id", "u5"}, {"group_id", "group-8"}};
        QTest::addRow("no prefix") << "8" << QJsonObject{{"user_id", "u5"}};
        QTest::addRow("a blank") << "  " << QJsonObject{{"user_id", "u5"}};
    }

    void userDetailNamesTheGroupOnlyWithItsPrefix()
    {
        QFETCH(QString, groupId);
        QFETCH(QJsonObject, body);

        const QString path = kIm + QStringLiteral("getUserInfo");
        h_->server.setReply(path, FakeReply::ok(QJsonObject{
                                      {"user_id", "u5"},
                                      {"realname", "Uma"},
                                      {"friend", QJsonObject{{"nickname", "U"}}},
                                  }));
        // The reply is the same for each data row; what varies is the request that the group id
        // leads to.
        const UserDetail detail = awaitTask(repo_->userDetail(QStringLiteral("u5"), groupId));

        QCOMPARE(h_->bodiesTo(path), QList<QJsonObject>{body});
        QCOMPARE(detail.id, QStringLiteral("u5"));
        QCOMPARE(detail.name, QStringLiteral("Uma"));
        // The answer has no plain flag for friendship here, so it is derived from the friend
        // object.
        QVERIFY(detail.isFriend());
    }

    // The exception passes through to the caller, unlike in pendingApplyCount(), which turns a
    // refusal into 0 and a log line.
    void userDetailFailureReachesTheCaller()
    {
        h_->server.setReply(kIm + QStringLiteral("getUserInfo"), refusal(kRefusal));
        QVERIFY_THROWS_EXCEPTION(ApiException, awaitTask(repo_->userDetail(QStringLiteral("u5"))));
    }

    void pendingApplyCountCountsStatusTwo()
    {
        const QString path = kFriend + QStringLiteral("index");
        // Two of the six rows count: the first, and the second, whose id and status are text. The
        // next three have status 1, 0 or none, and the last has status 2 but no id, so it is
        // dropped.
        const QJsonArray rows{
            QJsonObject{{"friend_id", 1}, {"status", 2}},
            QJsonObject{{"id", "2"}, {"status", "2"}},
            QJsonObject{{"friend_id", 3}, {"status", 1}},
            QJsonObject{{"friend_id", 4}, {"status", 0}},
            QJsonObject{{"friend_id", 5}},
            QJsonObject{{"status", 2}},
        };
        // The reply also states a total of 6; the expected 2 shows that the rows are counted and
        // the total is not used.
        h_->server.setReply(path, FakeReply::ok(rows, 6));
        QCOMPARE(awaitTask(repo_->pendingApplyCount()), 2);
        // A single request for the first page of 50 rows; the exact comparison shows that no
        // further page is fetched.
        const QJsonObject request{{"page", 1}, {"limit", 50}, {"is_mine", 0}};
        QCOMPARE(h_->bodiesTo(path), QList<QJsonObject>{request});

        h_->server.setReply(path, refusal(kRefusal));
        LogCapture logs;
        // A refusal gives 0 rather than an exception, and the reason is left in the log.
        QCOMPARE(awaitTask(repo_->pendingApplyCount()), 0);
        QCOMPARE(logs.linesContaining(QStringLiteral("[通讯录]")),
                 QStringList{QStringLiteral("[通讯录] 好友申请数取不到：") + kRefusal});
    }

    // A late answer of an earlier request never replaces the latest one.
    void pendingApplyCountKeepsTheLatestAnswer()
    {
        const QString path = kFriend + QStringLiteral("index");
        // Builds an answer with n rows that all count, so the number seen later tells which answer
        // it came from.
        const auto pending = [](int n) {
            QJsonArray rows;
            for (int i = 0; i < n; ++i)
                rows.append(QJsonObject{{"friend_id", i + 1}, {"status", 2}});
            return FakeReply::ok(rows, n);
        };
        // Replies are handed out in order: the first request waits with 5, the second gets 1 at
        // once, and the 0 is kept for the direct call at the end.
        h_->server.setReplies(path, {pending(5).heldUntilReleased(), pending(1), pending(0)});
        PendingApplyCount count(*repo_);
        QSignalSpy changed(&count, &PendingApplyCount::countChanged);

        count.refresh();
        // Makes sure the first request has reached the server and taken the held reply; otherwise
        // the second refresh could take it and the test would prove nothing.
        QVERIFY(h_->server.waitForRequests(1));
        count.refresh();
        QVERIFY(QTest::qWaitFor([&] { return count.count() == 1; }, 5000));
        // Lets the outdated answer of 5 go while the count already shows 1.
        QCOMPARE(h_->server.releaseHeld(), 1);
        // A round trip after the release: the held answer has arrived by then.
        QCOMPARE(awaitTask(repo_->pendingApplyCount()), 0);
        QCOMPARE(count.count(), 1);
        // One change only: had the late 5 been accepted, even for a moment, there would be a
        // second signal.
        QCOMPARE(changed.size(), 1);
    }

    void listModelsFollowTheStore()
    {
        ContactListModel friends;
        ContactListModel groups;
        ContactListModel systems;
        QAbstractItemModelTester friendsTester(
            &friends, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester groupsTester(
            &groups, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester systemsTester(
            &systems, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The models start following while the store is still empty, so each row they show later
        // must have arrived through the watches.
        friends.follow(repo_->watchFriends());
        groups.follow(repo_->watchGroups());
        systems.follow(repo_->watchSystems());

        // b is stored before a, but a is expected first below: the order comes from the watch, not
        // from the order of writing.
        for (const Contact& c :
             {contact("b", 0), contact("a", 0), contact("group-1", 1), contact("sys", 2)})
            awaitTask(dao().upsertContact(c));
        // Store changes reach the models through the event loop, so the test waits until all three
        // have caught up, at most five seconds, before it looks at rows.
        QVERIFY(QTest::qWaitFor(
            [&] { return friends.count() == 2 && groups.count() == 1 && systems.count() == 1; },
            5000));
        QCOMPARE(friends.index(0).data(ContactListModel::IdRole).toString(), QStringLiteral("a"));
        QCOMPARE(friends.index(1).data(ContactListModel::IdRole).toString(), QStringLiteral("b"));
        QCOMPARE(groups.index(0).data(ContactListModel::IsGroupRole).toLongLong(), 1);

        awaitTask(repo_->clear());
        // A sum of 0 means each of the three is empty, as a count cannot be negative.
        QVERIFY(QTest::qWaitFor(
            [&] { return friends.count() + groups.count() + systems.count() == 0; }, 5000));
    }
};

// A QCoreApplication is enough, since server replies and watches need an event loop but no
// display.
QTEST_GUILESS_MAIN(TestContactRepository)
#include "tst_contact_repository.moc"
