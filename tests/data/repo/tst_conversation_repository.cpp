/*
 * Exercises the conversation repository against a local database and a scripted fake server, then
 * checks how the list models built on its watch follow the store. Every test gets a new harness
 * and repository; rows are seeded through the DAOs, one repository operation runs, and the result
 * is read back and compared, often as a whole row, so a stray column write fails too. Tests about
 * ordering hold the server's reply or start two tasks before awaiting either, which fixes what is
 * in flight when a change lands. The model tests chain repository watch, full list, visible list
 * and totals, and count the signals as well as the final contents.
 */
#include "core/net/api_exception.h"
#include "core/store/hidden_conversations_notifier.h"
#include "data/db/conversation_dao.h"
#include "data/db/message_dao.h"
#include "data/repo/conversation_list_model.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/conversation_totals.h"
#include "data/repo/visible_conversations.h"
#include "log_capture.h"
#include "manual_frame_ticks.h"
#include "repo_harness.h"
#include "task_probe.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::barrier;
using tessaro::test::FakeReply;
using tessaro::test::LogCapture;
using tessaro::test::ManualFrameTicks;
using tessaro::test::refusal;
using tessaro::test::RepoHarness;
using tessaro::test::TaskProbe;

namespace {

// Common prefix of the endpoints used here; a test appends the last path segment both when it sets
// a reply and when it looks up the bodies sent.
const QString kIm = QStringLiteral("/enterprise/im/");
// Message carried by each refused reply. The tests expect the same text at the end of the failure
// log line and in the toast, so it has to stay a single constant.
const QString kRefusal = QStringLiteral("服务器开小差了");

// Builds a row in memory without storing it. Name and preview are derived from the id, so a row
// that picked up another row's text fails a comparison: id u1 gives "name of u1" and "last of u1".
Conversation conversation(const QString& id, qint64 lastSendTime = 0)
{
    Conversation c;
    c.id = id;
    c.displayName = QStringLiteral("name of ") + id;
    c.lastContent = QStringLiteral("last of ") + id;
    c.lastSendTime = lastSendTime;
    return c;
}

// Builds a message in memory without storing it. The default sender differs from "me", the id the
// tests pass as the user's own, so by default a message counts as coming from someone else.
Message message(const QString& conversationId, const QString& msgId, qint64 sendTime,
                const QString& from = QStringLiteral("peer"))
{
    Message m;
    m.conversationId = conversationId;
    m.msgId = msgId;
    m.sendTime = sendTime;
    m.fromUserId = from;
    m.content = QStringLiteral("text ") + msgId;
    return m;
}

// The window's lists over one repository: every conversation, the visible
// ones and their totals, each model checked by a model tester.
struct ListRig {
    // Declaration order matters in this struct: the visible list refers to the full list and the
    // hidden set, and the totals refer to the visible list. Members are built in this order and
    // destroyed in reverse, so nothing outlives what it refers to.
    ConversationListModel all;
    QAbstractItemModelTester allTester{&all,
                                       QAbstractItemModelTester::FailureReportingMode::QtTest};
    // Built from the credential store handed to the constructor, and before the visible list,
    // which takes a reference to it.
    HiddenConversationsNotifier hidden;
    VisibleConversations visible{all, hidden};
    QAbstractItemModelTester visibleTester{
        &visible, QAbstractItemModelTester::FailureReportingMode::QtTest};
    ConversationTotals totals{visible};

    // With a FrameTicks the full list waits for a tick before applying what was delivered; with
    // the default null the tests see lists arrive without any tick. The ticks object is borrowed,
    // so it must outlive the rig.
    ListRig(ConversationRepository& repo, CredentialStore& store, FrameTicks* ticks = nullptr)
        : hidden(store)
    {
        // The spy has to be attached before follow(), because the watch is moved into the model
        // there and this local can no longer be asked for its notifier. Connecting first also
        // means the spy misses no delivery made once the model follows.
        SqlWatch<QList<Conversation>> watch = repo.watch();
        deliveries = std::make_unique<QSignalSpy>(watch.notifier(), &SqlWatchReceiver::delivered);
        all.follow(std::move(watch), ticks);
    }

    // Every list the store's watch delivered.
    std::unique_ptr<QSignalSpy> deliveries;
};

using Operation = std::function<QCoro::Task<>(ConversationRepository&)>;

} // namespace

// Qt Test keeps the values of a data row as meta types, so both function types must be declared
// before they can be used in addColumn and QFETCH.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(std::function<void(Conversation&)>)

class TestConversationRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<RepoHarness> h_;
    // Declared after the harness, so it is destroyed first even without cleanup(); it is
    // constructed on the harness's database, chat client, cleared marks and clock.
    std::unique_ptr<ConversationRepository> repo_;

    // Makes a new DAO per call on the current harness, so no DAO is kept from one test to the
    // next.
    ConversationDao dao() { return ConversationDao(h_->db, h_->clock); }

    // Seeds a row straight through the DAO, bypassing the repository under test, and returns once
    // the write is done.
    void store(const Conversation& c) { awaitTask(dao().upsertConversation(c)); }

    // Adds messages without touching any conversation row: a test can store messages for an id
    // that has no conversation, and unread counts do not move.
    void storeMessages(const QList<Message>& messages)
    {
        awaitTask(MessageDao::upsertMessages(h_->db, messages));
    }

    // Reads the row back through the repository's own find(); the result is empty when there is no
    // such row. Tests that dereference it directly rely on the row being there.
    std::optional<Conversation> stored(const QString& id) { return awaitTask(repo_->find(id)); }

    // Keeps the order all() returns, which callers compare as well: with last times c 30 and a 20
    // the result is c, a.
    QStringList storedIds()
    {
        QStringList ids;
        for (const Conversation& c : awaitTask(repo_->all()))
            ids.append(c.id);
        return ids;
    }

    // "msg_id:is_read" of the conversation's stored messages, oldest first.
    QStringList messagesOf(const QString& conversationId)
    {
        // The limit of 1000 is well above the 45 messages the largest test stores for one
        // conversation, so the result is the whole history and its size can be used as a count.
        QStringList out;
        for (const Message& m : awaitTask(MessageDao::messagesFor(h_->db, conversationId, 1000)))
            out.append(m.msgId.value_or(QString()) + u':' + QString::number(m.isRead));
        return out;
    }

