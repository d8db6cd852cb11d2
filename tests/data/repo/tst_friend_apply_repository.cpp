/*
 * Tests friend applications from the server's row to the answer sent back. The parser and its
 * fallbacks are checked on plain JSON, then FriendApplyRepository is run against canned replies to
 * check the exact request bodies and how failures surface. The last test uses fakes that keep
 * state, and adds a ContactRepository to show that an accepted applicant becomes a stored contact.
 * Applications are compared as one joined line and calls as one outcome text, so a success and a
 * failure can share a data column.
 */
#include "core/net/api_exception.h"
#include "data/model/friend_apply.h"
#include "core/model/user_info.h"
#include "data/repo/contact_repository.h"
#include "data/repo/friend_apply_repository.h"
#include "fake_chat_state.h"
#include "fake_friend_state.h"
#include "fake_session_state.h"
#include "repo_harness.h"

#include <QJsonArray>
#include <QTest>
#include <functional>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::FakeChatState;
using tessaro::test::FakeFriendState;
using tessaro::test::FakeReply;
using tessaro::test::FakeSessionState;
using tessaro::test::refusal;
using tessaro::test::RepoHarness;

namespace {

const QString kIndex = QStringLiteral("/enterprise/friend/index");
const QString kUpdate = QStringLiteral("/enterprise/friend/update");

// Every field of an application and its title, for readable comparisons.
QString described(const FriendApply& a)
{
    // The order is id|friendId|status|remark|userId|name|avatar|title, always eight parts. A row
    // with only the id 3 and the status 0 reads "3|3|0|||||".
    return QStringList{a.id,     a.friendId, QString::number(a.status), a.remark, a.userId, a.name,
                       a.avatar, a.title()}
        .join(u'|');
}

QStringList described(const QList<FriendApply>& applies)
{
    QStringList out;
    for (const FriendApply& a : applies)
        out.append(described(a));
    return out;
}

// What a call ends with: its result, or the kind and message of its failure.
QString outcomeOf(const std::function<QString()>& call)
{
    // ApiException alone is turned into text; another exception would pass through and fail the
    // test.
    try {
        return call();
    } catch (const ApiException& e) {
        return e.kindName() + u':' + e.message();
    }
}

} // namespace

// Both types are used as data columns, and QtTest can store them only as registered metatypes.
Q_DECLARE_METATYPE(tessaro::test::FakeReply)
Q_DECLARE_METATYPE(tessaro::ApplyTab)

class TestFriendApplyRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<RepoHarness> h_;
    // Declared after h_ and so destroyed before it, because it is given the harness's friend API.
    std::unique_ptr<FriendApplyRepository> repo_;

