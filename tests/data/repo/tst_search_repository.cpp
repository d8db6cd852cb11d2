/*
 * Exercises user search, opening a chat, paged record search and message context through
 * SearchRepository, and runs the local search over contacts read back from the database. Each test
 * gets a new harness with linked session, chat and search states, all torn down afterwards. A test
 * posts messages or plants a reply, awaits the repository call, and compares the outcome with the
 * recorded requests, the stored rows or the captured log lines. User search and ensureChatWith
 * turn failures into an empty or false result, while the record and context calls throw them to
 * the caller.
 */
#include "core/net/api_exception.h"
#include "data/db/contact_dao.h"
#include "core/model/user_info.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/search_repository.h"
#include "domain/search/local_search.h"
#include "fake_chat_state.h"
#include "fake_search_state.h"
#include "fake_session_state.h"
#include "log_capture.h"
#include "repo_harness.h"

#include <QJsonArray>
#include <QTest>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::FakeChatState;
using tessaro::test::FakeReply;
using tessaro::test::FakeSearchState;
using tessaro::test::FakeSessionState;
using tessaro::test::LogCapture;
using tessaro::test::refusal;
using tessaro::test::RepoHarness;

namespace {

// These strings serve both to plant replies and to look up recorded requests, so they are taken
// from the fake state's own paths.
const QString kSearchUser = FakeSearchState::searchUserPath.toString();
const QString kUserInfo = FakeSearchState::userInfoPath.toString();
const QString kMessageList = FakeSearchState::messageListPath.toString();
const QString kContext = FakeSearchState::contextPath.toString();

// Keeps the order of the messages, so one comparison checks both which messages came and how they
// were sorted.
QStringList contentsOf(const QList<Message>& messages)
{
    QStringList out;
    for (const Message& m : messages)
        out.append(m.content);
    return out;
}

// Folds the friend flag into the id, as in "7+friend" for a friend with id 7, so one list
// comparison covers ids, order and flags.
QStringList resultIds(const QList<UserSearchResult>& results)
{
    QStringList out;
    for (const UserSearchResult& r : results)
        out.append(r.userId + (r.isFriend ? QStringLiteral("+friend") : QString()));
    return out;
}

QStringList contactIds(const QList<Contact>& contacts)
{
    QStringList out;
    for (const Contact& c : contacts)
        out.append(c.id);
    return out;
}

} // namespace

// Lets the test tables hold these types as columns. The macro has to stand outside any namespace,
// hence the full names.
Q_DECLARE_METATYPE(std::optional<tessaro::test::FakeReply>)
Q_DECLARE_METATYPE(tessaro::test::FakeReply)

// Alice signed in against the fake server's session, chat and search state,
// with Bob (a friend), Bobby (not one), Carol and a group of the three, over a
// chat store in a temporary folder.
class TestSearchRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<RepoHarness> h_;
    std::unique_ptr<FakeSessionState> sessions_;
    std::unique_ptr<FakeChatState> chats_;
    std::unique_ptr<FakeSearchState> search_;
    std::unique_ptr<ConversationRepository> conversations_;
    std::unique_ptr<SearchRepository> repo_;
    // Ids handed out by the fake states in init. They are members because the tests cannot know
    // them beforehand.
    QString alice_;
    QString bob_;
    QString bobby_;
    QString carol_;
    QString group_;

    // Reads the table itself instead of asking the repository under test, so it shows what was
    // really written. The ids are sorted because the order of the rows does not matter to the
    // callers.
    QStringList storedConversationIds()
    {
        QStringList ids;
        for (const QJsonObject& row :
             test::storedRows(h_->db, AppDatabase::dbConversations().name()))
            ids.append(row.value("id").toString());
        ids.sort();
        return ids;
    }

    // Posts the contents in order, from Bob to Alice and back in turn, one
    // second apart.
    void postDirect(const QStringList& contents, const QString& type = QStringLiteral("text"))
    {
        // Even positions go from Bob to Alice, odd ones back: of "m1", "m2", "m3", Alice sends
        // only "m2". Each post takes the current clock time before the clock moves on by 1000 ms,
        // so send times rise strictly and the order by time equals the order of the list.
        for (qsizetype i = 0; i < contents.size(); ++i) {
            FakeChatState::Post post;
            post.type = type;
            post.push = false;
            post.sendTime = h_->clock.nowMs();
            h_->clock.setNowMs(h_->clock.nowMs() + 1000);
            const bool fromBob = i % 2 == 0;
            QVERIFY(chats_->postMessage(fromBob ? bob_ : alice_, fromBob ? alice_ : bob_,
                                        contents.at(i), post));
        }
    }

