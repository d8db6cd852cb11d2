/*
 * Tests how two server lists, friends and groups, become the candidates a message can be forwarded
 * to. The first tests hand JSON straight to the parser, the search and the label; the next ones go
 * through ContactRepository to a fake server; the last three read the result through
 * forwardTargetsProvider in a WindowContainer. Every test function and data row starts with a new
 * harness and repository from init. Tests that fetch prepare the server first, because its replies
 * decide the outcome. The provider is keyed by the id to leave out, so one container can hold
 * several answers side by side.
 */
#include "core/net/api_exception.h"
#include "core/platform/window_container.h"
#include "core/util/owner_guard.h"
#include "data/model/forward_target.h"
#include "core/model/user_info.h"
#include "data/repo/contact_repository.h"
#include "data/repo/forward_targets_value.h"
#include "dropped_replies.h"
#include "domain/contacts/forward_target_filter.h"
#include "fake_chat_state.h"
#include "fake_session_state.h"
#include "log_capture.h"
#include "repo_harness.h"
#include "task_probe.h"

#include <QJsonArray>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::FakeChatState;
using tessaro::test::FakeReply;
using tessaro::test::FakeSessionState;
using tessaro::test::LogCapture;
using tessaro::test::refusal;
using tessaro::test::RepoHarness;
using tessaro::test::TaskProbe;

namespace {

const QString kFriendList = QStringLiteral("/enterprise/im/getFriendList");
const QString kGroupList = QStringLiteral("/enterprise/im/getGroupList");

// Joins the fields as id|displayName|avatar|namePy|isGroup. Empty fields keep their bars, so a
// target with only id b and name B reads "b|B|||0", and a value that lands in the wrong field
// shows up in the comparison.
QString described(const ForwardTarget& t)
{
    return QStringList{t.id, t.displayName, t.avatar, t.namePy, QString::number(t.isGroup)}.join(
        u'|');
}

QStringList described(const QList<ForwardTarget>& targets)
{
    QStringList out;
    for (const ForwardTarget& t : targets)
        out.append(described(t));
    return out;
}

QStringList idsOf(const QList<ForwardTarget>& targets)
{
    QStringList ids;
    for (const ForwardTarget& t : targets)
        ids.append(t.id);
    return ids;
}

// toObject turns a value that is no map into an empty object, so such a row would reach the parser
// as a row without an id.
QList<QJsonObject> mapsOf(const QJsonArray& rows)
{
    QList<QJsonObject> maps;
    for (const QJsonValue& row : rows)
        maps.append(row.toObject());
    return maps;
}

// The avatar stays empty; a test that needs one sets it on a copy.
ForwardTarget target(const QString& id, const QString& name, const QString& py, qint64 isGroup = 0)
{
    ForwardTarget t;
    t.id = id;
    t.displayName = name;
    t.namePy = py;
    t.isGroup = isGroup;
    return t;
}

// The first id is a number and the second a text, and the second row has neither name_py nor
// is_group. The tests expect the ids back as the texts "11" and "u2".
const QJsonArray kFriends{
    QJsonObject{{"id", 11}, {"displayName", "Zhang San"}, {"name_py", "zhangsan"}, {"is_group", 0}},
    QJsonObject{{"id", "u2"}, {"displayName", "Li Si"}, {"avatar", "/a/2.png"}},
};
// The kind is the text "1", which has to count as a group just like the number 1.
const QJsonArray kGroups{
    QJsonObject{{"id", "group-1"}, {"displayName", "Hikers"}, {"is_group", "1"}},
};

} // namespace

// addColumn and QFETCH need the type registered as a metatype. The macro has to stand at global
// scope, before the first use.
Q_DECLARE_METATYPE(tessaro::test::FakeReply)

class TestForwardTargets : public QObject {
    Q_OBJECT

    std::unique_ptr<RepoHarness> h_;
    // Built from parts of h_, so it has to go first. Members are destroyed in reverse order of
    // declaration, which means that swapping the two would let the repository outlive what it was
    // given.
    std::unique_ptr<ContactRepository> repo_;

private slots:
    void init()
    {
        h_ = std::make_unique<RepoHarness>();
        // A failed QVERIFY returns from init, so no repository is built on a harness that did not
        // start.
        QVERIFY(h_->start());
        repo_ = std::make_unique<ContactRepository>(h_->db, *h_->chat, *h_->friends, h_->clock);
    }

    void cleanup()
    {
        // Same order as the destructor would use: the repository first, then the harness it was
        // built on.
        repo_.reset();
        h_.reset();
    }

