/*
 * Runs MessageDao against a temporary database that is opened anew for each test run. A test
 * builds Message values with the helpers below and puts them in place either with a plain insert,
 * which can set up any state, or with the DAO's own upsert. It then reads the table back with its
 * own SQL, so most checks of writes do not rest on the DAO's reads. Calls into the DAO give tasks,
 * which awaitTask waits for; tests that look at a watch also call barrier() before they count what
 * it delivered. Query plans are checked on the statement texts themselves, without running them.
 */
#include "data/db/message_dao.h"
#include "data/db/message_rows.h"
#include "data/db/message_statements.h"
#include "data/db/sql_error.h"
#include "db_test_util.h"
#include "temp_app_database.h"
#include "log_capture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <numeric>
#include <memory>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::LogCapture;

// Needed for the data tables: Message and lists of it are columns in damagedRowsReadAsDefaults and
// aMsgIdHeldElsewhereSkipsOnlyThatMessage, and SqlParams is one in hotStatementsUseAnIndex.
Q_DECLARE_METATYPE(Message)
Q_DECLARE_METATYPE(SqlParams)

namespace {

// Base send time in milliseconds. It is a whole number of seconds, so serverPage can divide it by
// 1000 without losing anything.
constexpr qint64 kT0 = 1'700'000'000'000;
// The user's own sender id. The claim tests write it as the literal "me" in their tables, so the
// two must stay equal.
const QString kMe = QStringLiteral("me");

// A message of a conversation as the server would send it.
Message incoming(const QString& conversation, const QString& content, qint64 sendTime = kT0,
                 const QString& from = QStringLiteral("u9"))
{
    // No id is set, so an upsert of this message has no key to find a row by. Type, status and
    // isRead stay at the defaults of Message; claimWithinTheWindow counts on the default type
    // being "text".
    Message m;
    m.conversationId = conversation;
    m.toContactId = conversation;
    m.fromUserId = from;
    m.content = content;
    m.sendTime = sendTime;
    return m;
}

Message withIds(Message m, std::optional<qint64> serverId, const QString& msgId = {},
                const QString& clientId = {})
{
    // Replaces all three ids, also with nothing: an empty string becomes no id. A client id set
    // earlier by outgoing() is lost unless it is passed again, which is why callers repeat "c-1".
    m.serverId = serverId;
    m.msgId = msgId.isEmpty() ? std::nullopt : std::optional<QString>(msgId);
    m.clientId = clientId.isEmpty() ? std::nullopt : std::optional<QString>(clientId);
    return m;
}

// The user's own message as the sending pipeline stores it before the server
// has answered.
Message outgoing(const QString& conversation, const QString& content, qint64 sendTime,
                 const QString& clientId)
{
    // Has a client id but neither server id nor msg id, and is on its way: the state in which an
    // echo from the server may claim the row. The user's own text counts as read from the start.
    Message m = incoming(conversation, content, sendTime, kMe);
    m.clientId = clientId;
    m.status = Message::statusGoing;
    m.isRead = 1;
    return m;
}

// A page of messages as read from server maps.
QList<Message> serverPage(const QString& conversation, int size, qint64 firstServerId)
{
    QList<Message> page;
    // Ids count up from firstServerId and each send time is a second after the one before, so the
    // page is oldest first. Senders cycle through u0, u1 and u2. The msg ids come from the number
    // alone, not the conversation, so two pages stored in one test need separate ranges: a msg id
    // may be held by one row in the whole table.
    for (int i = 0; i < size; ++i) {
        const qint64 id = firstServerId + i;
        const QJsonObject map{
            {"id", id},
            {"msg_id", QStringLiteral("m-%1").arg(id)},
            {"fromUser", QJsonObject{{"id", QStringLiteral("u%1").arg(i % 3)},
                                     {"displayName", QStringLiteral("用户%1").arg(i % 3)}}},
            {"toContactId", conversation},
            {"type", "text"},
            {"content", QStringLiteral("message %1").arg(id)},
            {"sendTime", kT0 / 1000 + id},
            {"at", QJsonArray{"u1"}},
            {"extends", QJsonObject{{"isMobile", 1}}},
        };
        page.append(Message::fromServerJson(map, conversation));
    }
    return page;
}

QList<qint64> localIdsOf(const QList<Message>& messages)
{
    QList<qint64> ids;
    // A message without a local id shows up as -1 and so fails the comparison, instead of being
    // dropped and shifting the ones after it.
    for (const Message& m : messages)
        ids.append(m.localId.value_or(-1));
    return ids;
}

QStringList contentsOf(const QList<Message>& messages)
{
    QStringList contents;
    for (const Message& m : messages)
        contents.append(m.content);
    return contents;
}

// Every detail line of a statement's query plan.
QStringList planOf(SqlConnection& c, const QString& sql, const SqlParams& params)
{
    QStringList details;
    // EXPLAIN QUERY PLAN describes the statement without carrying it out, so deletes and updates
    // can be examined here and leave the rows as they are. The parameters are still bound as for a
    // real run.
    for (const SqlRow& row : c.select(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params))
        details.append(row.text(QStringLiteral("detail")));
    return details;
}

} // namespace

// Qt Test calls a "_data" function once, before init(), and then init(), the test and cleanup()
// for each row of its table. Data functions therefore cannot touch the database, and no data row
// sees what an earlier one stored.
class TestMessageDao : public QObject {
    Q_OBJECT

    test::TempAppDatabase store_;

    AppDatabase& db() { return store_.get(); }

    // Called after a watch is started and after each write, before deliveries are counted. Waiting
    // for the write's own task is not taken as enough for the watch to have caught up.
    void barrier() { store_.barrier(); }

    // Ordered by local id, so a row that was just inserted is expected last; several tests read it
    // with after.last().
    QList<DbMessage> rows()
    {
        return rowsAs<DbMessage>(
            awaitTask(db().select(QStringLiteral("SELECT * FROM db_messages ORDER BY local_id"))));
    }

    // Gives nothing when the row is gone. Most callers dereference the result straight away, so
    // they pass only ids of rows that the test expects to be there still.
    std::optional<DbMessage> row(qint64 localId)
    {
        const auto found = rowsAs<DbMessage>(awaitTask(db().select(
            QStringLiteral("SELECT * FROM db_messages WHERE local_id = ?"), {localId})));
        return found.isEmpty() ? std::nullopt : std::optional<DbMessage>(found.first());
    }

    // Stores the messages as they are, one plain insert each; returns their local ids.
    QList<qint64> store(const QList<Message>& messages)
    {
        // One transaction, so either the whole list is stored or none of it. Ids come back in the
        // order of the input: ids.at(i) belongs to messages.at(i). Nothing is looked up or merged,
        // which lets a test store rows that an upsert would have joined.
        return awaitTask(db().transaction([messages](SqlConnection& c) {
            QList<qint64> ids;
            for (const Message& m : messages)
                ids.append(c.insert(messageToCompanion(m)));
            return ids;
        }));
    }

    qint64 store(const Message& message) { return store(QList<Message>{message}).first(); }

    MessageUpsertResult upsert(const QList<Message>& messages)
    {
        return awaitTask(MessageDao::upsertMessages(db(), messages));
    }

private slots:
    // A failed check in init() makes Qt Test skip the test itself, so a database that did not open
    // is reported here and not as a string of odd failures later.
    void init()
    {
        QVERIFY(store_.open());
    }
    void cleanup()
    {
        store_.close();
    }

    // --- upsertMessages ---------------------------------------------------

    void upsertMergesByTheFirstIdThatHits_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<qint64>("serverId"); // -1: none
        QTest::addColumn<QString>("msgId");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<QString>("target"); // the stored row it merges into, or "new"