private slots:
    void init()
    {
        h_ = std::make_unique<RepoHarness>();
        QVERIFY(h_->start());
        sessions_ = std::make_unique<FakeSessionState>(h_->server);
        chats_ = std::make_unique<FakeChatState>(h_->server, *sessions_, h_->clock);
        search_ = std::make_unique<FakeSearchState>(h_->server, *sessions_, *chats_);
        alice_ = sessions_->addUser("alice", "pw", "Alice");
        bob_ = sessions_->addUser("bob", "pw", "Bob", QJsonObject{{"avatar", "http://a/bob.png"}});
        // The display name differs from the account on purpose of the search test: "bob" finds
        // this user although "Robert" does not contain it.
        bobby_ = sessions_->addUser("bobby", "pw", "Robert");
        carol_ = sessions_->addUser("carol", "pw", "Carol");
        // The only friendship made here. The "+friend" mark expected for Bob, and missing for
        // Bobby, depends on it.
        QVERIFY(chats_->addFriends(alice_, bob_));
        group_ = chats_->addGroup("Trio", alice_, {bob_, carol_});
        QVERIFY(!group_.isEmpty());
        // The login is applied straight to the session, with a token from the same state the fake
        // server uses. No login request goes out, and the tests that expect an empty request list
        // rely on that.
        h_->session.applyLogin(UserInfo::fromJson({{"user_id", alice_}, {"realname", "Alice"}}),
                               sessions_->issueToken(alice_));
        conversations_ =
            std::make_unique<ConversationRepository>(h_->db, *h_->chat, h_->cleared, h_->clock);
        // Works on the same conversation repository the tests hold, so a chat made through repo_
        // can be looked up through conversations_.
        repo_ = std::make_unique<SearchRepository>(*h_->chat, *conversations_);
    }

    void cleanup()
    {
        // The reverse of the order in init. Each object was built with references to ones that are
        // reset after it: search_ refers to chats_ and sessions_, and repo_ to conversations_, so
        // users go before what they use.
        repo_.reset();
        conversations_.reset();
        search_.reset();
        chats_.reset();
        sessions_.reset();
        h_.reset();
    }

    // The page searches what the store holds; a keyword is text, never a
    // pattern, and system accounts never show.
    void localSearchOverStoredContacts_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("friends");
        QTest::addColumn<QStringList>("groups");

        // Read as a wildcard, the percent sign would match every friend; as text it matches only
        // "100% team".
        QTest::newRow("percent sign") << "%" << QStringList{"f-percent"} << QStringList{};
        QTest::newRow("underscore") << "_" << QStringList{} << QStringList{"g-under"};
        // The keyword is a single backslash once the C++ escape is resolved, and so is the one in
        // the stored name "a\\b".
        QTest::newRow("backslash") << "\\" << QStringList{"f-slash"} << QStringList{};
        // Case does not count, so "Teamwork" is found too. The groups are expected in another
        // order than the one they are stored in below.
        QTest::newRow("plain word")
            << "team" << QStringList{"f-percent"} << QStringList{"g-team", "g-under"};
        QTest::newRow("system account only") << "notice" << QStringList{} << QStringList{};
    }
    void localSearchOverStoredContacts()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, friends);
        QFETCH(QStringList, groups);

        ContactDao dao(h_->db, h_->clock);
        const auto store = [&](const QString& id, qint64 kind, const QString& name) {
            Contact c;
            c.id = id;
            c.isGroup = kind;
            c.displayName = name;
            // The id doubles as the pinyin name. No id contains a percent sign, underscore or
            // backslash, so those keywords can match only through the display name.
            c.namePy = id;
            awaitTask(dao.upsertContact(c));
        };
        store("f-percent", 0, "100% team");
        store("f-slash", 0, "a\\b");
        store("f-plain", 0, "Plain");
        store("g-under", 1, "team_a");
        store("g-team", 1, "Teamwork");
        // Kind 2 is a system account. Its name also contains the percent sign, the underscore and
        // "team", so letting it into either list would break those rows as well as the "notice"
        // row.
        store("s-notice", 2, "Notice board % _ team");

        // Everything the store holds, system accounts included.
        const ContactDao::Watch all = dao.watchContacts();
        // The barrier stands between opening the watch and reading latest(), and the null check
        // guards the dereferences that follow. The count of 6 proves that the system account did
        // reach the search and was left out there.
        test::barrier(h_->db);
        QVERIFY(all.latest() != nullptr);
        QCOMPARE(all.latest()->size(), 6);
        const LocalSearchResults results =
            localSearch(*all.latest(), keyword, LocalSearchType::all);
        QCOMPARE(contactIds(results.friends), friends);
        QCOMPARE(contactIds(results.groups), groups);
    }

    void searchUsersSendsTheTrimmedKeyword()
    {
        // The outer blanks are cut but the capitals are sent as typed: "  BOB " goes out as "BOB".
        // Matching without regard to case is left to the server.
        const QList<UserSearchResult> found = awaitTask(repo_->searchUsers("  BOB "));
        QCOMPARE(resultIds(found), (QStringList{bob_ + "+friend", bobby_}));
        QCOMPARE(found.first().realname, QStringLiteral("Bob"));
        QCOMPARE(found.first().account, QStringLiteral("bob"));
        QCOMPARE(found.first().avatar, QStringLiteral("http://a/bob.png"));
        // Compares the complete list of bodies, so a second request or an additional field would
        // fail as well.
        QCOMPARE(h_->bodiesTo(kSearchUser), (QList<QJsonObject>{QJsonObject{{"keywords", "BOB"}}}));
    }

    void blankUserSearchSendsNothing_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("tab and newline") << "\t\n";
    }
    void blankUserSearchSendsNothing()
    {
        QFETCH(QString, keyword);
        QVERIFY(awaitTask(repo_->searchUsers(keyword)).isEmpty());
        // Looks at requests to any path, not just the search path, so the blank keyword must cause
        // no traffic at all.
        QVERIFY(h_->server.requests().isEmpty());
    }

    // A failure is nothing found; the client has told the user already.
    void failingUserSearchFindsNothing_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("toasts");

        QTest::newRow("refusal") << refusal("搜索太频繁")
                                 << QStringLiteral("[搜索] 搜人失败：搜索太频繁")
                                 << QStringList{"搜索太频繁"};
        // Only the start of the line is given, because the text after the colon is not fixed for
        // this case.
        QTest::newRow("server error")
            << FakeReply::raw(500, "oops") << QStringLiteral("[搜索] 搜人失败：") << QStringList{};
    }
    void failingUserSearchFindsNothing()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QString, line);
        QFETCH(QStringList, toasts);

        h_->server.setReply(kSearchUser, reply);
        // Set up before the call so that the line logged during it is caught. The tag then picks
        // out the search lines, leaving any other logging out of the count.
        LogCapture logs;
        QVERIFY(awaitTask(repo_->searchUsers("bob")).isEmpty());
        const QStringList lines = logs.linesContaining(QStringLiteral("[搜索]"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(line), qPrintable(lines.first()));
        // An empty list means that toasts are not compared for this row, not that none are
        // expected.
        if (!toasts.isEmpty())
            QCOMPARE(h_->deliveredToasts(), toasts);
    }

    // The conversation is made from the server's contact information once;
    // later calls find the stored row and send nothing.
    void ensureChatWithMakesTheConversationOnce()
    {
        QVERIFY(storedConversationIds().isEmpty());
        // Bobby is no friend of Alice's, so this also shows that a chat can be made with someone
        // outside the contacts.
        QVERIFY(awaitTask(repo_->ensureChatWith(bobby_)));
        QCOMPARE(storedConversationIds(), QStringList{bobby_});
        const auto made = awaitTask(conversations_->find(bobby_));
        QVERIFY(made.has_value());
        QCOMPARE(made->displayName, QStringLiteral("Robert"));
        QCOMPARE(h_->bodiesTo(kUserInfo), (QList<QJsonObject>{QJsonObject{{"user_id", bobby_}}}));

        QVERIFY(awaitTask(repo_->ensureChatWith(bobby_)));
        QCOMPARE(storedConversationIds(), QStringList{bobby_});
        QCOMPARE(h_->server.requestsTo(kUserInfo).size(), 1);
    }

    void ensureChatWithKeepsAStoredConversation()
    {
        // The stored name differs from the server's "Bob", so fetching the user again and
        // overwriting the row would show in the last comparison.
        Conversation stored;
        stored.id = bob_;
        stored.displayName = QStringLiteral("Bob, renamed here");
        awaitTask(conversations_->upsert(stored));
        QVERIFY(awaitTask(repo_->ensureChatWith(bob_)));
        QVERIFY(h_->server.requests().isEmpty());
        QCOMPARE(awaitTask(conversations_->find(bob_))->displayName, stored.displayName);
    }

    void ensureChatWithFails_data()
    {
        // "bob" stands for Bob's id, "%1" in the line for the id asked for.
        QTest::addColumn<QString>("who");
        // Without a value, the fake state answers by its own rules; with one, the planted reply
        // takes its place.
        QTest::addColumn<std::optional<FakeReply>>("reply");
        QTest::addColumn<QString>("line");

        const QString noInfo =
            QStringLiteral("[搜索] getUserInfo 没给 contactInfo，进不了聊天：%1");
        const std::optional<FakeReply> fakeAnswers;
        // An empty id fails before anything is sent, so neither a log line nor a request is
        // expected.
        QTest::newRow("empty id") << "" << fakeAnswers << QString();
        QTest::newRow("unknown user")
            << "999999" << fakeAnswers << QStringLiteral("[搜索] 取用户信息失败：User not found");
        QTest::newRow("refusal") << "bob" << std::optional(refusal("查无此人"))
                                 << QStringLiteral("[搜索] 取用户信息失败：查无此人");
        QTest::newRow("no contactInfo")
            << "bob" << std::optional(FakeReply::ok(QJsonObject{{"realname", "Bob"}})) << noInfo;
        QTest::newRow("empty contactInfo")
            << "bob" << std::optional(FakeReply::ok(QJsonObject{{"contactInfo", QJsonObject{}}}))
            << noInfo;
        QTest::newRow("contactInfo not a map")
            << "bob" << std::optional(FakeReply::ok(QJsonObject{{"contactInfo", "bob"}})) << noInfo;
        QTest::newRow("contactInfo without an id")
            << "bob"
            << std::optional(
                   FakeReply::ok(QJsonObject{{"contactInfo", QJsonObject{{"displayName", "Bob"}}}}))
            << noInfo;
        // The returned id has to be the one asked for. Accepting "elsewhere" would store a
        // conversation other than the one the caller is about to open.
        QTest::newRow("contactInfo of another conversation")
            << "bob"
            << std::optional(
                   FakeReply::ok(QJsonObject{{"contactInfo", QJsonObject{{"id", "elsewhere"}}}}))
            << noInfo;
    }
    void ensureChatWithFails()
    {
        QFETCH(QString, who);
        QFETCH(std::optional<FakeReply>, reply);
        QFETCH(QString, line);

        // Qt Test runs the data function before init, when Bob's id for this run does not exist
        // yet. The table therefore holds a word that is swapped for the id here.
        const QString id = who == QLatin1String("bob") ? bob_ : who;
        if (reply)
            h_->server.setReply(kUserInfo, *reply);
        LogCapture logs;
        QVERIFY(!awaitTask(repo_->ensureChatWith(id)));
        QStringList expected;
        // QString::arg warns when the text has no place marker, so only lines that contain one are
        // filled in.
        if (!line.isEmpty())
            expected.append(line.contains(u"%1") ? line.arg(id) : line);
        QCOMPARE(logs.linesContaining(QStringLiteral("[搜索]")), expected);
        // Exactly one request for a real id: a failure is not tried again.
        QCOMPARE(h_->server.requestsTo(kUserInfo).size(), id.isEmpty() ? 0 : 1);
        // A failed call must leave no half-made conversation behind.
        if (!id.isEmpty())
            QVERIFY(!awaitTask(conversations_->find(id)).has_value());
    }

    // A page holds ten hits, oldest first, with the server's total.
    void recordPagesOfTen()
    {
        // The even numbers from 2 to 24 become "apple", which makes 12 hits among 25 messages.
        QStringList contents;
        for (int i = 1; i <= 25; ++i)
            contents.append(
                (i % 2 == 0 ? QStringLiteral("apple %1") : QStringLiteral("pear %1")).arg(i));
        postDirect(contents);

        const MessageRecordPage first = awaitTask(repo_->recordPage(bob_, 0, "  Apple ", 1, "all"));
        QCOMPARE(first.total, qint64(12));
        // Pages count back from the newest hit, while each page reads oldest first. Page 1 thus
        // holds 6 to 24, and page 2 the remaining 2 and 4.
        QCOMPARE(contentsOf(first.messages),
                 (QStringList{"apple 6", "apple 8", "apple 10", "apple 12", "apple 14", "apple 16",
                              "apple 18", "apple 20", "apple 22", "apple 24"}));
        for (const Message& m : first.messages)
            QCOMPARE(m.conversationId, bob_);
        QCOMPARE(h_->bodiesTo(kMessageList).last(), (QJsonObject{{"toContactId", bob_},
                                                                 {"is_group", 0},
                                                                 {"type", "all"},
                                                                 {"keywords", "Apple"},
                                                                 {"page", 1},
                                                                 {"limit", 10}}));

        const MessageRecordPage second = awaitTask(repo_->recordPage(bob_, 0, "apple", 2, "all"));
        QCOMPARE(contentsOf(second.messages), (QStringList{"apple 2", "apple 4"}));
        // Twelve hits at ten a page fill two pages, so a request for page 3 is brought back to 2.
        QCOMPARE(clampRecordPage(3, second.total), 2);

        // Without a keyword, every message of the type.
        const MessageRecordPage images = awaitTask(repo_->recordPage(bob_, 0, "", 1, "image"));
        QCOMPARE(images.total, qint64(0));
        QVERIFY(images.messages.isEmpty());
    }

    // Hits sent in the same millisecond come in the order the server stored them.
    void recordPageOrdersEqualTimesByServerId()
    {
        // All three share one send time, so time alone cannot order them.
        for (const QString& content : {"hit one", "hit two", "hit three"}) {
            FakeChatState::Post post;
            post.push = false;
            post.sendTime = 1'700'000'500'000;
            QVERIFY(chats_->postMessage(carol_, group_, content, post));
        }
        // Stored last but sent 100 seconds before the others. Storage order alone would put it at
        // the end; the send time has to bring it to the front.
        FakeChatState::Post earlier;
        earlier.push = false;
        earlier.sendTime = 1'700'000'400'000;
        QVERIFY(chats_->postMessage(bob_, group_, "hit zero", earlier));

        const MessageRecordPage page = awaitTask(repo_->recordPage(group_, 1, "hit", 1, "text"));
        QCOMPARE(page.total, qint64(4));
        QCOMPARE(contentsOf(page.messages),
                 (QStringList{"hit zero", "hit one", "hit two", "hit three"}));
        // Confirms that the server ids really rise along the expected order, which makes them a
        // valid tie-breaker here.
        QVERIFY(page.messages.at(1).serverId < page.messages.at(2).serverId);
        QCOMPARE(page.messages.first().conversationId, group_);
    }

    void recordPageFailureReachesThePage()
    {
        // The first failure comes from the fake state itself, for an id it never gave out; the
        // second is a planted refusal. Both must reach the caller as an ApiException, so that a
        // failed page is not mistaken for one without hits.
        QVERIFY_THROWS_EXCEPTION(ApiException,
                                 awaitTask(repo_->recordPage(bobby_ + "x", 0, "a", 1, "all")));
        h_->server.setReply(kMessageList, refusal());
        QVERIFY_THROWS_EXCEPTION(ApiException,
                                 awaitTask(repo_->recordPage(bob_, 0, "a", 1, "all")));
    }

    // Around a hit, then older and newer pages merged in: one unbroken run of
    // the conversation, each message once.
    void contextAroundThenOlderAndNewer()
    {
        QStringList contents;
        for (int i = 1; i <= 20; ++i)
            contents.append(QStringLiteral("m%1").arg(i));
        postDirect(contents);
        // Index 9 is the tenth message, "m10".
        const QString anchor = chats_->messages().at(9).msgId;

        QList<Message> shown =
            awaitTask(repo_->contextMessages(ContextDirection::around, 0, anchor));
        // Five messages on each side of the anchor plus the anchor itself: m5 to m15, eleven in
        // all.
        QCOMPARE(contentsOf(shown), (QStringList{"m5", "m6", "m7", "m8", "m9", "m10", "m11", "m12",
                                                 "m13", "m14", "m15"}));
        QCOMPARE(h_->bodiesTo(kContext).last(),
                 (QJsonObject{{"msg_id", anchor}, {"is_group", 0}, {"direction", 0}}));
        // Each message belongs to the conversation its row names.
        QCOMPARE(shown.at(0).conversationId, alice_);
        // Bob sent m5 to Alice and Alice sent m6 to Bob, and each message carries its receiver's
        // id. The call is given no conversation id that could be set on all of them.
        QCOMPARE(shown.at(1).conversationId, bob_);

        // The oldest message on show is the next anchor. The answer stops short of it: from m5
        // come m1 to m4.
        const QList<Message> older =
            awaitTask(repo_->contextMessages(ContextDirection::older, 0, *shown.first().msgId));
        QCOMPARE(contentsOf(older), (QStringList{"m1", "m2", "m3", "m4"}));
        QCOMPARE(h_->bodiesTo(kContext).last().value("direction").toInt(), 1);
        shown = mergeContextMessages(shown, older, ContextDirection::older);

        // The older page was put in front, so the last message is still m15 and the newer page
        // starts at m16.
        const QList<Message> newer =
            awaitTask(repo_->contextMessages(ContextDirection::newer, 0, *shown.last().msgId));
        QCOMPARE(contentsOf(newer), (QStringList{"m16", "m17", "m18", "m19", "m20"}));
        shown = mergeContextMessages(shown, newer, ContextDirection::newer);
        QCOMPARE(contentsOf(shown), contents);

        // Past the newest message, and for a message nobody knows: nothing.
        QVERIFY(awaitTask(repo_->contextMessages(ContextDirection::newer, 0, *shown.last().msgId))
                    .isEmpty());
        QVERIFY(
            awaitTask(repo_->contextMessages(ContextDirection::around, 0, "no-such-id")).isEmpty());
    }

    void contextFailureReachesThePage()
    {
        // A refusal is thrown, unlike an unknown message id, which gives an empty list.
        h_->server.setReply(kContext, refusal());
        QVERIFY_THROWS_EXCEPTION(
            ApiException, awaitTask(repo_->contextMessages(ContextDirection::around, 1, "m-1")));
    }

    // Plain history requests on the shared path still reach the chat state.
    void historyPagesStillAnswer()
    {
        postDirect({"one", "two", "three"});
        // The body has no "type" or "keywords" field, the two that recordPage sends along on this
        // path.
        const QList<QJsonObject> rows = awaitTask(h_->chat->getMessageList(
            QJsonObject{{"is_group", 0}, {"toContactId", bob_}, {"page", 1}, {"limit", 20}}));
        QCOMPARE(rows.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestSearchRepository)
#include "tst_search_repository.moc"