    void parsesRows_data()
    {
        QTest::addColumn<QJsonArray>("friends");
        QTest::addColumn<QJsonArray>("groups");
        QTest::addColumn<QString>("excludeId");
        QTest::addColumn<QStringList>("expected");

        // Neither list is in id order, so b before a and group-2 before group-1 can only come out
        // if the parser does not sort.
        QTest::addRow("friends first, then groups, in the server's order")
            << QJsonArray{QJsonObject{{"id", "b"}, {"displayName", "B"}},
                          QJsonObject{{"id", "a"}, {"displayName", "A"}}}
            << QJsonArray{QJsonObject{{"id", "group-2"}, {"is_group", 1}},
                          QJsonObject{{"id", "group-1"}, {"is_group", 1}}}
            << QString() << QStringList{"b|B|||0", "a|A|||0", "group-2||||1", "group-1||||1"};
        // The text "1" and the number 1.0 both give 1. A missing, null, non-numeric or fractional
        // kind gives 0, so the row stays in the list as a person instead of being dropped.
        QTest::addRow("the kind as text, number, missing or unreadable")
            << QJsonArray{QJsonObject{{"id", "g"}, {"is_group", "1"}},
                          QJsonObject{{"id", "h"}, {"is_group", 1.0}},
                          QJsonObject{{"id", "n"}},
                          QJsonObject{{"id", "x"}, {"is_group", "group"}},
                          QJsonObject{{"id", "y"}, {"is_group", 1.5}},
                          QJsonObject{{"id", "z"}, {"is_group", QJsonValue::Null}}}
            << QJsonArray{} << QString()
            << QStringList{"g||||1", "h||||1", "n||||0", "x||||0", "y||||0", "z||||0"};
        // Only kinds 0 and 1 may pass. The numbers 2 and -1 and the text "2" are read correctly
        // and then dropped, in the friend list as well as in the group list, while the text "0" is
        // kept.
        QTest::addRow("system accounts and other kinds are left out")
            << QJsonArray{QJsonObject{{"id", "sys"}, {"is_group", 2}},
                          QJsonObject{{"id", "neg"}, {"is_group", -1}},
                          QJsonObject{{"id", "f"}, {"is_group", "0"}}}
            << QJsonArray{QJsonObject{{"id", "group-3"}, {"is_group", "2"}}} << QString()
            << QStringList{"f||||0"};
        // The id is compared as text after conversion: "11" removes the friend whose id is the
        // number 11 and also the group row whose id is the text "11".
        QTest::addRow("the id to leave out, in either list")
            << QJsonArray{QJsonObject{{"id", 11}}, QJsonObject{{"id", 12}}}
            << QJsonArray{QJsonObject{{"id", "group-1"}, {"is_group", 1}},
                          QJsonObject{{"id", "11"}, {"is_group", 1}}}
            << "11" << QStringList{"12||||0", "group-1||||1"};
        // A filled user_id does not stand in for an empty id, so the first two rows vanish. The
        // two identical rows with id 7 both stay, because the parser does not merge duplicates.
        QTest::addRow("rows without an id; duplicates stay")
            << QJsonArray{QJsonObject{{"displayName", "nobody"}},
                          QJsonObject{{"id", ""}, {"user_id", "7"}},
                          QJsonObject{{"id", "7"}, {"displayName", "Q"}, {"name_py", "q"}},
                          QJsonObject{{"id", "7"}, {"displayName", "Q"}, {"name_py", "q"}}}
            << QJsonArray{} << QString() << QStringList{"7|Q||q|0", "7|Q||q|0"};
        // Numbers become text and null becomes an empty text: id 5 and name 42 with a null avatar
        // give "5|42||wu|0".
        QTest::addRow("texts in other shapes")
            << QJsonArray{QJsonObject{
                   {"id", 5}, {"displayName", 42}, {"avatar", QJsonValue::Null}, {"name_py", "wu"}}}
            << QJsonArray{} << QString() << QStringList{"5|42||wu|0"};
    }

    void parsesRows()
    {
        QFETCH(QJsonArray, friends);
        QFETCH(QJsonArray, groups);
        QFETCH(QString, excludeId);
        QFETCH(QStringList, expected);
        QCOMPARE(described(parseForwardTargets(excludeId, mapsOf(friends), mapsOf(groups))),
                 expected);
    }