private slots:
    // Qt Test runs this before each test function, and for data-driven ones before each data row,
    // so no row sees what another one stored, requested or logged as a toast.
    void init()
    {
        h_ = std::make_unique<RepoHarness>();
        QVERIFY(h_->start());
        repo_ = std::make_unique<ConversationRepository>(h_->db, *h_->chat, h_->cleared, h_->clock);
    }

    // The repository goes first because it was built on objects the harness owns; the reverse
    // order would destroy them under it.
    void cleanup()
    {
        repo_.reset();
        h_.reset();
    }

    // A wipe has to empty both tables and stay local. The message under "gone" has no conversation
    // row, so deleting messages by walking the stored conversations would leave it behind and fail
    // here.
    void wipeLocalEmptiesConversationsAndMessages()
    {
        store(conversation(QStringLiteral("u1"), 10));
        store(conversation(QStringLiteral("group-7"), 20));
        storeMessages({message(QStringLiteral("u1"), QStringLiteral("m1"), 10),
                       message(QStringLiteral("group-7"), QStringLiteral("m2"), 20),
                       message(QStringLiteral("gone"), QStringLiteral("m3"), 30)});

        awaitTask(repo_->wipeLocal());

        // Reads the tables themselves instead of going through the repository, so rows that a
        // repository query might leave out would still be noticed.
        QVERIFY(test::storedRows(h_->db, AppDatabase::dbConversations().name()).isEmpty());
        QVERIFY(test::storedRows(h_->db, AppDatabase::dbMessages().name()).isEmpty());
        QVERIFY(h_->server.requests().isEmpty());
    }

    // The user's changes reach the store before the server answers, and a
    // refusal (after the client's own toast) neither undoes them nor fails
    // the call.
    void userChangesAreLocalFirst_data()
    {
        // "change" turns the seeded row into the expected one, "failureLine" is the log text that
        // precedes the server's message, and "toast" tells whether a refusal is also shown to the
        // user.
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<std::function<void(Conversation&)>>("change");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("failureLine");
        QTest::addColumn<bool>("toast");

        // Used for removal, where no row is left to compare; "removed" decides there, and the
        // edited expectation is never read.
        const auto none = [](Conversation&) {};
        // Each operation is listed twice, once with the server accepting and once refusing, which
        // gives eight rows. The expected store is the same in both; the log line and the toast are
        // what differ.
        for (const bool refused : {false, true}) {
            const char* how = refused ? "refused" : "accepted";
            QTest::addRow("pin, %s", how)
                << Operation([](ConversationRepository& r) { return r.setTop("u1", 1, 0); })
                << QStringLiteral("setChatTop")
                << QJsonObject{{"id", "u1"}, {"is_top", 1}, {"is_group", 0}} << refused
                << std::function<void(Conversation&)>([](Conversation& c) { c.isTop = 1; }) << false
                << QStringLiteral("[会话] 置顶同步失败：") << true;
            // The argument order is value, then group flag: setNotice("u1", 0, 1) must send
            // is_notice 0 and is_group 1. Using different numbers for the two catches a swap.
            QTest::addRow("mute a group, %s", how)
                << Operation([](ConversationRepository& r) { return r.setNotice("u1", 0, 1); })
                << QStringLiteral("isNotice")
                << QJsonObject{{"id", "u1"}, {"is_notice", 0}, {"is_group", 1}} << refused
                << std::function<void(Conversation&)>([](Conversation& c) { c.isNotice = 0; })
                << false << QStringLiteral("[会话] 免打扰同步失败：") << true;
            // The one operation here whose refusal is expected without a toast: it is logged and
            // nothing more.
            QTest::addRow("clear the mention mark, %s", how)
                << Operation([](ConversationRepository& r) { return r.clearAt("u1"); })
                << QStringLiteral("readAtMsg") << QJsonObject{{"toContactId", "u1"}} << refused
                << std::function<void(Conversation&)>([](Conversation& c) { c.isAt = 0; }) << false
                << QStringLiteral("[会话] 清 @ 失败：") << false;
            QTest::addRow("remove, %s", how)
                << Operation([](ConversationRepository& r) { return r.remove("u1", 0); })
                << QStringLiteral("delChat") << QJsonObject{{"id", "u1"}, {"is_group", 0}}
                << refused << std::function<void(Conversation&)>(none) << true
                << QStringLiteral("[会话] 删除同步失败：") << true;
        }
    }

    void userChangesAreLocalFirst()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        QFETCH(bool, refused);
        QFETCH(std::function<void(Conversation&)>, change);
        QFETCH(bool, removed);
        QFETCH(QString, failureLine);
        QFETCH(bool, toast);

        // Unread, mention count and draft are given values that differ from a fresh row, so an
        // operation that rewrote the whole row instead of its own column would fail the comparison
        // below.
        Conversation before = conversation(QStringLiteral("u1"), 50);
        before.unread = 3;
        before.isAt = 2;
        before.draft = QStringLiteral("half typed");
        store(before);
        store(conversation(QStringLiteral("u2"), 40));
        storeMessages({message(QStringLiteral("u1"), QStringLiteral("a"), 1),
                       message(QStringLiteral("u1"), QStringLiteral("b"), 2),
                       message(QStringLiteral("u2"), QStringLiteral("c"), 3)});
        // The expectation is the seeded row with one edit applied, so every column the operation
        // should leave alone is checked as well.
        Conversation expected = before;
        change(expected);

        const FakeReply reply = refused ? refusal(kRefusal) : FakeReply::ok();
        // Holding the reply gives the test a moment when the request has been received but not
        // answered, which is when the local write must already be visible.
        h_->server.setReply(kIm + path, reply.heldUntilReleased());
        LogCapture logs;
        // The probe runs the operation without blocking the test. Awaiting it here instead would
        // never return, as the reply is released further down by this same function.
        TaskProbe<> probe(operation(*repo_));
        QVERIFY(h_->server.waitForRequests(1));

        // The server has not answered yet: the store already shows the change.
        const auto whileWaiting = stored(QStringLiteral("u1"));
        // Removal is local first too: while the request is still waiting, the row must already be
        // gone for that case and present for the others.
        QCOMPARE(whileWaiting.has_value(), !removed);
        if (!removed) {
            Conversation seen = *whileWaiting;
            QCOMPARE(seen, expected);
        }

        // Exactly one reply was being held, so the operation had one request waiting, and letting
        // it go is what allows the probe to finish.
        QCOMPARE(h_->server.releaseHeld(), 1);
        QVERIFY(QTest::qWaitFor([&] { return probe.done(); }, 5000));
        // Must hold for a refused request too: the operation completes normally and the refusal
        // reaches the caller only through the log and the toast.
        QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));

        // Compares the complete list of bodies, so a second request to the same path or an extra
        // field in the body fails, not just a wrong value.
        QCOMPARE(h_->bodiesTo(kIm + path), QList<QJsonObject>{body});
        // Read again after the answer: a refusal must not roll the row back, and an acceptance
        // must not write anything further into it.
        const auto after = stored(QStringLiteral("u1"));
        QCOMPARE(after.has_value(), !removed);
        if (!removed)
            QCOMPARE(*after, expected);
        // Removing a conversation takes its messages along, so u1 drops from two to none; the
        // other operations leave both. The neighbour u2 keeps its single message and its time in
        // every case.
        QCOMPARE(messagesOf(QStringLiteral("u1")).size(), removed ? 0 : 2);
        QCOMPARE(messagesOf(QStringLiteral("u2")).size(), 1);
        QCOMPARE(stored(QStringLiteral("u2"))->lastSendTime, 40);

        // Expects one complete line made of the prefix and the server's message when refused, and
        // no such line when accepted.
        const QStringList failures = logs.linesContaining(failureLine);
        QCOMPARE(failures, refused ? QStringList{failureLine + kRefusal} : QStringList());
        QCOMPARE(h_->deliveredToasts(), refused && toast ? QStringList{kRefusal} : QStringList());
    }

    // The counterpart of the refusal case: a failure of the local write does reach the caller.
    // Because the write comes before the request, the exception also keeps the server from hearing
    // of a change the store does not hold.
    void aFailingStoreSkipsTheServer()
    {
        AppDatabase broken{QString()};
        ConversationRepository repo(broken, *h_->chat, h_->cleared, h_->clock);
        // An accepting reply is prepared, so a request that did go out would succeed and show up
        // in the recorded requests checked at the end.
        h_->server.setReply(kIm + QStringLiteral("setChatTop"), FakeReply::ok());
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(repo.setTop("u1", 1, 0)));
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(repo.remove("u1", 0)));
        QVERIFY(h_->server.requests().isEmpty());
    }

    // Each row names an operation that stays on this device and the edit it should make to the
    // seeded row. Whatever the edit leaves out is expected to keep its value.
    void localEditsTouchOnlyTheirColumns_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<std::function<void(Conversation&)>>("change");

        using Change = std::function<void(Conversation&)>;
        QTest::addRow("mark unread")
            << Operation([](ConversationRepository& r) { return r.markUnread("u1"); })
            << Change([](Conversation& c) { c.unread = 1; });
        // Unread goes from 3 to 0 while the mention count stays at 2; clearing mentions is a
        // separate operation, clearAt().
        QTest::addRow("mark read keeps the mention count")
            << Operation([](ConversationRepository& r) { return r.markReadLocally("u1"); })
            << Change([](Conversation& c) { c.unread = 0; });
        // Blanks the text and both counters but leaves the last send time at 50, so the row does
        // not change its place in a list ordered by time.
        QTest::addRow("clear the preview")
            << Operation([](ConversationRepository& r) { return r.clearPreview("u1"); })
            << Change([](Conversation& c) {
                   c.lastContent.clear();
                   c.unread = 0;
                   c.isAt = 0;
               });
        QTest::addRow("save a draft")
            << Operation([](ConversationRepository& r) { return r.saveDraft("u1", "next words"); })
            << Change([](Conversation& c) { c.draft = QStringLiteral("next words"); });
        QTest::addRow("rename") << Operation([](ConversationRepository& r) {
            return r.renameLocal("u1", "Zoe");
        }) << Change([](Conversation& c) { c.displayName = QStringLiteral("Zoe"); });
        QTest::addRow("online") << Operation([](ConversationRepository& r) {
            return r.setOnline("u1", 1);
        }) << Change([](Conversation& c) { c.isOnline = 1; });
        // The patch holds name, mute and pin as optional values, and an absent one leaves its
        // column alone. Here the name alone is written.
        QTest::addRow("server patch of the name only") << Operation([](ConversationRepository& r) {
            return r.applyServerPatch("u1", {QStringLiteral("From frame"), {}, {}});
        }) << Change([](Conversation& c) { c.displayName = QStringLiteral("From frame"); });
        // A present 0 is a real value and must be written, unlike an absent one: mute becomes 0
        // and pin becomes 1, while the missing name leaves the display name as it was.
        QTest::addRow("server patch of mute and pin") << Operation([](ConversationRepository& r) {
            return r.applyServerPatch("u1", {std::nullopt, 0, 1});
        }) << Change([](Conversation& c) {
            c.isNotice = 0;
            c.isTop = 1;
        });
        // With nothing present in the patch the row must come out exactly as it went in.
        QTest::addRow("an empty server patch")
            << Operation([](ConversationRepository& r) { return r.applyServerPatch("u1", {}); })
            << Change([](Conversation&) {});
        // An edit for an unknown id must neither fail nor create a row; the id list checked
        // afterwards still holds u1 alone.
        QTest::addRow("an id without a row")
            << Operation([](ConversationRepository& r) { return r.markUnread("nobody"); })
            << Change([](Conversation&) {});
    }

    void localEditsTouchOnlyTheirColumns()
    {
        QFETCH(Operation, operation);
        QFETCH(std::function<void(Conversation&)>, change);

        Conversation before = conversation(QStringLiteral("u1"), 50);
        before.unread = 3;
        before.isAt = 2;
        before.draft = QStringLiteral("half typed");
        // The free-form JSON is seeded too, so an edit that dropped or rebuilt it would show up in
        // the whole-row comparison.
        before.extra = QJsonObject{{"notice", "be kind"}};
        store(before);
        Conversation expected = before;
        change(expected);

        awaitTask(operation(*repo_));

        // The row comparison covers the edited column and the untouched ones; the id list shows
        // that nothing was added, and the empty request list that the edit stayed local.
        QCOMPARE(*stored(QStringLiteral("u1")), expected);
        QCOMPARE(storedIds(), QStringList{QStringLiteral("u1")});
        QVERIFY(h_->server.requests().isEmpty());
    }

    // Every stored message of the conversation, not only the newest page,
    // and none of another conversation.
    void markReadLocallyReadsTheWholeHistory()
    {
        // The stored unread count matches the 45 unread messages added below, so both the counter
        // and the messages have to be cleared for the test to pass.
        Conversation c = conversation(QStringLiteral("u1"), 100);
        c.unread = 45;
        store(c);
        QList<Message> messages;
        for (int i = 0; i < 45; ++i)
            messages.append(message(QStringLiteral("u1"), QStringLiteral("m%1").arg(i), i + 1));
        // Belongs to another conversation and has a send time inside u1's range of 1 to 45, so an
        // update that selected by time alone would mark it read as well.
        messages.append(message(QStringLiteral("u2"), QStringLiteral("other"), 5));
        storeMessages(messages);

        awaitTask(repo_->markReadLocally(QStringLiteral("u1")));

        const QStringList u1 = messagesOf(QStringLiteral("u1"));
        QCOMPARE(u1.size(), 45);
        // An entry ends in ":0" when its message is unread, so an empty filter result means that
        // no message of u1 was missed.
        QCOMPARE(u1.filter(QStringLiteral(":0")), QStringList());
        QCOMPARE(messagesOf(QStringLiteral("u2")), QStringList{QStringLiteral("other:0")});
        QCOMPARE(stored(QStringLiteral("u1"))->unread, 0);
    }

    // The server's list replaces pin, mute and counts; drafts stay; rows it
    // leaves out go (their messages stay); an empty answer changes nothing.
    void syncReplacesTheListAndKeepsDrafts()
    {
        // Sets up one row of each kind: a has a draft and is in the server's list, b is stored but
        // left out of it, and c will arrive from the list alone.
        Conversation a = conversation(QStringLiteral("a"), 10);
        a.draft = QStringLiteral("typing");
        store(a);
        awaitTask(repo_->ensureFromContact(Contact{QStringLiteral("b"), QStringLiteral("Bea")}));
        storeMessages({message(QStringLiteral("b"), QStringLiteral("mb"), 3)});

        // Pinned while the server refuses: pinned at once, logged.
        h_->server.setReply(kIm + QStringLiteral("setChatTop"), refusal(kRefusal));
        // Returns normally although the server refuses. The local pin of 1 now disagrees with the
        // server, which is what lets the later sync show that the list wins.
        awaitTask(repo_->setTop(QStringLiteral("a"), 1, 0));
        QCOMPARE(stored(QStringLiteral("a"))->isTop, 1);

        // The second entry has an empty id and must be skipped. The third uses "name" in place of
        // "displayName" and omits most fields, so a sparse entry has to be accepted too.
        const QJsonArray list{
            QJsonObject{{"id", "a"},
                        {"displayName", "Anna"},
                        {"lastSendTime", 20},
                        {"is_top", 0},
                        {"unread", 4},
                        {"is_notice", 0}},
            QJsonObject{{"id", ""}, {"displayName", "nameless"}},
            QJsonObject{{"id", "c"}, {"name", "Cleo"}, {"lastSendTime", 30}},
        };
        h_->server.setReply(kIm + QStringLiteral("getContacts"), FakeReply::ok(list));
        const QList<Conversation> received = awaitTask(repo_->syncFromServer());

        // Three entries were sent and two come back, as the one without an id is dropped before
        // the result is returned and stored.
        QCOMPARE(received.size(), 2);
        // b is gone because the list did not name it, and c comes before a because its last time
        // is later, 30 against 20.
        QCOMPARE(storedIds(), (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
        const Conversation storedA = *stored(QStringLiteral("a"));
        // The pin made above was finished before this list was requested, so the server's 0
        // replaces it. The draft, which the list does not carry, survives the same write.
        QCOMPARE(storedA.isTop, 0);
        QCOMPARE(storedA.unread, 4);
        QCOMPARE(storedA.isNotice, 0);
        QCOMPARE(storedA.draft, QStringLiteral("typing"));
        // b's message outlives its conversation row and is still unread: leaving a conversation
        // out of the list is not the same as removing it with remove().
        QCOMPARE(messagesOf(QStringLiteral("b")), QStringList{QStringLiteral("mb:0")});

        LogCapture logs;
        // An empty array is a successful answer, yet treating it like any other list would delete
        // every row. The store must stay as it was, with one log line telling why.
        h_->server.setReply(kIm + QStringLiteral("getContacts"), FakeReply::ok(QJsonArray{}));
        QVERIFY(awaitTask(repo_->syncFromServer()).isEmpty());
        QCOMPARE(storedIds(), (QStringList{QStringLiteral("c"), QStringLiteral("a")}));
        QCOMPARE(logs.linesContaining(QStringLiteral("[会话] 服务端返回空列表")).size(), 1);
    }

    // A change the user makes while a list is on its way is newer than that
    // list: the list's other columns land, the change stays. A list fetched
    // after the change rules again.
    void aChangeDuringAListFetchWins_data()
    {
        // "changedId" names the row to inspect, which differs from a only when the change creates
        // a conversation the server's list does not know.
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<std::function<void(Conversation&)>>("change");
        QTest::addColumn<QString>("changedId");
        QTest::addColumn<bool>("removed");

        QTest::addRow("pin") << Operation([](ConversationRepository& r) { return r.setTop("a", 1, 0); })
                             << std::function<void(Conversation&)>([](Conversation& c) { c.isTop = 1; })
                             << QStringLiteral("a") << false;
        QTest::addRow("mute")
            << Operation([](ConversationRepository& r) { return r.setNotice("a", 0, 0); })
            << std::function<void(Conversation&)>([](Conversation& c) { c.isNotice = 0; })
            << QStringLiteral("a") << false;
        QTest::addRow("read")
            << Operation([](ConversationRepository& r) { return r.markReadLocally("a"); })
            << std::function<void(Conversation&)>([](Conversation& c) { c.unread = 0; })
            << QStringLiteral("a") << false;
        QTest::addRow("delete")
            << Operation([](ConversationRepository& r) { return r.remove("a", 0); })
            << std::function<void(Conversation&)>([](Conversation&) {}) << QStringLiteral("a")
            << true;
        // The lambda is itself a coroutine so that the conversation returned by
        // ensureFromContact() can be dropped; an Operation has to return a task without a value.
        QTest::addRow("a conversation begun")
            << Operation([](ConversationRepository& r) -> QCoro::Task<> {
                   co_await r.ensureFromContact(Contact{"n", "Nia"});
               })
            << std::function<void(Conversation&)>([](Conversation&) {}) << QStringLiteral("n")
            << false;
    }

    void aChangeDuringAListFetchWins()
    {
        QFETCH(Operation, operation);
        QFETCH(std::function<void(Conversation&)>, change);
        QFETCH(QString, changedId);
        QFETCH(bool, removed);

        store(conversation(QStringLiteral("a"), 10));
        store(conversation(QStringLiteral("b"), 5));
        // For a, the list contradicts each of the changes: pin 0, mute flag 1 and unread 4.
        // Whichever operation runs, its value can survive only if the sync leaves that column
        // alone.
        const QJsonArray list{
            QJsonObject{{"id", "a"},
                        {"displayName", "Anna"},
                        {"lastContent", "server words"},
                        {"lastSendTime", 20},
                        {"is_top", 0},
                        {"is_notice", 1},
                        {"unread", 4}},
            QJsonObject{{"id", "b"}, {"displayName", "Bea"}, {"lastSendTime", 15}},
        };
        h_->server.setReply(kIm + QStringLiteral("getContacts"),
                            FakeReply::ok(list).heldUntilReleased());
        TaskProbe<QList<Conversation>> fetch(repo_->syncFromServer());
        // Waiting for the request to arrive makes sure the fetch began before the change. Without
        // this the change might come first, and then the list would rightly win.
        QVERIFY(h_->server.waitForRequests(1));

        // Runs to its end while the list is still held back, so the change is in the store before
        // the older list can be applied.
        awaitTask(operation(*repo_));
        const std::optional<Conversation> changed = stored(changedId);
        QCOMPARE(changed.has_value(), !removed);

        QCOMPARE(h_->server.releaseHeld(), 1);
        QVERIFY(QTest::qWaitFor([&] { return fetch.done(); }, 5000));
        QVERIFY2(fetch.succeeded(), qPrintable(fetch.errorText()));

        const std::optional<Conversation> after = stored(changedId);
        QCOMPARE(after.has_value(), !removed);
        // Both must hold in the same row: columns the user did not touch come from the list, and
        // the touched one keeps the user's value. For a pin that means the name "Anna" and unread
        // 4 together with isTop 1.
        if (changedId == QStringLiteral("a") && !removed) {
            // The list's words and time landed; the change stayed.
            Conversation expected = *after;
            expected.displayName = QStringLiteral("Anna");
            expected.lastContent = QStringLiteral("server words");
            // Takes the time from the same parser the server's JSON goes through, so the
            // expectation does not depend on how that parser treats the raw 20.
            expected.lastSendTime = Conversation::fromServerJson(list.at(0).toObject()).lastSendTime;
            expected.isTop = 0;
            expected.isNotice = 1;
            expected.unread = 4;
            // Applied last, on top of the server's values, because the user's change has the final
            // say: for "read", unread is first set to 4 and then to 0.
            change(expected);
            QCOMPARE(*after, expected);
        } else if (!removed) {
            // The new conversation n is missing from the held list and would normally be deleted
            // by it. It must survive unchanged, since it was begun after the list was asked for.
            QCOMPARE(*after, *changed);
        }
        // The rest of the late list is still applied: protecting the changed row must not cause
        // the whole answer to be thrown away.
        QCOMPARE(stored(QStringLiteral("b"))->displayName, QStringLiteral("Bea"));

        // The next list was read after the change: it holds.
        h_->server.setReply(kIm + QStringLiteral("getContacts"), FakeReply::ok(list));
        // Protection ends with the fetch that was under way. After this one, a deleted a is back,
        // n is gone and the server's pin, mute and unread hold, so the same checks fit all five
        // rows.
        awaitTask(repo_->syncFromServer());
        QCOMPARE(storedIds(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(stored(QStringLiteral("a"))->isTop, 0);
        QCOMPARE(stored(QStringLiteral("a"))->isNotice, 1);
        QCOMPARE(stored(QStringLiteral("a"))->unread, 4);
    }

    // A failed sync is reported twice, as an exception to the caller and as a toast to the user,
    // in contrast to the user changes above, which swallow a refusal. The stored rows must not be
    // touched.
    void syncFailureReachesTheCallerAndKeepsTheList()
    {
        store(conversation(QStringLiteral("a"), 10));
        h_->server.setReply(kIm + QStringLiteral("getContacts"), refusal(kRefusal));
        QVERIFY_THROWS_EXCEPTION(ApiException, awaitTask(repo_->syncFromServer()));
        QCOMPARE(storedIds(), QStringList{QStringLiteral("a")});
        QCOMPARE(h_->deliveredToasts(), QStringList{kRefusal});
    }

    // After the user cleared a conversation's history, the server still
    // reporting that same last message shows no preview and nothing unread.
    void syncBlanksAClearedPreview_data()
    {
        QTest::addColumn<qint64>("clearedUpTo");
        QTest::addColumn<qint64>("serverTime");
        QTest::addColumn<bool>("blank");

        constexpr qint64 t = 1'700'000'000'500;
        // The first two rows sit on either side of the limit: a server time equal to the cleared
        // time blanks the preview, and one unit later counts as a new message and is shown.
        QTest::addRow("same last message") << t << t << true;
        QTest::addRow("a newer message") << t << t + 1 << false;
        // Two zero times are equal, yet nothing may be blanked: 0 means that there is no time to
        // compare, not that both sides speak of the same message.
        QTest::addRow("no time on either side") << qint64(0) << qint64(0) << false;
    }

    void syncBlanksAClearedPreview()
    {
        QFETCH(qint64, clearedUpTo);
        QFETCH(qint64, serverTime);
        QFETCH(bool, blank);

        // The mark has to be in place before the sync starts, since the sync compares the reported
        // time with it.
        h_->settle(h_->cleared.mark(QStringLiteral("a"), {QStringLiteral("m1")}, clearedUpTo));
        h_->server.setReply(kIm + QStringLiteral("getContacts"),
                            FakeReply::ok(QJsonArray{QJsonObject{{"id", "a"},
                                                                 {"lastContent", "see you"},
                                                                 {"lastSendTime", serverTime},
                                                                 {"unread", 2},
                                                                 {"is_at", 1}}}));
        awaitTask(repo_->syncFromServer());

        const Conversation a = *stored(QStringLiteral("a"));
        QCOMPARE(a.lastContent, blank ? QString() : QStringLiteral("see you"));
        QCOMPARE(a.unread, blank ? 0 : 2);
        QCOMPARE(a.isAt, blank ? 0 : 1);
        // The time is kept even when the preview is blanked, so clearing a history does not move
        // the conversation within the list.
        QCOMPARE(a.lastSendTime, serverTime);
    }

    // The expected counts start from the seeded row with unread 2 and mention count 1. "known"
    // says whether that row is stored beforehand, "applied" whether the message should change the
    // store at all.
    void incomingMessages_data()
    {
        QTest::addColumn<QString>("conversationId");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("mentioned");
        QTest::addColumn<bool>("known");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<qint64>("isAt");

        const QStringList none;
        // System notices are not counted as conversation messages: even with a stored row under
        // that id, nothing is written and the result is empty.
        QTest::addRow("system notices")
            << "system"
            << "peer" << none << true << false << qint64(0) << qint64(0);
        QTest::addRow("no conversation")
            << ""
            << "peer" << none << false << false << qint64(0) << qint64(0);
        // Without a stored row the message creates one, counting from zero: unread 0 + 1 = 1, and
        // no mention.
        QTest::addRow("a new conversation")
            << "u9"
            << "peer" << none << false << true << qint64(1) << qint64(0);
        // One message from a peer adds one to unread, 2 + 1 = 3, and leaves the mention count at
        // 1.
        QTest::addRow("a known one") << "u9"
                                     << "peer" << none << true << true << qint64(3) << qint64(1);
        // The sender is the current user, so unread stays at 2, while preview and time are still
        // updated as for any other message.
        QTest::addRow("my own, from another device")
            << "u9"
            << "me" << none << true << true << qint64(2) << qint64(1);
        // Being among the mentioned ids raises both counters: unread 2 + 1 = 3 and mentions 1 + 1
        // = 2. The other id in the list shows that the user need not be the first or the only one
        // mentioned.
        QTest::addRow("mentioning me")
            << "u9"
            << "peer" << QStringList{"x", "me"} << true << true << qint64(3) << qint64(2);
    }

    void incomingMessages()
    {
        QFETCH(QString, conversationId);
        QFETCH(QString, from);
        QFETCH(QStringList, mentioned);
        QFETCH(bool, known);
        QFETCH(bool, applied);
        QFETCH(qint64, unread);
        QFETCH(qint64, isAt);

        Conversation before =
            conversation(conversationId.isEmpty() ? QStringLiteral("x") : conversationId, 10);
        before.unread = 2;
        before.isAt = 1;
        before.isTop = 1;
        before.isNotice = 0;
        before.draft = QStringLiteral("draft");
        if (known)
            store(before);
        const QStringList idsBefore = storedIds();

        Message m = message(conversationId, QStringLiteral("new"), 99, from);
        m.fromUserName = QStringLiteral("Peer");
        m.atUsers = mentioned;
        const std::optional<Conversation> result =
            awaitTask(repo_->applyIncomingMessage(m, QStringLiteral("me")));

        QCOMPARE(result.has_value(), applied);
        if (!applied) {
            // A message that is not applied must leave no trace: no row is created, and a row that
            // was already there stays equal in every column.
            QCOMPARE(storedIds(), idsBefore);
            if (known)
                QCOMPARE(*stored(before.id), before);
            return;
        }
        const Conversation after = *stored(conversationId);
        // The returned conversation is the row as stored after the write, so a caller can use it
        // without reading again.
        QCOMPARE(*result, after);
        QCOMPARE(after.lastContent, m.content);
        QCOMPARE(after.lastSendTime, 99);
        QCOMPARE(after.unread, unread);
        QCOMPARE(after.isAt, isAt);
        // A known row keeps its mute flag of 0, its pin and its draft. A created one gets the
        // defaults: flag 1, not pinned, no draft.
        QCOMPARE(after.isNotice, known ? 0 : 1);
        QCOMPARE(after.isTop, known ? 1 : 0);
        QCOMPARE(after.draft, known ? QStringLiteral("draft") : QString());
    }

    // A rename that lands while the incoming message is being applied
    // survives: only the message's columns are written.
    void incomingMessageKeepsAConcurrentRename()
    {
        // Both tasks are started before either is waited for, so they overlap. Writing back a
        // complete row that was read before the rename would restore the old name.
        store(conversation(QStringLiteral("u1"), 10));
        TaskProbe<std::optional<Conversation>> incoming(repo_->applyIncomingMessage(
            message(QStringLiteral("u1"), QStringLiteral("m"), 50), QStringLiteral("me")));
        TaskProbe<> rename(repo_->renameLocal(QStringLiteral("u1"), QStringLiteral("Renamed")));
        QVERIFY(QTest::qWaitFor([&] { return incoming.done() && rename.done(); }, 5000));
        QVERIFY(incoming.succeeded() && rename.succeeded());

        const Conversation after = *stored(QStringLiteral("u1"));
        QCOMPARE(after.displayName, QStringLiteral("Renamed"));
        QCOMPARE(after.lastSendTime, 50);
        QCOMPARE(after.unread, 1);
    }

    // A mark-read issued while an incoming message is being counted is
    // never undone by counts read before it: the message counts first, then
    // the mark-read clears it, as the two were asked for.
    void incomingMessageNeverUndoesAConcurrentMarkRead_data()
    {
        QTest::addColumn<bool>("mentioned");
        QTest::addRow("plain") << false;
        QTest::addRow("mentioning me") << true;
    }
    void incomingMessageNeverUndoesAConcurrentMarkRead()
    {
        QFETCH(bool, mentioned);
        Conversation before = conversation(QStringLiteral("u1"), 10);
        // Starting from 3 instead of 0 makes a lost mark-read visible: counts written back late
        // would leave 4 in the row.
        before.unread = 3;
        store(before);
        Message m = message(QStringLiteral("u1"), QStringLiteral("m"), 50);
        if (mentioned)
            m.atUsers = QStringList{QStringLiteral("me")};
        // The start order is part of the test: the message is asked for first and the mark-read
        // second, and the results below hold for that order alone.
        TaskProbe<std::optional<Conversation>> incoming(
            repo_->applyIncomingMessage(m, QStringLiteral("me")));
        TaskProbe<> read(repo_->markReadLocally(QStringLiteral("u1")));
        QVERIFY(QTest::qWaitFor([&] { return incoming.done() && read.done(); }, 5000));
        QVERIFY(incoming.succeeded() && read.succeeded());
        // The message's own result still reports 3 + 1 = 4, the count at the moment it was
        // applied, although the row ends at 0 once the mark-read has run.
        QCOMPARE(incoming.value()->unread, 4);

        const Conversation after = *stored(QStringLiteral("u1"));
        QCOMPARE(after.unread, 0);
        // Marking read does not clear mentions, so one raised by the message remains: 0 + 1 = 1.
        // It also proves that the message was counted and not skipped.
        QCOMPARE(after.isAt, mentioned ? 1 : 0);
        QCOMPARE(after.lastContent, QStringLiteral("text m"));
    }

    void watchOneFollowsTheRow()
    {
        // Declared before the watch because the callback appends to it by reference; in this order
        // the list is still alive when the watch is destroyed.
        QList<std::optional<Conversation>> seen;
        auto watch =
            repo_->watchOne(QStringLiteral("u1"), [&seen](const auto& c) { seen.append(c); });
        store(conversation(QStringLiteral("other"), 5));
        barrier(h_->db);
        QVERIFY(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 5000));
        // While the row does not exist the callback receives an empty value, and storing a
        // different conversation does not change that.
        QVERIFY(!seen.last().has_value());

        awaitTask(repo_->ensureFromContact(Contact{QStringLiteral("u1"), QStringLiteral("Una")}));
        QVERIFY(QTest::qWaitFor([&] { return seen.last().has_value(); }, 5000));
        QCOMPARE(seen.last()->displayName, QStringLiteral("Una"));

        // Removal is reported as an empty value again, so a listener can tell a deleted row from
        // one that has merely changed.
        awaitTask(repo_->removeLocal(QStringLiteral("u1")));
        QVERIFY(QTest::qWaitFor([&] { return !seen.last().has_value(); }, 5000));
    }

    void ensureFromContactMakesOnceAndNeverOverwrites()
    {
        // Fills the contact fields a conversation takes over, with a role and a group flag that
        // differ from the defaults so that an uncopied one is noticed.
        Contact group;
        group.id = QStringLiteral("group-3");
        group.realName = QStringLiteral("Hikers");
        group.avatar = QStringLiteral("https://cdn.example/h.png");
        group.isGroup = 1;
        group.role = 2;
        group.isOnline = 1;

        const Conversation made = awaitTask(repo_->ensureFromContact(group));
        // Fields not set here must be at their defaults in the new row; the display name is taken
        // from the contact's real name.
        Conversation expected;
        expected.id = group.id;
        expected.displayName = QStringLiteral("Hikers");
        expected.avatar = group.avatar;
        expected.isGroup = 1;
        expected.role = 2;
        expected.isOnline = 1;
        QCOMPARE(made, expected);
        QCOMPARE(*stored(group.id), expected);

        // The draft marks the existing row. The second call must return that row, draft included,
        // and ignore the contact's new name instead of writing it.
        awaitTask(repo_->saveDraft(group.id, QStringLiteral("hello")));
        group.realName = QStringLiteral("Renamed hikers");
        QCOMPARE(awaitTask(repo_->ensureFromContact(group)).draft, QStringLiteral("hello"));
        QCOMPARE(stored(group.id)->displayName, QStringLiteral("Hikers"));

        // The JSON variant follows the same rule: an id that already has a row is left alone,
        // whatever name comes with it.
        awaitTask(repo_->ensureFromContactInfo(
            QJsonObject{{"id", "group-3"}, {"displayName", "Other name"}}));
        QCOMPARE(stored(group.id)->displayName, QStringLiteral("Hikers"));
        // Without an id no row is made and the call does not fail. In the next call the numeric id
        // 42 is accepted and stored as the text "42".
        awaitTask(repo_->ensureFromContactInfo(QJsonObject{{"displayName", "no id"}}));
        awaitTask(repo_->ensureFromContactInfo(QJsonObject{{"id", 42}, {"displayName", "Mo"}}));
        QCOMPARE(storedIds(), (QStringList{QStringLiteral("group-3"), QStringLiteral("42")}));
        QCOMPARE(stored(QStringLiteral("42"))->displayName, QStringLiteral("Mo"));
    }

    // The three lists of the home shell: the whole list, the visible one
    // (hidden ids left out) and its badge figures, each following the store
    // and the hidden set.
    void listProvidersFollowTheStoreAndTheHiddenSet()
    {
        // No FrameTicks is passed, so the test has no frames to drive and simply waits until the
        // models have caught up with the store.
        ListRig rig(*repo_, *h_->store);
        ConversationListModel& all = rig.all;
        HiddenConversationsNotifier& hidden = rig.hidden;
        VisibleConversations& visible = rig.visible;
        ConversationTotals& totals = rig.totals;
        QSignalSpy totalsChanged(&totals, &ConversationTotals::totalsChanged);

        // Has the oldest time of the three, 0, yet is expected first: pinned rows come before the
        // others, which follow by time, 30 before 20.
        Conversation pinned = conversation(QStringLiteral("p"), 0);
        pinned.isTop = 1;
        Conversation busy = conversation(QStringLiteral("b"), 30);
        busy.unread = 4;
        busy.isAt = 1;
        Conversation quiet = conversation(QStringLiteral("q"), 20);
        quiet.unread = 2;
        store(busy);
        store(quiet);
        store(pinned);
        QVERIFY(QTest::qWaitFor([&] { return all.count() == 3; }, 5000));

        const auto idsOf = [](const ConversationListModel& model) {
            QStringList ids;
            for (int row = 0; row < model.rowCount(); ++row)
                ids.append(model.index(row).data(ConversationListModel::IdRole).toString());
            return ids;
        };
        QCOMPARE(idsOf(all), (QStringList{"p", "b", "q"}));
        QCOMPARE(idsOf(visible), (QStringList{"p", "b", "q"}));
        // Sums over the visible rows: 0 + 4 + 2 = 6 unread, and one mention from b.
        QCOMPARE(totals.unread(), 6);
        QCOMPARE(totals.at(), 1);

        // Hiding b filters the visible list alone. The totals are computed from that list, so they
        // lose its share, 6 - 4 = 2 unread and no mention, while the full list still shows the
        // row.
        h_->settle(hidden.hide(QStringLiteral("b")));
        QCOMPARE(idsOf(visible), (QStringList{"p", "q"}));
        QCOMPARE(idsOf(all), (QStringList{"p", "b", "q"}));
        QCOMPARE(totals.unread(), 2);
        QCOMPARE(totals.at(), 0);
        // Holds the visible conversations that have something unread: p is visible but has
        // nothing, and b is hidden.
        QCOMPARE(totals.ids(), QStringList{"q"});

        const qsizetype signalsBefore = totalsChanged.size();
        awaitTask(repo_->markReadLocally(QStringLiteral("q")));
        QVERIFY(QTest::qWaitFor([&] { return totals.unread() == 0; }, 5000));
        // One change in the store must lead to one notice from the totals; a second one would make
        // listeners update for nothing.
        QCOMPARE(totalsChanged.size(), signalsBefore + 1);
        // Row 1 is q here, since b is still hidden and the visible list is p, q.
        QCOMPARE(visible.index(1).data(ConversationListModel::UnreadRole).toLongLong(), 0);

        // The count of b was kept while it was hidden, so showing it again brings back its 4,
        // added to the 0 left in q.
        h_->settle(hidden.show(QStringLiteral("b")));
        QCOMPARE(totals.unread(), 4);
    }

    // Lists the watch delivers between two frames are applied once, at the
    // frame, the newest only: one set of row changes from the list shown to
    // the newest one (not one per delivery), one notice to the visible list
    // and the totals, and a selected row and the rows around it keep their
    // place in the views.
    void listsDeliveredBetweenFramesAreAppliedOnce()
    {
        store(conversation(QStringLiteral("a"), 30));
        store(conversation(QStringLiteral("b"), 20));
        store(conversation(QStringLiteral("c"), 10));
        // Declared before the rig, which keeps using it, so it is destroyed after the rig.
        ManualFrameTicks ticks;
        ListRig rig(*repo_, *h_->store, &ticks);
        ConversationListModel& all = rig.all;
        VisibleConversations& visible = rig.visible;
        // Accepts either state, the first list already applied or still waiting for a frame; the
        // tick that follows brings both to the same starting point.
        QVERIFY(QTest::qWaitFor([&] { return all.count() == 3 || ticks.pending() > 0; }, 5000));
        ticks.tick();
        const auto idsOf = [](const ConversationListModel& model) {
            QStringList ids;
            for (const Conversation& c : model.conversations())
                ids.append(c.id);
            return ids;
        };
        QCOMPARE(idsOf(visible), (QStringList{"a", "b", "c"}));

        QItemSelectionModel selection(&visible);
        selection.select(visible.index(0), QItemSelectionModel::ClearAndSelect);
        // A persistent index is updated by the model's own row signals, so it shows whether b can
        // be followed to its new place. After a reset it would no longer be valid.
        const QPersistentModelIndex shownB(visible.index(1));
        QSignalSpy applied(&all, &ConversationListModel::conversationsChanged);
        QSignalSpy visibleApplied(&visible, &ConversationListModel::conversationsChanged);
        QSignalSpy moved(&visible, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&visible, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&visible, &QAbstractItemModel::modelReset);
        QSignalSpy totalsChanged(&rig.totals, &ConversationTotals::totalsChanged);

        // c comes to the top, then b: two lists from the store before a frame.
        const qsizetype delivered = rig.deliveries->size();
        QVERIFY(awaitTask(repo_->applyIncomingMessage(message(QStringLiteral("c"), QStringLiteral("m1"), 100),
                                                      QStringLiteral("me"))));
        QVERIFY(QTest::qWaitFor([&] { return rig.deliveries->size() == delivered + 1; }, 5000));
        QVERIFY(awaitTask(repo_->applyIncomingMessage(message(QStringLiteral("b"), QStringLiteral("m2"), 200),
                                                      QStringLiteral("me"))));
        QVERIFY(QTest::qWaitFor([&] { return rig.deliveries->size() == delivered + 2; }, 5000));
        // Two lists have arrived, but the model still shows the old order and has asked for one
        // frame, not one per delivery.
        QCOMPARE(applied.size(), 0);
        QCOMPARE(idsOf(all), (QStringList{"a", "b", "c"}));
        QCOMPARE(ticks.pending(), 1);

        ticks.tick();
        QCOMPARE(applied.size(), 1);
        QCOMPARE(visibleApplied.size(), 1);
        // Follows the newest list: b at 200, c at 100, a at 30. The list in between, with c on
        // top, is never shown.
        QCOMPARE(idsOf(all), (QStringList{"b", "c", "a"}));
        QCOMPARE(all.conversations(), awaitTask(repo_->all()));
        QCOMPARE(idsOf(visible), (QStringList{"b", "c", "a"}));
        // a went down past both: one move, and the two rows' new previews.
        QCOMPARE(resets.size(), 0);
        // Turning a, b, c into b, c, a takes a single move of a. In the signal's arguments, 1 is
        // the first moved row and 4 the destination, counted before the move, so 3 means past the
        // last row.
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.first().at(1).toInt(), 0); // from
        QCOMPARE(moved.first().at(4).toInt(), 3); // before the end
        QCOMPARE(changed.size(), 2);
        QCOMPARE(totalsChanged.size(), 1);
        // One unread message each for b and c, 1 + 1 = 2; both belong to the same frame, hence the
        // single notice above.
        QCOMPARE(rig.totals.unread(), 2);
        QCOMPARE(rig.totals.ids(), (QStringList{"b", "c"}));
        // The selection was made on row 0 and must now be on row 2, still pointing at a: it
        // follows the conversation, not the position.
        QCOMPARE(selection.selectedIndexes(), QModelIndexList{visible.index(2)});
        QCOMPARE(visible.data(selection.selectedIndexes().first(), ConversationListModel::IdRole)
                     .toString(),
                 QStringLiteral("a"));
        // The persistent index taken for b at row 1 has followed it to the top.
        QCOMPARE(shownB.row(), 0);

        // Nothing new: a frame applies nothing and asks for no other.
        ticks.tick();
        QCOMPARE(applied.size(), 1);
        QCOMPARE(ticks.pending(), 0);
    }

    // A new list is applied as row changes: the model ends as the list, no
    // reset, and each listener sees a consistent model at every step.
    void aNewListIsAppliedAsRowChanges_data()
    {
        QTest::addColumn<QStringList>("before"); // ids; "id*" marks a changed row
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("moves");
        // Moving the one row that went up is enough; shifting a, b and c down one by one would
        // take three moves and fail the count.
        QTest::newRow("one row up to the top") << QStringList{"a", "b", "c", "d", "e"}
                                               << QStringList{"d*", "a", "b", "c", "e"} << 1;
        QTest::newRow("one row down to the end") << QStringList{"a", "b", "c", "d", "e"}
                                                 << QStringList{"b", "c", "d", "e", "a*"} << 1;
        QTest::newRow("one row down to the middle") << QStringList{"a", "b", "c", "d", "e"}
                                                    << QStringList{"b", "c", "a", "d", "e"} << 1;
        QTest::newRow("a change in place") << QStringList{"a", "b", "c"}
                                           << QStringList{"a", "b*", "c"} << 0;
        // a and c keep their relative order, so dropping b and d and inserting x and y needs no
        // move at all.
        QTest::newRow("inserts and removals") << QStringList{"a", "b", "c", "d"}
                                              << QStringList{"x", "a", "c", "y"} << 0;
        // A negative number means that the count of moves is not checked; the final order, the
        // contents and the absence of a reset still are.
        QTest::newRow("reversed") << QStringList{"a", "b", "c", "d"}
                                  << QStringList{"d", "c", "b", "a"} << -1;
        QTest::newRow("everything new") << QStringList{"a", "b"} << QStringList{"c", "d", "e"}
                                        << 0;
        QTest::newRow("emptied") << QStringList{"a", "b"} << QStringList{} << 0;
        QTest::newRow("from empty") << QStringList{} << QStringList{"a", "b"} << 0;
    }
    void aNewListIsAppliedAsRowChanges()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, moves);
        // Turns the short notation into rows: "d*" becomes id d with the preview "changed", while
        // "d" keeps the preview derived from its id.
        const auto listOf = [](const QStringList& ids) {
            QList<Conversation> list;
            for (const QString& id : ids) {
                Conversation c = conversation(id.chopped(id.endsWith(u'*') ? 1 : 0), 1);
                if (id.endsWith(u'*'))
                    c.lastContent = QStringLiteral("changed");
                list.append(c);
            }
            return list;
        };
        ConversationListModel model;
        // Attached before the first list and kept for both, so the model is checked at each signal
        // it sends, not just at the end.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The starting list is set before the spies exist, so they record the step from "before"
        // to "after" alone.
        model.setConversations(listOf(before));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        const QList<Conversation> next = listOf(after);
        model.setConversations(next);
        QCOMPARE(model.conversations(), next);
        // Reads the previews through data() as a view would, which catches a row whose content was
        // replaced in the list but is served wrongly by its role.
        for (int row = 0; row < next.size(); ++row)
            QCOMPARE(model.index(row).data(ConversationListModel::LastContentRole).toString(),
                     next.at(row).lastContent);
        QCOMPARE(resets.size(), 0);
        if (moves >= 0)
            QCOMPARE(moved.size(), moves);
    }

    // An incoming message into a store of 5,000 conversations costs the list
    // one row move and one changed row: no reset, nothing inserted or removed.
    void anIncomingMessageMovesOneRowOfALargeList()
    {
        QList<Conversation> listed;
        // Times fall by one per row, so c0 is the newest and the row number equals the number in
        // the id: c2500 starts at row 2500.
        for (int i = 0; i < 5000; ++i)
            listed.append(conversation(QStringLiteral("c%1").arg(i), 1'000'000 - i));
        // Stores the whole list with one DAO call before the rig exists, so the models get it as
        // their first list and no server reply is needed.
        awaitTask(dao().syncConversations(listed));

        ListRig rig(*repo_, *h_->store);
        ConversationListModel& all = rig.all;
        VisibleConversations& visible = rig.visible;
        ConversationTotals& totals = rig.totals;
        QVERIFY(QTest::qWaitFor([&] { return all.count() == 5000; }, 5000));
        QCOMPARE(visible.count(), 5000);

        // Groups the five signals for one model so the same checks can run on both lists. Signal
        // spies cannot be copied, which is why the loop below goes through pointers.
        struct Spies {
            QSignalSpy reset, moved, inserted, removed, changed;
            explicit Spies(QAbstractItemModel* m)
                : reset(m, &QAbstractItemModel::modelReset),
                  moved(m, &QAbstractItemModel::rowsMoved),
                  inserted(m, &QAbstractItemModel::rowsInserted),
                  removed(m, &QAbstractItemModel::rowsRemoved),
                  changed(m, &QAbstractItemModel::dataChanged)
            {}
        };
        Spies onAll(&all);
        Spies onVisible(&visible);
        const QString target = QStringLiteral("c2500");
        // The time 2,000,000 is later than the newest stored one, 1,000,000, so the conversation
        // has to go from the middle to the very top.
        QVERIFY(awaitTask(repo_->applyIncomingMessage(
            message(target, QStringLiteral("new"), 2'000'000), QStringLiteral("me"))));
        // The totals are last in the chain from full list to visible list to totals, so once they
        // show the message both lists have been updated and their spies can be read.
        QVERIFY(QTest::qWaitFor([&] { return totals.unread() == 1; }, 5000));

        for (Spies* spies : {&onAll, &onVisible}) {
            QCOMPARE(spies->reset.size(), 0);
            QCOMPARE(spies->inserted.size(), 0);
            QCOMPARE(spies->removed.size(), 0);
            // One move from row 2500 to row 0 and one changed row for the new preview and count;
            // the 2,500 rows that slide down by one need no signals of their own.
            QCOMPARE(spies->moved.size(), 1);
            QCOMPARE(spies->moved.first().at(1).toInt(), 2500); // from
            QCOMPARE(spies->moved.first().at(4).toInt(), 0);    // to
            QCOMPARE(spies->changed.size(), 1);
        }
        QCOMPARE(all.conversations().first().id, target);
        // Compares the model with a fresh read from the store, so a cheap update that left another
        // row wrong or out of order would still be found.
        QCOMPARE(all.conversations(), awaitTask(repo_->all()));
        QCOMPARE(totals.ids(), QStringList{target});
    }
};

// Runs the tests under a QCoreApplication, so no display is needed; the item models, the selection
// model and the model tester work without a GUI. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestConversationRepository)
#include "tst_conversation_repository.moc"