private slots:
    void init()
    {
        h_ = std::make_unique<RepoHarness>();
        QVERIFY(h_->start());
        repo_ = std::make_unique<FriendApplyRepository>(*h_->friends);
    }

    void cleanup()
    {
        repo_.reset();
        h_.reset();
    }

    void readsOneRow_data()
    {
        // The row is the raw server map; expected is the line that described gives for it.
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QString>("expected");

        // Shared by several rows. The numeric user_id 8 has to come out as the text "8".
        const QJsonObject bob{{"user_id", 8}, {"realname", "Bob"}, {"avatar", "/a/8.png"}};
        // The winner fills both fields: with friend_id 17 and id 3, id and friendId are both 17
        // and the 3 is lost.
        QTest::addRow("friend_id wins over id")
            << QJsonObject{{"friend_id", 17}, {"id", 3}, {"status", 2}, {"create_user_info", bob}}
            << "17|17|2||8|Bob|/a/8.png|Bob";
        QTest::addRow("only id") << QJsonObject{{"id", 3},
                                                {"status", 1},
                                                {"remark", "hi"},
                                                {"create_user_info", bob}}
                                 << "3|3|1|hi|8|Bob|/a/8.png|Bob";
        // An empty text counts as absent here, not as a value. The status "0" is a text and still
        // gives 0.
        QTest::addRow("an empty friend_id falls back to id")
            << QJsonObject{{"friend_id", ""}, {"id", "3"}, {"status", "0"}} << "3|3|0|||||";
        // Without a status the value is -1, which keeps the row apart from 0, the status of a
        // declined application.
        QTest::addRow("no status") << QJsonObject{{"friend_id", 5}, {"create_user_info", bob}}
                                   << "5|5|-1||8|Bob|/a/8.png|Bob";
        // An unreadable status ends as -1 too, so it is counted neither as pending nor as
        // answered.
        QTest::addRow("a status that is no number")
            << QJsonObject{{"friend_id", 5}, {"status", "pending"}} << "5|5|-1|||||";
        // Null is skipped like a missing field. The order tried is realname, displayName, name, so
        // Dee wins over dee01.
        QTest::addRow("a null realname gives the displayName")
            << QJsonObject{{"friend_id", 6},
                           {"create_user_info", QJsonObject{{"user_id", "u6"},
                                                            {"realname", QJsonValue::Null},
                                                            {"displayName", "Dee"},
                                                            {"name", "dee01"}}}}
            << "6|6|-1||u6|Dee||Dee";
        QTest::addRow("name is the last resort")
            << QJsonObject{{"friend_id", 6},
                           {"create_user_info", QJsonObject{{"user_id", "u6"},
                                                            {"displayName", QJsonValue::Null},
                                                            {"name", "dee01"}}}}
            << "6|6|-1||u6|dee01||dee01";
        // The name itself stays empty; only the title falls back to the user id. Code that shows
        // an application can use the title without checking for a missing name.
        QTest::addRow("no name at all: the title is the user id")
            << QJsonObject{{"friend_id", 6}, {"create_user_info", QJsonObject{{"user_id", "u6"}}}}
            << "6|6|-1||u6|||u6";
        QTest::addRow("a null applicant block gives way to user_id_info")
            << QJsonObject{{"friend_id", 7},
                           {"create_user_info", QJsonValue::Null},
                           {"user_id_info", QJsonObject{{"user_id", 9}, {"name", "Ivy"}}}}
            << "7|7|-1||9|Ivy||Ivy";
        QTest::addRow("a missing applicant block gives way to user_id_info")
            << QJsonObject{{"friend_id", 7},
                           {"user_id_info", QJsonObject{{"user_id", 9}, {"name", "Ivy"}}}}
            << "7|7|-1||9|Ivy||Ivy";
        // The fallback depends on the first block being null or missing, not on its being usable.
        // The text "Bob" is present, so user_id_info is not consulted and all applicant fields
        // stay empty.
        QTest::addRow("an applicant block that is no map names nobody")
            << QJsonObject{{"friend_id", 7},
                           {"create_user_info", "Bob"},
                           {"user_id_info", QJsonObject{{"user_id", 9}, {"name", "Ivy"}}}}
            << "7|7|-1|||||";
    }

    void readsOneRow()
    {
        QFETCH(QJsonObject, row);
        QFETCH(QString, expected);
        QCOMPARE(described(FriendApply::fromServerJson(row)), expected);
    }

    void rowsWithoutAnyIdAreDroppedAndPendingOnesCounted()
    {
        // The second row has no id at all, and the third has an empty friend_id and a null id, so
        // both are dropped. Of the four left, ids 1 and 2 have status 2, one of them as text,
        // which gives two pending; status 1 and the row without a status do not count.
        const QList<QJsonObject> rows{
            QJsonObject{{"friend_id", 1}, {"status", 2}},
            QJsonObject{{"status", 2}},
            QJsonObject{{"friend_id", ""}, {"id", QJsonValue::Null}, {"status", 2}},
            QJsonObject{{"id", "2"}, {"status", "2"}},
            QJsonObject{{"friend_id", 3}, {"status", 1}},
            QJsonObject{{"friend_id", 4}},
        };
        const QList<FriendApply> applies = parseApplyRows(rows);
        QStringList ids;
        for (const FriendApply& a : applies)
            ids.append(a.id);
        // The list keeps the order of the server after the drops.
        QCOMPARE(ids, (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(countPendingApplies(applies), 2);
        QCOMPARE(countPendingApplies({}), 0);
    }

    void pageAsksForTheTab_data()
    {
        QTest::addColumn<ApplyTab>("tab");
        QTest::addColumn<int>("isMine");
        // The tab travels as the number is_mine: 0 for applications the user received, 1 for those
        // the user sent.
        QTest::addRow("received") << ApplyTab::received << 0;
        QTest::addRow("sent") << ApplyTab::sent << 1;
    }

    void pageAsksForTheTab()
    {
        QFETCH(ApplyTab, tab);
        QFETCH(int, isMine);

        // Three rows with a total of 23, so that the total cannot be mistaken for the number of
        // rows.
        h_->server.setReply(kIndex, FakeReply::ok(
                                        QJsonArray{
                                            QJsonObject{{"friend_id", 31}, {"status", 2}},
                                            QJsonObject{{"remark", "no id"}},
                                            QJsonObject{{"id", 30}, {"status", 1}},
                                        },
                                        23));
        const ApplyPageResult result = awaitTask(repo_->page(3, tab));

        // Compares the whole list of bodies: exactly one request, with the fixed page size of 10
        // and no further fields.
        QCOMPARE(h_->bodiesTo(kIndex),
                 (QList<QJsonObject>{{{"page", 3}, {"limit", 10}, {"is_mine", isMine}}}));
        // The total is passed on as the server gave it, although one of the three rows is dropped.
        QCOMPARE(result.total, qint64(23));
        QCOMPARE(result.page, 3);
        QCOMPARE(described(result.rows), (QStringList{"31|31|2|||||", "30|30|1|||||"}));
    }

    void pageFailureReachesTheCaller()
    {
        // A refusal must come out as an exception with the server's message, not as an empty page.
        h_->server.setReply(kIndex, refusal(QStringLiteral("列表暂不可用")));
        QCOMPARE(outcomeOf([&] {
                     awaitTask(repo_->page(1, ApplyTab::received));
                     return QString();
                 }),
                 QStringLiteral("BusinessException:列表暂不可用"));
    }

    void respondSendsTheAnswer_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("friendId");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("outcome");

        // An id that reads as a number goes out as the number 15, not as the text "15". Accepting
        // is status 1.
        QTest::addRow("accept a numeric id")
            << true << "15" << FakeReply::envelope(0, QStringLiteral("已同意"))
            << QJsonObject{{"friend_id", 15}, {"status", 1}} << "已同意";
        // An id that is no number is sent unchanged as text. Refusing is status 0.
        QTest::addRow("refuse a text id")
            << false << "f-15" << FakeReply::envelope(0, QStringLiteral("已拒绝"))
            << QJsonObject{{"friend_id", "f-15"}, {"status", 0}} << "已拒绝";
        // A success without a message gives an empty text, which is still a success.
        QTest::addRow("no message") << true << "15" << FakeReply::ok()
                                    << QJsonObject{{"friend_id", 15}, {"status", 1}} << "";
        QTest::addRow("refused") << true << "15" << refusal(QStringLiteral("申请已过期"))
                                 << QJsonObject{{"friend_id", 15}, {"status", 1}}
                                 << "BusinessException:申请已过期";
    }

    void respondSendsTheAnswer()
    {
        QFETCH(bool, accept);
        QFETCH(QString, friendId);
        QFETCH(FakeReply, reply);
        QFETCH(QJsonObject, body);
        QFETCH(QString, outcome);

        h_->server.setReply(kUpdate, reply);
        QCOMPARE(outcomeOf([&] { return awaitTask(repo_->respond(accept, friendId)); }), outcome);
        // One body and no more, even in the refused case: the repository does not try again.
        QCOMPARE(h_->bodiesTo(kUpdate), QList<QJsonObject>{body});
    }

    void respondWithoutAnIdSendsNothing()
    {
        // The server would accept, so the error below can only come from the client's own check.
        h_->server.setReply(kUpdate, FakeReply::envelope(0, QStringLiteral("已同意")));
        QCOMPARE(outcomeOf([&] { return awaitTask(repo_->respond(true, QString())); }),
                 QStringLiteral("UnknownApiException:这条申请缺少 friend_id，无法处理"));
        // No request to any path, which shows that the check runs before anything is sent.
        QVERIFY(h_->server.requests().isEmpty());
    }

    // Against the server's own state: the tabs list the right side of each
    // application, a refusal changes nothing, and an accepted applicant is
    // a friend in the next contact synchronisation.
    void answersAgainstTheServer()
    {
        // The order matters: the chat state is built on the sessions, and the application state on
        // both.
        FakeSessionState sessions(h_->server);
        FakeChatState chats(h_->server, sessions, h_->clock);
        FakeFriendState applies(h_->server, sessions, chats);
        const QString alice = sessions.addUser("alice", "pw", "Alice");
        const QString bob = sessions.addUser("bob", "pw", "Bob");
        const QString carol = sessions.addUser("carol", "pw", "Carol");
        // Added without a display name, which the check of the sent tab relies on.
        const QString dave = sessions.addUser("dave", "pw");
        const qint64 fromBob = applies.apply(bob, alice, "hi, Bob here");
        const qint64 fromCarol = applies.apply(carol, alice);
        const qint64 toDave = applies.apply(alice, dave, "it's Alice");
        // An application between two other people; it must appear in none of alice's lists or
        // counts.
        const qint64 carolToDave = applies.apply(carol, dave);
        // The ids are used as conditions, so a 0 here would stop the test before it compares
        // anything.
        QVERIFY(fromBob && fromCarol && toDave && carolToDave);

        UserInfo me;
        me.id = alice;
        h_->session.applyLogin(me, sessions.issueToken(alice));
        // Shares the database, the APIs and the clock with the harness, so it sees the same
        // session and server as repo_.
        ContactRepository contacts(h_->db, *h_->chat, *h_->friends, h_->clock);

        const auto row = [](qint64 id, int status, const QString& remark, const QString& user,
                            const QString& name) {
            const QString key = QString::number(id);
            // Builds the line that described gives for a server row: the id twice, an empty
            // avatar, and the name again as the title.
            return QStringList{key, key, QString::number(status), remark, user, name, "", name}
                .join(u'|');
        };
        const ApplyPageResult received = awaitTask(repo_->page(1, ApplyTab::received));
        // Newest first: carol applied after bob and stands before him.
        QCOMPARE(described(received.rows),
                 (QStringList{row(fromCarol, 2, "", carol, "Carol"),
                              row(fromBob, 2, "hi, Bob here", bob, "Bob")}));
        QCOMPARE(received.total, qint64(2));
        // The receiver has no realname: the name falls through to the account.
        QCOMPARE(described(awaitTask(repo_->page(1, ApplyTab::sent)).rows),
                 QStringList{row(toDave, 2, "it's Alice", dave, "dave")});
        // Counts only what alice received. Her own open application to dave and the one from carol
        // to dave do not add to it.
        QCOMPARE(awaitTask(contacts.pendingApplyCount()), 2);

        const auto friendIds = [&] {
            awaitTask(contacts.syncFromServer());
            // latest() is null until the store has answered for the first time, so the loop below
            // has to wait before it is dereferenced. On a timeout the placeholder makes the
            // comparison fail with a readable text.
            const ContactDao::Watch watch = contacts.watchFriends();
            if (!QTest::qWaitFor([&] { return watch.latest() != nullptr; }, 5000))
                return QStringList{QStringLiteral("(the store never answered)")};
            QStringList ids;
            for (const Contact& c : *watch.latest())
                ids.append(c.id);
            // Sorted so that the comparison does not depend on the order in which the store
            // returns contacts.
            ids.sort();
            return ids;
        };
        const auto answer = [&](bool accept, qint64 id) {
            return outcomeOf(
                [&] { return awaitTask(repo_->respond(accept, QString::number(id))); });
        };

        QCOMPARE(answer(true, 999), QStringLiteral("BusinessException:Friend request not found"));
        QCOMPARE(answer(true, carolToDave), QStringLiteral("BusinessException:You cannot handle this request"));
        // Alice sent this one herself; only the receiver may answer, so she is refused just as for
        // the application between carol and dave.
        QCOMPARE(answer(true, toDave), QStringLiteral("BusinessException:You cannot handle this request"));
        QCOMPARE(applies.application(carolToDave)->status, FakeFriendState::pendingStatus);
        QCOMPARE(applies.application(toDave)->status, FakeFriendState::pendingStatus);
        // The refused calls have left no friend behind, and the pending count below is still 2.
        QCOMPARE(friendIds(), QStringList());
        QCOMPARE(awaitTask(contacts.pendingApplyCount()), 2);

        QCOMPARE(answer(true, fromBob), QStringLiteral("Friend added"));
        QCOMPARE(answer(false, fromCarol), QStringLiteral("Declined"));
        // An application can be answered once. The late refusal fails, and the next check shows
        // that bob remains a friend.
        QCOMPARE(answer(false, fromBob), QStringLiteral("BusinessException:This request has already been handled"));
        QCOMPARE(friendIds(), QStringList{bob});
        QCOMPARE(awaitTask(contacts.pendingApplyCount()), 0);
        // Answered applications stay in the list in the same order; only the status changes, to 0
        // for the declined one and 1 for the accepted one.
        QCOMPARE(described(awaitTask(repo_->page(1, ApplyTab::received)).rows),
                 (QStringList{row(fromCarol, 0, "", carol, "Carol"),
                              row(fromBob, 1, "hi, Bob here", bob, "Bob")}));
    }
};

QTEST_GUILESS_MAIN(TestFriendApplyRepository)
#include "tst_friend_apply_repository.moc"