    void equalityIgnoresThePinyinName()
    {
        // a and b differ in namePy alone.
        const ForwardTarget a = target("7", "Qi", "qi");
        const ForwardTarget b = target("7", "Qi", "chee");
        QVERIFY(a == b);
        // Equal targets must hash alike, otherwise the set below could keep both.
        QCOMPARE(qHash(a), qHash(b));
        QCOMPARE(QSet<ForwardTarget>({a, b}).size(), 1);
        // The kind does count: the same id and name as a group is another target. The avatar
        // counts too, as the next check shows.
        QVERIFY(!(a == target("7", "Qi", "qi", 1)));
        ForwardTarget withAvatar = a;
        withAvatar.avatar = QStringLiteral("/a/7.png");
        QVERIFY(!(a == withAvatar));
        QCOMPARE(target("group-1", "Hikers", "", 1).toString(),
                 QStringLiteral("ForwardTarget(group-1, Hikers, isGroup=1)"));
    }

    void searchMatchesNameAndPinyinOnly_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("ids");

        // An empty keyword and one of blanks only both mean no filter, so the whole list comes
        // back in its order.
        QTest::addRow("empty") << "" << QStringList{"11", "u2", "group-1"};
        QTest::addRow("blank") << "  \t" << QStringList{"11", "u2", "group-1"};
        // The blanks are trimmed and the case is ignored, so " ZH " searches for zh, which occurs
        // in zhangsan and not in the other two rows.
        QTest::addRow("pinyin, upper case between blanks") << " ZH " << QStringList{"11"};
        // This row has no name_py, so the hit comes from the display name, and the blank inside
        // the keyword has to match as well.
        QTest::addRow("display name, any case") << "li s" << QStringList{"u2"};
        QTest::addRow("a group by name") << "hike" << QStringList{"group-1"};
        // The test body puts zs001 into the account field of the first friend; finding nothing
        // shows that this field plays no part in the search.
        QTest::addRow("the account is not searched") << "zs001" << QStringList();
        // u2 is the id of the second friend but occurs in no name, so the result is empty.
        QTest::addRow("the id is not searched") << "u2" << QStringList();
    }

    void searchMatchesNameAndPinyinOnly()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, ids);

        QJsonArray friends = kFriends;
        // toObject returns a copy, so the changed row has to be put back into the array. Both work
        // on local copies, and the shared constant stays as it is for other tests.
        QJsonObject zhang = friends.at(0).toObject();
        zhang.insert(QStringLiteral("account"), QStringLiteral("zs001"));
        friends.replace(0, zhang);
        const QList<ForwardTarget> targets =
            parseForwardTargets({}, mapsOf(friends), mapsOf(kGroups));
        QCOMPARE(idsOf(searchForwardTargets(targets, keyword)), ids);
    }

    void labelMarksGroupsOnly()
    {
        const QString suffix = QStringLiteral("（群聊）");
        // The caller supplies the suffix, and it is appended for kind 1 only; a person keeps the
        // bare name even though the same suffix is passed.
        QCOMPARE(forwardTargetLabel(target("group-1", "Hikers", "", 1), suffix),
                 QStringLiteral("Hikers（群聊）"));
        QCOMPARE(forwardTargetLabel(target("11", "Zhang San", "zhangsan"), suffix),
                 QStringLiteral("Zhang San"));
    }

    // The friend list is what the picker cannot do without; the group list
    // only adds to it.
    void fetchFailures_data()
    {
        QTest::addColumn<FakeReply>("friendReply");
        QTest::addColumn<FakeReply>("groupReply");
        // Either the ids joined with commas or "kind:message" of the exception, so that success
        // and failure fit in one column.
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("groupRequests");
        QTest::addColumn<QStringList>("lines");

        const FakeReply friendsOk = FakeReply::ok(kFriends);
        const FakeReply groupsOk = FakeReply::ok(kGroups);
        const FakeReply refused = refusal(QStringLiteral("稍后再试"));
        QTest::addRow("both answer")
            << friendsOk << groupsOk << "11,u2,group-1" << 1 << QStringList();
        QTest::addRow("groups refused")
            << friendsOk << refused << "11,u2" << 1
            << QStringList{QStringLiteral("[通讯录] 群聊列表取不到，转发候选里少几个群：稍后再试")};
        // The log line ends with the default text of ServerException, not with the body "down"
        // that came with the 503.
        QTest::addRow("groups unreachable")
            << friendsOk << FakeReply::raw(503, "down") << "11,u2" << 1
            << QStringList{QStringLiteral("[通讯录] 群聊列表取不到，转发候选里少几个群：") +
                           ServerException::defaultMessage()};
        // The count of 0 fixes the order: friends are asked first, and after a refusal the group
        // list is not requested at all. The failure goes to the caller, so nothing is logged.
        QTest::addRow("friends refused")
            << refused << groupsOk << "BusinessException:稍后再试" << 0 << QStringList();
    }

    void fetchFailures()
    {
        QFETCH(FakeReply, friendReply);
        QFETCH(FakeReply, groupReply);
        QFETCH(QString, outcome);
        QFETCH(int, groupRequests);
        QFETCH(QStringList, lines);

        h_->server.setReply(kFriendList, friendReply);
        h_->server.setReply(kGroupList, groupReply);
        // Has to exist before the fetch starts, or the warning about the group list would not be
        // captured.
        LogCapture logs;
        QString result;
        try {
            // No row has the id x, so nothing is left out. awaitTask rethrows what the task failed
            // with, and the catch below turns that into text.
            result = idsOf(awaitTask(repo_->forwardTargets(QStringLiteral("x")))).join(u',');
        } catch (const ApiException& e) {
            result = e.kindName() + u':' + e.message();
        }
        QCOMPARE(result, outcome);
        QCOMPARE(h_->server.requestsTo(kGroupList).size(), groupRequests);
        QCOMPARE(logs.linesContaining(QStringLiteral("[通讯录]")), lines);
    }

    // Against the server's own lists: forwarding out of a chat leaves that
    // peer out, sharing a card leaves nobody out.
    void leavesOutTheConversationItComesFrom()
    {
        FakeSessionState sessions(h_->server);
        FakeChatState chats(h_->server, sessions, h_->clock);
        const QString alice = sessions.addUser("alice", "pw", "Alice");
        const QString bob = sessions.addUser("bob", "pw", "Bob");
        const QString carol = sessions.addUser("carol", "pw", "Carol");
        const QString dave = sessions.addUser("dave", "pw", "Dave");
        chats.addFriends(alice, bob);
        chats.addFriends(alice, carol);
        const QString trio = chats.addGroup("Trio", alice, {bob, carol});
        // Alice is not a member of this group and dave is not her friend, so neither may appear in
        // her lists.
        chats.addGroup("Others", bob, {carol, dave});
        UserInfo me;
        me.id = alice;
        // The token ties the requests of the repository to alice; the fake server then answers
        // with her friends and groups.
        h_->session.applyLogin(me, sessions.issueToken(alice));

        // Leaving out bob keeps carol and the group, even though bob is a member of that group.
        // The exclusion looks at the target's own id, not at who is inside.
        QCOMPARE(described(awaitTask(repo_->forwardTargets(bob))),
                 (QStringList{carol + "|Carol|||0", trio + "|Trio|||1"}));
        QCOMPARE(idsOf(awaitTask(repo_->forwardTargets(trio))), (QStringList{bob, carol}));
        // An empty id leaves nobody out, which is the case of sharing a card.
        QCOMPARE(idsOf(awaitTask(repo_->forwardTargets({}))), (QStringList{bob, carol, trio}));
    }

    // Each key is fetched once, on its first read; its answer, a failure
    // included, stays for the container's life.
    void providerKeepsEachKeysAnswer()
    {
        // The replies are served in this order, one per request: the held one to key u2, the
        // second to the empty key, the refusal to key 11. Reading the keys in another order would
        // give each a different outcome.
        h_->server.setReplies(kFriendList,
                              {FakeReply::ok(kFriends).heldUntilReleased(), FakeReply::ok(kFriends),
                               refusal(QStringLiteral("稍后再试"))});
        h_->server.setReply(kGroupList, FakeReply::ok(kGroups));
        WindowContainer c;
        c.overrideInstance(contactRepositoryProvider, *repo_);

        ForwardTargetsValue& fromChat = c.read(forwardTargetsProvider, QStringLiteral("u2"));
        QSignalSpy changed(&fromChat, &ForwardTargetsValue::changed);
        QVERIFY(fromChat.loading());
        // Two waiters on one running fetch; both must be finished by the same reply.
        TaskProbe<QList<ForwardTarget>> first(fromChat.get());
        TaskProbe<QList<ForwardTarget>> second(fromChat.get());
        QVERIFY(h_->server.waitForRequests(1));
        // Reading the key again while it is loading must return the same object rather than start
        // a second fetch.
        QCOMPARE(&c.read(forwardTargetsProvider, QStringLiteral("u2")), &fromChat);
        QVERIFY(!first.done());
        QCOMPARE(h_->server.releaseHeld(), 1);
        QVERIFY(QTest::qWaitFor([&] { return first.done() && second.done(); }, 5000));
        QVERIFY(first.succeeded() && second.succeeded());
        // The server sent 11, u2 and group-1; the key u2 is taken out of its own answer.
        QCOMPARE(idsOf(first.value()), (QStringList{"11", "group-1"}));
        QCOMPARE(idsOf(second.value()), (QStringList{"11", "group-1"}));
        QCOMPARE(idsOf(fromChat.targets()), (QStringList{"11", "group-1"}));
        QVERIFY(!fromChat.loading() && !fromChat.failed());
        // One signal for the whole step from loading to loaded, so a listener is not told twice.
        QCOMPARE(changed.size(), 1);

        ForwardTargetsValue& share = c.read(forwardTargetsProvider, QString());
        QCOMPARE(idsOf(awaitTask(share.get())), (QStringList{"11", "u2", "group-1"}));

        ForwardTargetsValue& failing = c.read(forwardTargetsProvider, QStringLiteral("11"));
        QVERIFY_THROWS_EXCEPTION(BusinessException, awaitTask(failing.get()));
        QVERIFY(failing.failed());
        QVERIFY(failing.targets().isEmpty());

        // From here on a new fetch would succeed with no friends. The old failure and the old list
        // coming back below therefore prove that nothing was fetched again.
        h_->server.setReply(kFriendList, FakeReply::ok(QJsonArray{}));
        QCOMPARE(&c.read(forwardTargetsProvider, QStringLiteral("11")), &failing);
        QVERIFY_THROWS_EXCEPTION(BusinessException, awaitTask(failing.get()));
        QCOMPARE(idsOf(awaitTask(c.read(forwardTargetsProvider, QStringLiteral("u2")).get())),
                 (QStringList{"11", "group-1"}));
        // Three keys, three requests, although the keys u2 and 11 were both read more than once.
        QCOMPARE(h_->server.requestsTo(kFriendList).size(), 3);
    }

    // A list whose reply went without any answer, the window still open: a
    // failure like any other, so the picker stops waiting.
    void aListWhoseReplyWentFails()
    {
        h_->server.setReply(kFriendList, FakeReply::ok(kFriends).heldUntilReleased());
        h_->server.setReply(kGroupList, FakeReply::ok(kGroups));
        WindowContainer c;
        c.overrideInstance(contactRepositoryProvider, *repo_);
        ForwardTargetsValue& value = c.read(forwardTargetsProvider, QString());
        TaskProbe<QList<ForwardTarget>> waiting(value.get());
        // The reply can only be dropped once the request has reached the server and is being held
        // there.
        QVERIFY(QTest::qWaitFor([&] { return h_->server.heldCount() == 1; }, 5000));
        QCOMPARE(tessaro::test::dropRepliesTo(*h_->client, kFriendList), 1);
        QVERIFY(QTest::qWaitFor([&] { return waiting.done(); }, 5000));
        QVERIFY(waiting.failed());
        QVERIFY(!value.loading());
        QVERIFY(value.failed());
        QVERIFY(value.targets().isEmpty());
    }

    // A window that closes while the lists are on their way: whoever waits
    // is let go, and the late answer touches nothing.
    void closingTheContainerReleasesWaiters()
    {
        h_->server.setReply(kFriendList, FakeReply::ok(kFriends).heldUntilReleased());
        h_->server.setReply(kGroupList, FakeReply::ok(kGroups));
        // Held by pointer so that the test can destroy it in the middle of a fetch.
        auto c = std::make_unique<WindowContainer>();
        c->overrideInstance(contactRepositoryProvider, *repo_);
        TaskProbe<QList<ForwardTarget>> waiting(c->read(forwardTargetsProvider, QString()).get());
        QVERIFY(h_->server.waitForRequests(1));

        c.reset();
        // Checked without running the event loop: the waiter has to be released during the
        // destruction itself, not by the late reply.
        QVERIFY(waiting.failedWith<OwnerGone>());
        QCOMPARE(h_->server.releaseHeld(), 1);
        // The second request is the one for the group list. The repository's fetch goes on after
        // the container is gone, so its answer arrives with nobody left to take it.
        QVERIFY(h_->server.waitForRequests(2));
        // One more round trip: the group list's answer has been handled by then.
        h_->server.setReply(kFriendList, FakeReply::ok(QJsonArray{}));
        // No friends and one group make one target.
        QVERIFY(awaitTask(repo_->forwardTargets({})).size() == 1);
    }
};

// Provides an event loop without a GUI, which the network replies and signals need. The moc
// include must follow because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestForwardTargets)
#include "tst_forward_targets.moc"