        QTest::newRow("by server id") << "u1" << qint64(100) << ""
                                      << ""
                                      << "A";
        // Server id 100 belongs to row A and client id "c-b" to row B. Landing on A shows that the
        // server id is asked first.
        QTest::newRow("server id before client id") << "u1" << qint64(100) << ""
                                                    << "c-b"
                                                    << "A";
        // Row E is stored with server id 0. Code that took 0 to mean "none" would have no other
        // key to go by here and would insert a sixth row.
        QTest::newRow("server id zero is an id") << "u1" << qint64(0) << ""
                                                 << ""
                                                 << "E";
        // No row has server id 555, so the search goes on to the msg id and finds B, which then
        // takes over 555. findMessage behaves differently: it stops at the first key it is given.
        QTest::newRow("unknown server id, then msg id") << "u1" << qint64(555) << "m-b"
                                                        << ""
                                                        << "B";
        QTest::newRow("by msg id") << "u1" << qint64(-1) << "m-b"
                                   << ""
                                   << "B";
        QTest::newRow("unknown msg id, then client id") << "u1" << qint64(-1) << "m-new"
                                                        << "c-b"
                                                        << "B";
        QTest::newRow("by client id") << "u1" << qint64(-1) << ""
                                      << "c-c"
                                      << "C";
        QTest::newRow("the same server id in another conversation") << "u2" << qint64(100) << ""
                                                                    << ""
                                                                    << "D";
        // Both ids exist, 100 in u1 and u2 and "c-c" in u1, but u3 has no rows. A lookup that
        // forgot the conversation would merge into a foreign row instead of adding one.
        QTest::newRow("lookups stay in the conversation") << "u3" << qint64(100) << ""
                                                          << "c-c"
                                                          << "new";
        QTest::newRow("no id at all") << "u1" << qint64(-1) << ""
                                      << ""
                                      << "new";
    }
    void upsertMergesByTheFirstIdThatHits()
    {
        QFETCH(QString, conversation);
        QFETCH(qint64, serverId);
        QFETCH(QString, msgId);
        QFETCH(QString, clientId);
        QFETCH(QString, target);

        const QStringList labels{"A", "B", "C", "D", "E"};
        // The five targets. A has server id and msg id, B msg id and client id, C a client id
        // only, D repeats A's server id in another conversation, and E has server id 0. Each
        // content is its label in lower case, so the loop below can tell an untouched row from the
        // label alone.
        const QList<qint64> ids = store({
            withIds(incoming("u1", "a"), 100, "m-a"),
            withIds(incoming("u1", "b"), std::nullopt, "m-b", "c-b"),
            withIds(incoming("u1", "c"), std::nullopt, {}, "c-c"),
            withIds(incoming("u2", "d"), 100, "m-d"),
            withIds(incoming("u1", "e"), 0, "m-e"),
        });

        // Only negative numbers turn into "no id"; 0 goes through as a real one.
        const Message message =
            withIds(incoming(conversation, "merged"),
                    serverId < 0 ? std::nullopt : std::optional<qint64>(serverId), msgId, clientId);
        const MessageUpsertResult result = upsert({message});

        const QList<DbMessage> after = rows();
        QCOMPARE(result.inserted(), target == u"new" ? 1 : 0);
        QCOMPARE(after.size(), target == u"new" ? 6 : 5);
        // Looks at all five rows and not just the target, so that a merge which also wrote to a
        // second row would be noticed.
        for (int i = 0; i < labels.size(); ++i) {
            const DbMessage stored = *row(ids.at(i));
            const bool merged = labels.at(i) == target;
            QCOMPARE(stored.content, merged ? QStringLiteral("merged") : labels.at(i).toLower());
            // The target need not have had this server id before: B has none and must hold 555
            // after being found by its msg id.
            if (merged && serverId >= 0)
                QCOMPARE(stored.serverId, std::optional<qint64>(serverId));
        }
        if (target == u"new") {
            QCOMPARE(after.last().content, QStringLiteral("merged"));
            QCOMPARE(after.last().conversationId, conversation);
            QCOMPARE(result.added.first().localId, std::optional<qint64>(after.last().localId));
        }
    }

    void aMessageThatMatchesNoRowGetsAFreshLocalId()
    {
        const qint64 other = store(withIds(incoming("u2", "other"), 1, "m-1"));
        // Neither server id 2 nor "m-2" is stored, so no lookup can hit. Only the local id points
        // at a row, and that row belongs to u2.
        Message stale = withIds(incoming("u1", "stale"), 2, "m-2");
        stale.localId = other; // its own row is gone; the id now names another's
        const MessageUpsertResult result = upsert({stale});
        QCOMPARE(result.inserted(), 1);
        // Had the insert kept the local id it was given, it would have collided with the other
        // conversation's row or replaced it.
        QVERIFY(result.added.first().localId != std::optional<qint64>(other));
        QCOMPARE(row(other)->content, QStringLiteral("other"));
    }

    void anEmptyListWritesNothing()
    {
        auto watch = MessageDao::watchConversation(db(), "u1", 20);
        QSignalSpy delivered(watch.notifier(), &SqlWatchReceiver::delivered);
        barrier();
        const MessageUpsertResult result = upsert({});
        barrier();
        QCOMPARE(result.inserted(), 0);
        QVERIFY(rows().isEmpty());
        // The one delivery is the watch's first, of the empty conversation. The spy is attached
        // before the first barrier so that it catches this one, and the empty upsert must not add
        // a second.
        QCOMPARE(delivered.size(), 1);
    }

    void theSamePageTwiceInsertsNothing_data()
    {
        QTest::addColumn<bool>("concurrently");
        QTest::newRow("one after the other") << false;
        QTest::newRow("both sent before either ends") << true;
    }
    void theSamePageTwiceInsertsNothing()
    {
        QFETCH(bool, concurrently);
        const QList<Message> page = serverPage("group-1", 20, 1000);
        MessageUpsertResult first;
        MessageUpsertResult second;
        QList<DbMessage> afterFirst;
        if (concurrently) {
            // Both tasks exist before either is waited for. Were the lookups and the inserts not
            // one unit, both calls could find nothing stored and both try to insert the same
            // twenty messages.
            auto a = MessageDao::upsertMessages(db(), page);
            auto b = MessageDao::upsertMessages(db(), page);
            first = awaitTask(std::move(a));
            second = awaitTask(std::move(b));
        } else {
            first = upsert(page);
            // Taken only in the sequential case, since reading here means the first upsert has to
            // be finished before the second begins.
            afterFirst = rows();
            second = upsert(page);
        }
        // When both are sent together, the one sent first is still expected to do all the
        // inserting, and the second to find its rows.
        QCOMPARE(first.inserted(), 20);
        QCOMPARE(second.inserted(), 0);
        QVERIFY(second.added.isEmpty() && second.skipped.isEmpty());
        QCOMPARE(rows().size(), 20);
        if (!concurrently)
            QCOMPARE(rows(), afterFirst); // in place, local ids kept
    }

    void aMessageTwiceInOneListIsNewOnce()
    {
        const QList<Message> page = serverPage("u1", 3, 1);
        Message edited = page.at(1);
        edited.content = "edited";
        // Message 2 occurs twice with the same ids. The second copy has to find the row that the
        // first one added within this same call, so four inputs make three rows.
        const MessageUpsertResult result = upsert({page.at(0), page.at(1), edited, page.at(2)});
        QCOMPARE(result.inserted(), 3);
        // The result keeps message 2 as it was when it was added, while the table holds the later
        // text "edited". A caller that needs the final content has to read the row.
        QCOMPARE(contentsOf(result.added), (QStringList{"message 1", "message 2", "message 3"}));
        QCOMPARE(rows().size(), 3);
        QCOMPARE(rows().at(1).content, QStringLiteral("edited"));
    }

    // Its ids given twice, the lookups find the stored row twice: it is
    // still one row, merged in place.
    void aStoredMessageTwiceInOneListMergesIntoItsRow()
    {
        const QList<Message> page = serverPage("u1", 3, 1);
        upsert(page);
        const QList<DbMessage> before = rows();
        Message edited = page.at(1);
        edited.content = "edited";
        // The edited message stands on both sides of another one, so the repeat is not simply next
        // to its twin. The neighbour is sent unchanged and its row must come out equal to what it
        // was.
        const MessageUpsertResult result = upsert({edited, page.at(0), edited});
        QCOMPARE(result.inserted(), 0);
        QVERIFY(result.skipped.isEmpty());
        const QList<DbMessage> after = rows();
        QCOMPARE(after.size(), 3);
        QCOMPARE(after.at(1).localId, before.at(1).localId);
        QCOMPARE(after.at(1).content, QStringLiteral("edited"));
        QCOMPARE(after.at(0), before.at(0));
    }

    void upsertReportsTheNewMessages()
    {
        const QList<Message> old = serverPage("u1", 5, 1);
        upsert(old);
        QList<Message> page = serverPage("u1", 8, 1); // 1..5 stored, 6..8 new
        // One list may mix conversations. The message for u2 goes in third place, so the new ones
        // come in the order 50, 6, 7, 8, and that is the order in which they are reported, not
        // sorted or grouped by conversation.
        page.insert(2, serverPage("u2", 1, 50).first());
        const MessageUpsertResult result = upsert(page);

        QCOMPARE(result.inserted(), 4);
        QCOMPARE(contentsOf(result.added),
                 (QStringList{"message 50", "message 6", "message 7", "message 8"}));
        // The stored form: local ids as the table gave them, the rows as read back.
        for (const Message& added : result.added) {
            QVERIFY(added.localId.has_value());
            QCOMPARE(added, messageFromRow(*row(*added.localId)));
        }
    }

    void anErrorRollsTheWholeListBack()
    {
        // The message without a conversation stands between two good ones. The first could already
        // have been written when the error comes, so an empty table shows that nothing before the
        // error is kept. A msg id clash is treated more mildly: it costs only the one message.
        Message orphan = incoming("", "no conversation");
        QVERIFY_THROWS_EXCEPTION(InvalidDataError,
                                 upsert({incoming("u1", "first"), orphan, incoming("u1", "last")}));
        QVERIFY(rows().isEmpty());
    }

    // --- claims -----------------------------------------------------------

    void claimWithinTheWindow_data()
    {
        QTest::addColumn<QString>("stored"); // the optimistic row's state
        QTest::addColumn<qint64>("delta");   // echo's send time minus the row's
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("claimed");

        QTest::newRow("same time") << "going" << qint64(0) << "me"
                                   << "text"
                                   << "hi" << true;
        // The window is 120000 ms to either side with the ends included, so 120000 still claims
        // and 120001 no longer does. The rows below check both ends in both directions, because
        // the server's clock may be ahead or behind.
        QTest::newRow("120000 later") << "going" << qint64(120000) << "me"
                                      << "text"
                                      << "hi" << true;
        QTest::newRow("120000 earlier") << "going" << qint64(-120000) << "me"
                                        << "text"
                                        << "hi" << true;
        QTest::newRow("120001 later") << "going" << qint64(120001) << "me"
                                      << "text"
                                      << "hi" << false;
        QTest::newRow("120001 earlier") << "going" << qint64(-120001) << "me"
                                        << "text"
                                        << "hi" << false;
        QTest::newRow("another sender") << "going" << qint64(0) << "u9"
                                        << "text"
                                        << "hi" << false;
        QTest::newRow("no sender") << "going" << qint64(0) << ""
                                   << "text"
                                   << "hi" << false;
        QTest::newRow("another type") << "going" << qint64(0) << "me"
                                      << "image"
                                      << "hi" << false;
        QTest::newRow("another content") << "going" << qint64(0) << "me"
                                         << "text"
                                         << "hi!" << false;
        // A send that was marked as failed may have reached the server all the same. Its echo must
        // turn that row into a sent one and not add a copy beside it.
        QTest::newRow("failed without ids") << "failed" << qint64(5) << "me"
                                            << "text"
                                            << "hi" << true;
        // It is the status that makes a row claimable, not the lack of ids: this row already holds
        // 5 and "m-5" but is still on its way. The two sent rows below are not claimed, not even
        // the one without a server id.
        QTest::newRow("going with ids") << "going with ids" << qint64(5) << "me"
                                        << "text"
                                        << "hi" << true;
        QTest::newRow("confirmed") << "sent with ids" << qint64(0) << "me"
                                   << "text"
                                   << "hi" << false;
        QTest::newRow("sent with a msg id only") << "sent with msg id" << qint64(0) << "me"
                                                 << "text"
                                                 << "hi" << false;
    }
    void claimWithinTheWindow()
    {
        QFETCH(QString, stored);
        QFETCH(qint64, delta);
        QFETCH(QString, sender);
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(bool, claimed);

        // The row that every case starts from. Its type is left at the default, which is what the
        // echo's "text" is compared with.
        Message optimistic = outgoing("u1", "hi", kT0, "c-1");
        if (stored == u"failed")
            optimistic.status = Message::statusFailed;
        if (stored == u"going with ids")
            optimistic = withIds(optimistic, 5, "m-5", "c-1");
        if (stored.startsWith(u"sent with")) {
            optimistic.status = Message::statusSent;
            // "c-1" is passed again because withIds would otherwise clear it, and the claimed
            // cases check that it is kept.
            optimistic = withIds(
                optimistic, stored == u"sent with ids" ? std::optional<qint64>(5) : std::nullopt,
                "m-5", "c-1");
        }
        const qint64 localId = store(optimistic);

        // The ids 77 and "m-77" are stored nowhere and there is no client id, so no id lookup can
        // hit. The row can be found only by sender, type, content and time.
        Message echo = withIds(incoming("u1", content, kT0 + delta, sender), 77, "m-77");
        echo.type = type;

        const std::optional<Message> found = awaitTask(MessageDao::claimOutgoing(db(), echo));
        QCOMPARE(found.has_value(), claimed);
        if (claimed)
            QCOMPARE(found->localId, std::optional<qint64>(localId));

        // The upsert has to come to the same answer by itself: a claimed echo merges into the
        // waiting row, and one that is not claimed becomes a row of its own.
        const MessageUpsertResult result = upsert({echo});
        QCOMPARE(result.inserted(), claimed ? 0 : 1);
        // The variable hides the method of the same name already inside its own initializer, so
        // the call needs "this->".
        const DbMessage row = *this->row(localId);
        if (claimed) {
            QCOMPARE(row.serverId, std::optional<qint64>(77));
            QCOMPARE(row.msgId, std::optional<QString>("m-77"));
            QCOMPARE(row.status, QStringLiteral("sent"));
            // The echo brought no client id. An id that is missing from the incoming message must
            // not wipe the stored one.
            QCOMPARE(row.clientId, std::optional<QString>("c-1"));
        } else {
            QCOMPARE(row.content, QStringLiteral("hi"));
            // When nothing is claimed the echo is a second row, and the first one must show no
            // trace of it.
            QVERIFY(row.msgId != std::optional<QString>("m-77"));
        }
    }

    void aClientIdClaimComesBeforeTheOldestRow_data()
    {
        QTest::addColumn<QString>("clientId"); // the echo's
        QTest::addColumn<int>("target");       // 0: the older row, 1: the newer one
        QTest::newRow("no client id: the oldest") << "" << 0;
        QTest::newRow("the newer row's client id") << "c-2" << 1;
        QTest::newRow("the older row's client id") << "c-1" << 0;
        // A client id that no row has does not block the claim. The search falls back to the
        // oldest fitting row, as if the echo had none.
        QTest::newRow("an unknown client id: the oldest") << "c-9" << 0;
    }
    void aClientIdClaimComesBeforeTheOldestRow()
    {
        QFETCH(QString, clientId);
        QFETCH(int, target);
        // The same text sent twice a second apart; the echo's time is the
        // newer row's, so the nearest row would be the wrong one.
        const QList<qint64> ids =
            store({outgoing("u1", "ok", kT0, "c-1"), outgoing("u1", "ok", kT0 + 1000, "c-2")});
        const Message echo = withIds(incoming("u1", "ok", kT0 + 1000, kMe), 500, "m-500", clientId);

        const std::optional<Message> claim = awaitTask(MessageDao::claimOutgoing(db(), echo));
        // claimOutgoing does not look at the client id: it names the older row in all four cases,
        // even when the echo carries "c-2". It also only reads, since the checks below expect a
        // row it named to have no server id when the upsert picked the other.
        QCOMPARE(claim->localId, std::optional<qint64>(ids.at(0)));

        QCOMPARE(upsert({echo}).inserted(), 0);
        QCOMPARE(row(ids.at(target))->serverId, std::optional<qint64>(500));
        // 1 - target is the other of the two rows. It must still be waiting, ready for its own
        // echo.
        QCOMPARE(row(ids.at(1 - target))->serverId, std::nullopt);
        QCOMPARE(row(ids.at(1 - target))->status, QStringLiteral("going"));
    }

    void echoesInOneListClaimTheirRowsInTurn()
    {
        const QList<qint64> ids =
            store({outgoing("u1", "ok", kT0, "c-1"), outgoing("u1", "ok", kT0 + 1000, "c-2")});
        // All three go in one call and all fit both rows by time. Each claim therefore has to take
        // into account what the echoes before it in the list have already confirmed, not just the
        // rows as they stood at the start.
        const MessageUpsertResult result = upsert({
            withIds(incoming("u1", "ok", kT0 + 1000, kMe), 1, "m-1"),
            withIds(incoming("u1", "ok", kT0 + 1000, kMe), 2, "m-2"),
            withIds(incoming("u1", "ok", kT0 + 1000, kMe), 3, "m-3"),
        });
        // The first claims the older row, the second the one left; the third
        // finds nothing unconfirmed and is new.
        QCOMPARE(result.inserted(), 1);
        QCOMPARE(row(ids.at(0))->serverId, std::optional<qint64>(1));
        QCOMPARE(row(ids.at(1))->serverId, std::optional<qint64>(2));
        QCOMPARE(result.added.first().serverId, std::optional<qint64>(3));
    }

    // --- msg_id held by another row ---------------------------------------

    void aMsgIdHeldElsewhereSkipsOnlyThatMessage_data()
    {
        QTest::addColumn<QList<Message>>("page");
        QTest::addColumn<QStringList>("added"); // contents, in order
        QTest::addColumn<QStringList>("skipped");

        // No row of u1 matches the second message, so it would be inserted, but "m-held" already
        // belongs to the row of u2. The messages before and after it are stored as usual.
        QTest::newRow("a new message with another conversation's msg id")
            << QList<Message>{withIds(incoming("u1", "one"), 10, "m-10"),
                              withIds(incoming("u1", "clash"), 11, "m-held"),
                              withIds(incoming("u1", "three"), 12, "m-12")}
            << QStringList{"one", "three"} << QStringList{"clash"};
        // Here the lookup does hit, by server id 50. It is the merge that would give the found row
        // a msg id held by u2, so the message is skipped and the row left alone.
        QTest::newRow("a found row would take another conversation's msg id")
            << QList<Message>{withIds(incoming("u1", "clash"), 50, "m-held"),
                              withIds(incoming("u1", "two"), 13, "m-13")}
            << QStringList{"two"} << QStringList{"clash"};
        // Nothing is stored with "m-9" beforehand. The clash arises inside the list, and the
        // message that comes first keeps the id.
        QTest::newRow("two conversations of one list share a msg id")
            << QList<Message>{withIds(incoming("u3", "first"), 90, "m-9"),
                              withIds(incoming("u4", "second"), 91, "m-9")}
            << QStringList{"first"} << QStringList{"second"};
    }
    void aMsgIdHeldElsewhereSkipsOnlyThatMessage()
    {
        QFETCH(QList<Message>, page);
        QFETCH(QStringList, added);
        QFETCH(QStringList, skipped);
        const QList<qint64> ids = store({withIds(incoming("u2", "elsewhere"), 1, "m-held"),
                                         withIds(incoming("u1", "found"), 50, "m-50")});

        // Set up before the upsert so that it sees the lines written during it. Each skipped
        // message is expected to leave exactly one line with this text.
        LogCapture log;
        const MessageUpsertResult result = upsert(page);
        QCOMPARE(contentsOf(result.added), added);
        QCOMPARE(contentsOf(result.skipped), skipped);
        QCOMPARE(log.linesContaining(QStringLiteral("跳过消息")).size(), skipped.size());
        QCOMPARE(rows().size(), 2 + added.size());
        QCOMPARE(row(ids.at(0))->conversationId, QStringLiteral("u2"));
        QCOMPARE(row(ids.at(0))->content, QStringLiteral("elsewhere"));
        // The found row must not be half merged: it keeps its old content as well as its old msg
        // id.
        QCOMPARE(row(ids.at(1))->content, QStringLiteral("found"));
        QCOMPARE(row(ids.at(1))->msgId, std::optional<QString>("m-50"));
    }

    void insertOptimisticTakesAFreshLocalId()
    {
        const qint64 first = store(incoming("u1", "first"));
        Message message = outgoing("u1", "mine", kT0, "c-1");
        message.localId = first; // a stale local id must not overwrite a row
        const qint64 localId = awaitTask(MessageDao::insertOptimistic(db(), message));
        QVERIFY(localId != first);
        QCOMPARE(row(first)->content, QStringLiteral("first"));
        QCOMPARE(row(localId)->status, QStringLiteral("going"));
        QCOMPARE(row(localId)->clientId, std::optional<QString>("c-1"));

        // A msg id stored anywhere refuses the insert.
        store(withIds(incoming("u2", "held"), 1, "m-held"));
        try {
            // The holder is in u2, which shows that the msg id is unique over the whole table.
            // Unlike upsertMessages, which skips such a message, insertOptimistic lets the error
            // reach the caller; it is caught by hand to check that it is a unique violation and
            // not some other failure.
            awaitTask(MessageDao::insertOptimistic(db(), withIds(message, {}, "m-held", "c-2")));
            QFAIL("the duplicate msg id was stored");
        } catch (const SqlError& e) {
            QVERIFY(e.isUniqueViolation());
        }
    }

    // --- reads ------------------------------------------------------------

    void findMessageUsesOneKey_data()
    {
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<qint64>("serverId"); // -1: none
        QTest::addColumn<QString>("msgId");
        QTest::addColumn<QString>("clientId");
        QTest::addColumn<int>("found"); // index of the stored row, -1: none

        QTest::newRow("server id over msg id") << "u1" << qint64(1) << "m-q"
                                               << "" << 0;
        // Both "m-q" and "c-q" would find row 1, but a server id was given and only that is asked.
        // Falling back could return a different message from the one named.
        QTest::newRow("an unknown server id does not fall back") << "u1" << qint64(3) << "m-q"
                                                                 << "c-q" << -1;
        QTest::newRow("msg id") << "u1" << qint64(-1) << "m-q"
                                << "" << 1;
        // "m-p" belongs to row 0 and "c-q" to row 1, so the answer shows which of the two keys was
        // used.
        QTest::newRow("msg id over client id") << "u1" << qint64(-1) << "m-p"
                                               << "c-q" << 0;
        QTest::newRow("client id") << "u1" << qint64(-1) << ""
                                   << "c-q" << 1;
        QTest::newRow("no id") << "u1" << qint64(-1) << ""
                               << "" << -1;
        QTest::newRow("another conversation") << "u2" << qint64(1) << ""
                                              << "" << -1;
    }
    void findMessageUsesOneKey()
    {
        QFETCH(QString, conversation);
        QFETCH(qint64, serverId);
        QFETCH(QString, msgId);
        QFETCH(QString, clientId);
        QFETCH(int, found);
        const QList<qint64> ids = store({withIds(incoming("u1", "p"), 1, "m-p"),
                                         withIds(incoming("u1", "q"), 2, "m-q", "c-q")});
        // A missing msg id or client id is passed as an empty string here, and only the server id
        // as an empty optional.
        const MessageIds keys{serverId < 0 ? std::nullopt : std::optional<qint64>(serverId), msgId,
                              clientId};
        const std::optional<Message> message =
            awaitTask(MessageDao::findMessage(db(), conversation, keys));
        QCOMPARE(message.has_value(), found >= 0);
        if (found >= 0)
            QCOMPARE(message->localId, std::optional<qint64>(ids.at(found)));

        // hasMessage asks the same question without a client id.
        if (clientId.isEmpty())
            QCOMPARE(awaitTask(MessageDao::hasMessage(
                         db(), conversation, msgId,
                         serverId < 0 ? std::nullopt : std::optional<qint64>(serverId))),
                     found >= 0);
    }

    void keysetPagesCoverTheConversationOnce_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("1") << 1;
        QTest::newRow("3") << 3;
        QTest::newRow("7") << 7;
        QTest::newRow("20 of 45") << 20;
        QTest::newRow("all") << 45;
        QTest::newRow("more than all") << 100;
    }
    void keysetPagesCoverTheConversationOnce()
    {
        QFETCH(int, limit);
        // Send times with many equal values (and unknown ones), stored out of
        // order and between the rows of another conversation.
        QList<Message> messages;
        for (int i = 0; i < 45; ++i) {
            // Every ninth message has send time 0; the others share five times, from kT0 to kT0 +
            // 40. That makes five rows with time 0 and eight at each other time. With limits of 1,
            // 3 and 7 a page must end inside a group of equal times, where a cursor made of the
            // time alone would skip or repeat rows.
            const qint64 sendTime = i % 9 == 0 ? 0 : kT0 + (i * 7 % 5) * 10;
            messages.append(incoming("u1", QString::number(i), sendTime));
            messages.append(incoming("u2", QStringLiteral("x"), sendTime));
        }
        const QList<qint64> ids = store(messages);
        // The expected order is worked out here without the DAO. These messages have no server
        // ids, so rows with equal send times are ordered by local id.
        QList<QPair<qint64, qint64>> order; // (send time, local id) of u1, oldest first
        for (int i = 0; i < messages.size(); ++i)
            if (messages.at(i).conversationId == u"u1")
                order.append({messages.at(i).sendTime, ids.at(i)});
        std::sort(order.begin(), order.end());
        QList<qint64> expected;
        for (const auto& [sendTime, localId] : order)
            expected.append(localId);

        QList<Message> page = awaitTask(MessageDao::messagesFor(db(), "u1", limit));
        // The newest rows, listed oldest first: with limit 20 these are positions 25 to 44 of the
        // 45. With limit 100 the start would be -55 and is raised to 0.
        QCOMPARE(localIdsOf(page), expected.mid(std::max<qsizetype>(0, expected.size() - limit)));
        // The edge of that list, read without it: its size and its oldest.
        const MessageDao::NewestEdge edge = awaitTask(MessageDao::newestEdge(db(), "u1", limit));
        QCOMPARE(edge.held, int(page.size()));
        QVERIFY(edge.oldest);
        QCOMPARE(edge.oldest->localId, page.first().localId);
        // u3 has no rows, which must give a count of 0 and no oldest message, not an error.
        const MessageDao::NewestEdge none = awaitTask(MessageDao::newestEdge(db(), "u3", limit));
        QCOMPARE(none.held, 0);
        QVERIFY(!none.oldest);
        QList<Message> all = page;
        // Each step asks for what lies before the oldest message held so far and puts it in front.
        // With limit 20 the pages are 20, 20 and 5 long, and an empty one then ends the loop. The
        // comparison at the end fails on a row that is missing, repeated or out of place.
        while (!page.isEmpty()) {
            page = awaitTask(
                MessageDao::messagesBefore(db(), "u1", MessageCursor::of(all.first()), limit));
            QVERIFY(page.size() <= limit);
            all = page + all;
        }
        QCOMPARE(localIdsOf(all), expected);
    }

    // A server that sends whole seconds gives a burst one send time; within
    // it the server's ids hold, whatever order the writes came in. Steps:
    // "send a" stores the user's own message a on its way; "live T" writes
    // one message, "page T T ..." one list, where a token N is a peer's
    // message numbered N by the server and aN the server's copy of the
    // user's message a, numbered N.
    void equalSendTimesKeepTheServersOrder_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected"); // oldest first

        QTest::newRow("page newest first") << QStringList{"page 3 2 1"}
                                           << QStringList{"s1", "s2", "s3"};
        QTest::newRow("page oldest first") << QStringList{"page 1 2 3"}
                                           << QStringList{"s1", "s2", "s3"};
        // Messages 4 and 5 arrive first and get the lowest local ids. Ordering a shared second by
        // local id would put them ahead of 1 to 3, so the server's numbers have to decide.
        QTest::newRow("page over live frames")
            << QStringList{"live 4", "live 5", "page 5 4 3 2 1"}
            << QStringList{"s1", "s2", "s3", "s4", "s5"};
        QTest::newRow("page filling a gap between frames")
            << QStringList{"live 1", "live 4", "page 3 2"} << QStringList{"s1", "s2", "s3", "s4"};
        QTest::newRow("own sends, then a page with an earlier peer message")
            << QStringList{"send a", "send b", "live a2", "live b3", "page b3 a2 1"}
            << QStringList{"s1", "a", "b"};
        QTest::newRow("own sends echoed out of order")
            << QStringList{"send a", "send b", "live b3", "live a2"} << QStringList{"a", "b"};
        // A message without a server id has no place in the server's order yet. It comes after
        // those of its second that have one, although it was stored first.
        QTest::newRow("own send on its way is the newest of its second")
            << QStringList{"send a", "live 1"} << QStringList{"s1", "a"};
        // Message a stands behind s2 until its echo brings number 1 and moves it in front. A row's
        // position can therefore change after it was stored.
        QTest::newRow("own send placed by its echo")
            << QStringList{"send a", "live 2", "live a1"} << QStringList{"a", "s2"};
    }
    void equalSendTimesKeepTheServersOrder()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        // For example, "a2" becomes the user's message "a" with server id 2, msg id "m-2" and
        // client id "a", while "3" becomes the peer's "s3" with server id 3 and no client id. All
        // of them have send time kT0, so the time never decides.
        const auto messageOf = [](const QString& token) {
            const bool own = token.front().isLetter();
            const qint64 id = (own ? token.mid(1) : token).toLongLong();
            const QString text = own ? token.left(1) : QStringLiteral("s%1").arg(id);
            const Message m = own ? incoming("u1", text, kT0, kMe) : incoming("u1", text);
            return withIds(m, id, QStringLiteral("m-%1").arg(id), own ? text : QString());
        };
        for (const QString& step : std::as_const(steps)) {
            QStringList words = step.split(u' ');
            const QString kind = words.takeFirst();
            if (kind == u"send") {
                // The text also serves as the client id, which is how the later token "a2" finds
                // this row.
                awaitTask(MessageDao::insertOptimistic(
                    db(), outgoing("u1", words.first(), kT0, words.first())));
                continue;
            }
            QList<Message> list;
            for (const QString& token : std::as_const(words))
                list.append(messageOf(token));
            upsert(list);
        }

        const QList<Message> all = awaitTask(MessageDao::messagesFor(db(), "u1", 100));
        QCOMPARE(contentsOf(all), expected);
        // The watch's list has to agree with messagesFor on the order, or a chat would rearrange
        // itself depending on which of the two filled it.
        auto watch = MessageDao::watchConversation(db(), "u1", 100);
        barrier();
        QVERIFY(watch.latest());
        QCOMPARE(contentsOf(*watch.latest()), expected);
        // Paging back one at a time from the newest meets the same order.
        QList<Message> paged = awaitTask(MessageDao::messagesFor(db(), "u1", 1));
        // The body fetches the one message before the oldest held, and the step then puts it in
        // front. The last fetch is empty, so the step adds nothing and the condition ends the
        // loop. With one message a page, every page border lies within the shared second, so the
        // cursor has to carry more than the send time.
        for (QList<Message> page = paged; !page.isEmpty(); paged = page + paged)
            page = awaitTask(
                MessageDao::messagesBefore(db(), "u1", MessageCursor::of(paged.first()), 1));
        QCOMPARE(contentsOf(paged), expected);
    }

    void aLimitOfNothingReadsNothing_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("0") << 0;
        QTest::newRow("-1") << -1; // SQLite would read a negative LIMIT as none
    }
    void aLimitOfNothingReadsNothing()
    {
        QFETCH(int, limit);
        // Two rows are there to be found, so the empty answers below come from the limit and not
        // from an empty conversation.
        store({incoming("u1", "a"), incoming("u1", "b")});
        QVERIFY(awaitTask(MessageDao::messagesFor(db(), "u1", limit)).isEmpty());
        const MessageDao::NewestEdge edge = awaitTask(MessageDao::newestEdge(db(), "u1", limit));
        QCOMPARE(edge.held, 0);
        QVERIFY(!edge.oldest);
        // The cursor starts from kT0 + 1, later than both rows, so with a real limit they would
        // qualify.
        QVERIFY(
            awaitTask(MessageDao::messagesBefore(db(), "u1", {kT0 + 1, 1, 1000}, limit)).isEmpty());
        auto watch = MessageDao::watchConversation(db(), "u1", limit);
        barrier();
        // A delivery must still have come, with an empty list. Without one, a view waiting for its
        // first list would wait on.
        QVERIFY(watch.latest() && watch.latest()->isEmpty());
    }

    void unreadSendersAreDistinctNewestFirst_data()
    {
        // Unread rows of group-1 as "sender:seconds", stored in this order.
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("expected");
        QStringList many; // s4, s3, s2, s1, s0, s24 ... newest first
        // Thirty rows, one a second, from 25 senders. s0 to s4 write again at seconds 25 to 29, so
        // they are the five newest, with s4 first.
        for (int i = 0; i < 30; ++i)
            many.append(QStringLiteral("s%1:%2").arg(i % 25).arg(i));
        QStringList first20{"s4", "s3", "s2", "s1", "s0"};
        // After those five come s24 down to s10, fifteen more, which fills the twenty. The call
        // below names no limit, so the cut at twenty is the DAO's own.
        for (int s = 24; first20.size() < 20; --s)
            first20.append(QStringLiteral("s%1").arg(s));
        QTest::newRow("20 of 25 senders") << many << first20;
        // The user's own unread rows are stored between the others, and newest of all, but must
        // neither appear nor use up a place.
        QTest::newRow("the user's own rows")
            << QStringList{"a:1", "me:2", "b:3", "me:4", "me:5"} << QStringList{"b", "a"};
        QTest::newRow("empty ids")
            << QStringList{":1", "a:2", ":3", "b:4", ":5"} << QStringList{"b", "a"};
        // Each sender where its newest row puts it, whatever the order stored.
        QTest::newRow("fewer than 20 senders")
            << QStringList{"a:10", "b:20", "c:30", "a:40", "b:50", "c:5", "a:60", "c:7"}
            << QStringList{"a", "b", "c"};
        // With equal times the row stored last counts as the newer. The last row, "a:0", is stored
        // after all the others but is a second older, so it does not bring a forward.
        QTest::newRow("one second: the row stored last first")
            << QStringList{"a:1", "b:1", "c:1", "a:0"} << QStringList{"c", "b", "a"};
        QTest::newRow("nothing unread") << QStringList{} << QStringList{};
    }
    void unreadSendersAreDistinctNewestFirst()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, expected);
        QList<Message> messages;
        for (const QString& row : rows) {
            // "a:10" gives sender a and ten seconds after kT0. For ":1" the sender is empty, and
            // such rows are left out of the answer.
            const QString sender = row.section(u':', 0, 0);
            const qint64 at = kT0 + row.section(u':', 1).toLongLong() * 1000;
            messages.append(incoming("group-1", row, at, sender));
        }
        // Never a sender: a read row and another conversation's, both newest.
        Message read = incoming("group-1", "read", kT0 + 100'000, "s-read");
        read.isRead = 1;
        messages.append(read);
        // 100 seconds is later than any time used in the table, where the largest offset is 60. If
        // either of these two senders got through, it would stand at the front of the list.
        messages.append(incoming("group-2", "elsewhere", kT0 + 100'001, "s-elsewhere"));
        store(messages);

        QCOMPARE(awaitTask(MessageDao::unreadSenders(db(), "group-1", kMe)), expected);
    }

    void mentionsMatchTheIdLiterally_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QStringList>("found"); // contents, newest first

        QTest::newRow("plain id") << "u1" << QStringList{"plain"};
        // SQLite's LIKE ignores the case of ASCII letters, so a match by pattern alone would
        // return both "plain" and "upper" for either id.
        QTest::newRow("another case") << "U1" << QStringList{"upper"};
        QTest::newRow("percent") << "%" << QStringList{"percent"};
        QTest::newRow("percent prefix") << "%u1" << QStringList{"percent prefix"};
        // In a LIKE pattern "_" stands for any one character, so "u_" unescaped would also match
        // "u1", "u2" and "U1". The percent rows test the other wildcard in the same way.
        QTest::newRow("underscore") << "u_" << QStringList{"underscore"};
        QTest::newRow("lone underscore") << "_" << QStringList{};
        QTest::newRow("double quote") << "a\"b" << QStringList{"quote"};
        // The id a is also the beginning of the mentioned id a"b. Only a whole list element may
        // count, just as "u1" must not find "u10".
        QTest::newRow("not inside a quoted element") << "a" << QStringList{"a"};
        QTest::newRow("backslash inside") << "a\\b" << QStringList{"backslash"};
        // No list holds a lone backslash. It must not match the one inside "a\b", nor those that
        // JSON itself adds when it escapes a quote or a backslash.
        QTest::newRow("lone backslash") << "\\" << QStringList{};
        QTest::newRow("empty id") << "" << QStringList{};
    }
    void mentionsMatchTheIdLiterally()
    {
        QFETCH(QString, userId);
        QFETCH(QStringList, found);
        const QList<QPair<QString, QStringList>> mentions{
            {"plain", {"u1", "u2"}},
            {"longer id", {"u10"}},
            {"percent", {"%"}},
            {"underscore", {"u_"}},
            {"quote", {"a\"b"}},
            {"backslash", {"a\\b"}},
            {"none", {}},
            {"upper", {"U1"}},
            {"percent prefix", {"%u1"}},
            {"a", {"a"}},
        };
        QList<Message> messages;
        for (int i = 0; i < mentions.size(); ++i) {
            Message m = incoming("group-1", mentions.at(i).first, kT0 + i);
            m.atUsers = mentions.at(i).second;
            messages.append(m);
        }
        Message elsewhere = incoming("group-2", "elsewhere", kT0);
        // Mentions exactly the id that is searched for, but in another conversation, so it tests
        // the conversation filter in every row of the table.
        elsewhere.atUsers = QStringList{userId};
        messages.append(elsewhere);
        upsert(messages);
        // Damaged mention lists never match and never fail the read.
        awaitTask(db().execute(
            QStringLiteral("INSERT INTO db_messages (conversation_id, content, at_users) VALUES "
                           "('group-1', 'damaged', '[u1'), ('group-1', 'damaged', '')")));

        const QList<Message> result =
            awaitTask(MessageDao::messagesMentioning(db(), "group-1", userId));
        QCOMPARE(contentsOf(result), found);
    }

    void mentionsAreTheNewest50()
    {
        QList<Message> messages;
        for (int i = 0; i < 60; ++i) {
            Message m = incoming("group-1", QString::number(i), kT0 + i);
            // The id stands second in the list, so a match has to work at a later position too.
            m.atUsers = QStringList{"u2", "u1"};
            messages.append(m);
        }
        upsert(messages);
        const QList<Message> result =
            awaitTask(MessageDao::messagesMentioning(db(), "group-1", "u1"));
        QCOMPARE(result.size(), MessageDao::mentionsLimit);
        QCOMPARE(result.first().content, QStringLiteral("59"));
        // Messages 59 down to 10 make fifty. Mentions come newest first, whereas messagesFor lists
        // a conversation oldest first.
        QCOMPARE(result.last().content, QStringLiteral("10"));
    }

    void damagedRowsReadAsDefaults_data()
    {
        QTest::addColumn<QString>("insert");
        QTest::addColumn<Message>("expected"); // localId and conversation filled in below

        // A Message as constructed, with nothing set. The damaged rows must read as if the bad
        // columns had never been written.
        Message defaults;
        QTest::newRow("only the conversation")
            << "INSERT INTO db_messages (conversation_id) VALUES ('u1')" << defaults;
        QTest::newRow("malformed JSON texts, send time 0")
            << "INSERT INTO db_messages (conversation_id, at_users, ext, extra, send_time) "
               "VALUES ('u1', '[\"u1\"', '{\"a\":', '{', 0)"
            << defaults;
        // This is valid JSON but of the wrong shape: an object where a list belongs, and a list
        // and a string in the other two columns. Parsing succeeds, so the kind has to be checked
        // separately.
        QTest::newRow("JSON of the other kind")
            << "INSERT INTO db_messages (conversation_id, at_users, ext, extra) "
               "VALUES ('u1', '{\"u1\":1}', '[1]', '\"text\"')"
            << defaults;
        QTest::newRow("NULL and empty ids")
            << "INSERT INTO db_messages (conversation_id, server_id, msg_id, client_id) "
               "VALUES ('u1', NULL, '', NULL)"
            << defaults;
        Message ids;
        // The columns are filled with the opposite types, text for the server id and numbers for
        // the other two. They have to come back as the types that Message uses.
        ids.serverId = 77;
        ids.msgId = QStringLiteral("123");
        ids.clientId = QStringLiteral("5");
        QTest::newRow("ids as numbers or text")
            << "INSERT INTO db_messages (conversation_id, server_id, msg_id, client_id) "
               "VALUES ('u1', '77', 123, 5)"
            << ids;
    }
    void damagedRowsReadAsDefaults()
    {
        QFETCH(QString, insert);
        QFETCH(Message, expected);
        awaitTask(db().execute(insert));
        const QList<Message> read = awaitTask(MessageDao::messagesFor(db(), "u1", 20));
        QCOMPARE(read.size(), 1);
        // The table gives out the local id, so it cannot stand in the data; it is copied from the
        // row read, and every other field is really compared.
        expected.localId = read.first().localId;
        expected.conversationId = QStringLiteral("u1");
        QCOMPARE(read.first(), expected);

        // Found under the ids as they read, and merged into without harm.
        if (expected.serverId) {
            QVERIFY(awaitTask(MessageDao::findMessage(db(), "u1", {.serverId = 77})));
            QVERIFY(awaitTask(MessageDao::findMessage(db(), "u1", {.msgId = "123"})));
            QVERIFY(awaitTask(MessageDao::findMessage(db(), "u1", {.clientId = "5"})));
            QVERIFY(awaitTask(MessageDao::hasMessage(db(), "u1", "123")));
        }
        Message update = withIds(incoming("u1", "now readable"), 77, "123");
        const MessageUpsertResult result = upsert({update});
        // The update carries 77 and "123". In the last case these are the ids of the damaged row,
        // so it is merged into; in the others the row has no ids and the message is new.
        QCOMPARE(result.inserted(), expected.serverId ? 0 : 1);
    }

    void hasMessageWithoutAnyIdAsksNothing()
    {
        // A database that cannot open fails every statement: answering at all
        // shows no statement ran.
        AppDatabase broken{QString()};
        QCOMPARE(awaitTask(MessageDao::hasMessage(broken, "u1", QString())), false);
        QVERIFY(!awaitTask(MessageDao::findMessage(broken, "u1", {})));
        QVERIFY(awaitTask(MessageDao::messagesMentioning(broken, "u1", QString())).isEmpty());
        QCOMPARE(awaitTask(MessageDao::upsertMessages(broken, {})).inserted(), 0);
        // The counterpart to the calls above: with an id given a statement has to run, and it
        // fails. That shows this database really cannot answer, so the earlier results came
        // without asking it.
        QVERIFY_THROWS_EXCEPTION(SqlError, awaitTask(MessageDao::hasMessage(broken, "u1", "m-1")));
    }

    // --- writes -----------------------------------------------------------

    void markConversationReadLeavesTheUnreadCount()
    {
        awaitTask(db().execute(
            QStringLiteral("INSERT INTO db_conversations (id, unread) VALUES ('u1', 3)")));
        Message mine = outgoing("u1", "mine", kT0, "c-1");
        // outgoing() marks a message as read, which is undone here. The row then shows that
        // marking a conversation read covers the user's own messages and not just those of others.
        mine.isRead = 0;
        store({incoming("u1", "a"), mine, incoming("u2", "b")});
        awaitTask(MessageDao::markConversationRead(db(), "u1"));
        const QList<DbMessage> after = rows();
        QCOMPARE(after.at(0).isRead, 1);
        QCOMPARE(after.at(1).isRead, 1);
        QCOMPARE(after.at(2).isRead, 0);
        // The count on the conversation is separate from the rows' flags and must still be 3. Code
        // that wants both changed has to change the count itself.
        QCOMPARE(awaitTask(db().select(QStringLiteral("SELECT unread FROM db_conversations")))
                     .first()
                     .int64(QStringLiteral("unread")),
                 3);
    }

    void patchesWriteOnlyTheirColumns()
    {
        const qint64 localId = store(withIds(outgoing("u1", "hi", kT0, "c-1"), 5, {}, "c-1"));
        awaitTask(MessageDao::setStatus(db(), localId, Message::statusFailed));
        // Only the fields that are set get written. For a column that may be NULL there are thus
        // three cases: not set leaves it alone, set but empty writes NULL, and set to a value
        // writes the value.
        DbMessagesCompanion patch;
        patch.isUndo = qint64(1);
        patch.serverId = std::optional<qint64>(); // present: NULL
        awaitTask(MessageDao::patchMessage(db(), localId, patch));
        const DbMessage after = *row(localId);
        QCOMPARE(after.status, QStringLiteral("failed"));
        QCOMPARE(after.isUndo, 1);
        QCOMPARE(after.serverId, std::nullopt);
        // These columns were not in the patch or the status change and must be as they were
        // stored.
        QCOMPARE(after.content, QStringLiteral("hi"));
        QCOMPARE(after.clientId, std::optional<QString>("c-1"));
        QCOMPARE(after.isRead, 1);
    }

    void deletesLeaveTheConversations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("left"); // contents
        QTest::newRow("one row") << "deleteMessage" << QStringList{"b", "c"};
        QTest::newRow("a conversation") << "deleteMessages" << QStringList{"c"};
        QTest::newRow("everything") << "clearMessages" << QStringList{};
        QTest::newRow("by local ids") << "deleteMessagesByLocalIds" << QStringList{"b"};
    }
    void deletesLeaveTheConversations()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, left);
        awaitTask(db().execute(
            QStringLiteral("INSERT INTO db_conversations (id) VALUES ('u1'), ('u2')")));
        const QList<qint64> ids =
            store({incoming("u1", "a"), incoming("u1", "b"), incoming("u2", "c")});
        if (operation == u"deleteMessage")
            awaitTask(MessageDao::deleteMessage(db(), ids.at(0)));
        if (operation == u"deleteMessages")
            awaitTask(MessageDao::deleteMessages(db(), "u1"));
        if (operation == u"clearMessages")
            awaitTask(MessageDao::clearMessages(db()));
        // The third id is not stored. The result counts rows deleted, not ids passed, hence 2 for
        // three ids.
        if (operation == u"deleteMessagesByLocalIds")
            QCOMPARE(awaitTask(MessageDao::deleteMessagesByLocalIds(
                         db(), {ids.at(0), ids.at(2), 999'999})),
                     2);
        QStringList contents;
        for (const DbMessage& r : rows())
            contents.append(r.content);
        QCOMPARE(contents, left);
        // Both conversations must remain, even the one whose messages are all gone.
        QCOMPARE(awaitTask(db().select(QStringLiteral("SELECT id FROM db_conversations"))).size(),
                 2);
    }

    void fortyThousandIdsGoInOneCall()
    {
        // More ids than SQLite allows parameters in one statement.
        const int total = 45'000;
        // A single transaction keeps 45,000 inserts quick. The constant total can be used in the
        // lambda without being captured.
        const QList<qint64> ids = awaitTask(db().transaction([](SqlConnection& c) {
            QList<qint64> ids;
            // The same values can be inserted again and again because they hold no msg id that
            // would have to be unique; the table gives each row its own local id.
            DbMessagesCompanion row = messageToCompanion(incoming("bulk", "x"));
            for (int i = 0; i < total; ++i)
                ids.append(c.insert(row));
            return ids;
        }));
        QList<qint64> doomed = ids.mid(0, 40'000);
        doomed.append(-1); // not stored: ignored
        QCOMPARE(awaitTask(MessageDao::deleteMessagesByLocalIds(db(), doomed)), 40'000);
        const QList<DbMessage> left = rows();
        QCOMPARE(left.size(), total - 40'000);
        // The first 40,000 are gone and the last 5,000 remain. Checking both ends shows that the
        // right ones were deleted, not just the right number.
        QCOMPARE(left.first().localId, ids.at(40'000));
        QCOMPARE(left.last().localId, ids.last());
    }

    // --- watches ----------------------------------------------------------

    void theWatchDeliversAfterCommitsThatChangeIt()
    {
        // Declared before the watch, so it is destroyed after it: the callback holds a reference
        // to this list.
        QList<QStringList> seen;
        auto watch = MessageDao::watchConversation(
            db(), "u1", 2, [&seen](const QList<Message>& list) { seen.append(contentsOf(list)); });
        barrier();
        // Starting a watch already delivers the present state, here one empty list.
        QCOMPARE(seen, QList<QStringList>{{}});

        const QList<Message> page = serverPage("u1", 3, 1);
        upsert(page);
        barrier();
        // Three messages in one upsert bring one delivery, not three. With a limit of 2 the list
        // holds only the newest two.
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen.last(), (QStringList{"message 2", "message 3"}));

        awaitTask(MessageDao::markConversationRead(db(), "u1"));
        barrier();
        // Marking as read leaves the contents alike but changes the rows, and that counts as a
        // change to be delivered.
        QCOMPARE(seen.size(), 3);
        QCOMPARE(watch.latest()->last().isRead, 1);

        awaitTask(MessageDao::deleteMessages(db(), "u1"));
        barrier();
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen.last(), QStringList{});
    }

    void noOpWritesWakeNoWatcher_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("the same page again") << "samePage";
        QTest::newRow("mark read twice") << "markRead";
        QTest::newRow("an empty patch") << "emptyPatch";
        QTest::newRow("the same status") << "sameStatus";
        QTest::newRow("a patch of a missing row") << "missingRow";
        QTest::newRow("a delete of a missing row") << "deleteMissing";
        QTest::newRow("no ids to delete") << "deleteNoIds";
        QTest::newRow("another conversation") << "otherConversation";
    }
    void noOpWritesWakeNoWatcher()
    {
        QFETCH(QString, operation);
        const QList<Message> page = serverPage("u1", 3, 1);
        upsert(page);
        // Done before the watch starts, so that the "markRead" case finds nothing left to mark.
        awaitTask(MessageDao::markConversationRead(db(), "u1"));
        const QList<DbMessage> before = rows();
        const qint64 first = before.first().localId;

        auto watch = MessageDao::watchConversation(db(), "u1", 20);
        // Counts the first delivery as well, so both checks below expect exactly 1.
        QSignalSpy delivered(watch.notifier(), &SqlWatchReceiver::delivered);
        barrier();
        QCOMPARE(delivered.size(), 1);

        if (operation == u"samePage")
            QCOMPARE(upsert(page).inserted(), 0);
        if (operation == u"markRead")
            awaitTask(MessageDao::markConversationRead(db(), "u1"));
        if (operation == u"emptyPatch")
            awaitTask(MessageDao::patchMessage(db(), first, {}));
        // The rows of a server page already have this status, so setting it again changes no
        // value.
        if (operation == u"sameStatus")
            awaitTask(MessageDao::setStatus(db(), first, Message::statusSent));
        if (operation == u"missingRow")
            awaitTask(MessageDao::setStatus(db(), 999'999, Message::statusFailed));
        if (operation == u"deleteMissing")
            awaitTask(MessageDao::deleteMessage(db(), 999'999));
        if (operation == u"deleteNoIds")
            QCOMPARE(awaitTask(MessageDao::deleteMessagesByLocalIds(db(), {})), 0);
        if (operation == u"otherConversation")
            upsert({incoming("u2", "elsewhere")});
        barrier();
        QCOMPARE(delivered.size(), 1);
        // That case does add a row, only not one of u1, so the table differs although the watch on
        // u1 stays silent. All the other cases must leave every row as it was.
        if (operation != u"otherConversation")
            QCOMPARE(rows(), before);
    }

    // --- plans ------------------------------------------------------------

    void hotStatementsUseAnIndex_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<SqlParams>("params");
        QTest::addColumn<QString>("index");

        // The conversation's order: read in it, never sorted.
        const QString byOrder = QStringLiteral("idx_messages_order");
        const QString byMsgId = QStringLiteral("idx_messages_msg_id");
        // This is how SQLite's plan names a search by the table's own integer key, which needs no
        // separate index.
        const QString byKey = QStringLiteral("INTEGER PRIMARY KEY");
        // Both key columns of the index: a lookup reads only its own rows,
        // however long the conversation.
        const QString byServerId =
            QStringLiteral("idx_messages_server_id (conversation_id=? AND server_id=?)");
        const QString byClientId =
            QStringLiteral("idx_messages_client_id (conversation_id=? AND client_id=?)");
        QTest::newRow("newest page")
            << message_sql::newest << SqlParams{"u1", 20} << byOrder;
        // The chat's list: down to the newest hole, read once per run.
        QTest::newRow("listed newest")
            << message_sql::newestListed << SqlParams{"u1", 20} << byOrder;
        QTest::newRow("listed newest at")
            << message_sql::newestListedAt << SqlParams{"u1", 19} << byOrder;
        QTest::newRow("older page")
            << message_sql::before << SqlParams{"u1", kT0, 3, 5, 20} << byOrder;
        QTest::newRow("by server id")
            << message_sql::byServerId << SqlParams{"u1", 1} << byServerId;
        QTest::newRow("by msg id") << message_sql::byMsgId << SqlParams{"u1", "m"} << byMsgId;
        QTest::newRow("by client id")
            << message_sql::byClientId << SqlParams{"u1", "c"} << byClientId;
        QTest::newRow("has server id")
            << message_sql::hasServerId << SqlParams{"u1", 1} << byServerId;
        QTest::newRow("has msg id") << message_sql::hasMsgId << SqlParams{"u1", "m"} << byMsgId;
        QTest::newRow("claim") << message_sql::claim
                               << SqlParams{"u1", kT0 - 1, kT0 + 1, "me", "text", "hi"}
                               << byOrder;
        // A list of ids is bound as a single JSON text, here "[1,2]". The statement thus has the
        // same parameters for any number of ids, so the limit on parameters does not apply.
        QTest::newRow("server ids")
            << message_sql::byServerIds << SqlParams{"u1", "[1,2]"} << byServerId;
        QTest::newRow("client ids")
            << message_sql::byClientIds << SqlParams{"u1", "[\"c\"]"} << byClientId;
        QTest::newRow("unconfirmed") << message_sql::unconfirmedBetween
                                     << SqlParams{"u1", kT0 - 1, kT0 + 1, "[\"me\"]"}
                                     << QStringLiteral("idx_messages_unconfirmed");
        // No conversation is given here, since a msg id may be held by a row of any conversation
        // and a clash has to be found there too.
        QTest::newRow("msg ids") << message_sql::byMsgIds << SqlParams{"[\"m\"]"} << byMsgId;
        // Takes both a LIKE pattern and the quoted id itself. The user id is bound with its JSON
        // quotes, which is what keeps "u1" from matching "u10".
        QTest::newRow("mentions") << message_sql::mentioning
                                  << SqlParams{"u1", "%\"u1\"%", "\"u1\"", 50} << byOrder;
        // Any index that leads with the conversation serves a whole conversation.
        const QString anyByConversation = QStringLiteral("(conversation_id=?)");
        // Only the unread rows: an open chat marks itself read on every message.
        QTest::newRow("mark read")
            << message_sql::markRead << SqlParams{"u1"}
            << QStringLiteral("idx_messages_unread_senders (conversation_id=?)");
        QTest::newRow("delete one") << message_sql::deleteOne << SqlParams{1} << byKey;
        QTest::newRow("delete by local ids")
            << message_sql::deleteByLocalIds << SqlParams{"[1,2]"} << byKey;
        QTest::newRow("delete a conversation")
            << message_sql::deleteConversation << SqlParams{"u1"} << anyByConversation;
    }
    void hotStatementsUseAnIndex()
    {
        QFETCH(QString, sql);
        QFETCH(SqlParams, params);
        QFETCH(QString, index);
        // The two pages use server ids 1 to 50 and 100 to 149, so their msg ids do not collide.
        store(serverPage("u1", 50, 1));
        store(serverPage("u2", 50, 100));
        const QStringList plan =
            awaitTask(db().run([sql, params](SqlConnection& c) { return planOf(c, sql, params); }));
        // The joined plan is also the message of each check, so a failure shows which way SQLite
        // chose.
        const QString shown = plan.join(QStringLiteral(" | "));
        // SQLite writes SCAN when it walks a whole table or index, and SEARCH when it goes
        // straight to the matching part. The test for the beginning of the line covers both kinds
        // of walk over db_messages.
        QVERIFY2(std::none_of(plan.cbegin(), plan.cend(),
                              [](const QString& d) { return d.startsWith(u"SCAN db_messages"); }),
                 qPrintable(shown));
        // A temporary B-tree means that rows are gathered and sorted first. Without one, the order
        // comes from the index and a page costs no more in a long conversation.
        QVERIFY2(!shown.contains(u"TEMP B-TREE"), qPrintable(shown));
        QVERIFY2(shown.contains(index), qPrintable(shown));
    }

    // One seek per sender, never a walk over the unread rows: only the few
    // senders are sorted.
    void unreadSendersSeekEachSender()
    {
        store(serverPage("u1", 50, 1));
        const QStringList plan = awaitTask(db().run([](SqlConnection& c) {
            return planOf(c, message_sql::unreadSenders, SqlParams{"u1", kMe, 20});
        }));
        const QString shown = plan.join(QStringLiteral(" | "));
        QVERIFY2(std::none_of(plan.cbegin(), plan.cend(),
                              [](const QString& d) { return d.startsWith(u"SCAN db_messages"); }),
                 qPrintable(shown));
        // The condition "from_user_id>?" jumps past all the rows of one sender to the next sender.
        // That step must appear exactly twice in the plan; the one checked next looks up the rows
        // of a single sender.
        QVERIFY2(shown.count(QStringLiteral("idx_messages_unread_senders (conversation_id=? AND "
                                            "from_user_id>?)")) == 2,
                 qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral(
                     "idx_messages_unread_senders (conversation_id=? AND from_user_id=?)")),
                 qPrintable(shown));
        // One sort, of the senders found: a sender's newest row comes from
        // the index's order.
        QVERIFY2(shown.count(QStringLiteral("TEMP B-TREE")) == 1, qPrintable(shown));
    }
};

// Provides a main() with a core application and its event loop but no GUI, so the tests run
// without a display. The class has Q_OBJECT and is defined in a source file, so its moc output
// must be included after it.
QTEST_GUILESS_MAIN(TestMessageDao)
#include "tst_message_dao.moc"
