/*
 * Exercises MessageRepository on a RepoHarness, with scripted server replies and a message store
 * the tests can read back. A test seeds rows with storeRows() or a reply with setReply(), awaits
 * one repository call, and then compares the request bodies, the rows as rowsOf() prints them, the
 * tagged log lines and the toasts. Actions that reach the server come in a delete and a recall
 * form, wrapped as Action values so that one test body can run both. init() and cleanup() give
 * each data row its own harness, so the order of the tests does not matter.
 */
#include "core/net/api_exception.h"
#include "data/db/message_dao.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"
#include "data/model/conversation_rules.h"
#include "log_capture.h"
#include "repo_harness.h"
#include "task_probe.h"

#include <QJsonArray>
#include <QTest>
#include <functional>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::FakeReply;
using tessaro::test::LogCapture;
using tessaro::test::refusal;
using tessaro::test::RepoHarness;
using tessaro::test::TaskProbe;

namespace {

const QString kIm = QStringLiteral("/enterprise/im/");
// Built from kIm, so it must stay below it: constants of one source file are initialised in the
// order they are written.
const QString kList = kIm + QStringLiteral("getMessageList");
const QString kRefusal = QStringLiteral("服务器开小差了");
constexpr qint64 kBaseTime = 1'700'000'000'000;

// A message map as the history returns it; its own keys name another
// conversation, which must not matter.
QJsonObject serverMessage(int n)
{
    // The two identities differ on purpose, so a test can name a message by either:
    // serverMessage(11) has the server id 1011 and the msg_id "m11".
    return QJsonObject{
        {"id", 1000 + n},
        {"msg_id", QStringLiteral("m%1").arg(n)},
        {"content", QStringLiteral("text %1").arg(n)},
        {"sendTime", kBaseTime + n},
        {"toContactId", "somewhere-else"},
        {"fromUser", QJsonObject{{"id", "peer"}, {"displayName", "Peer"}}},
    };
}

// Messages run oldest first: serverPage(20) holds m0 to m19 with the server ids 1000 to 1019, and
// a count of 0 gives an empty array.
QJsonArray serverPage(int count, int first = 0)
{
    QJsonArray page;
    for (int n = first; n < first + count; ++n)
        page.append(serverMessage(n));
    return page;
}

// An empty msgId or clientId leaves the field unset instead of storing an empty text, which is how
// a row without that identity is made. The content "original" differs from the server's "text n",
// so a row that was overwritten shows.
Message stored(const QString& conversationId, const QString& msgId, std::optional<qint64> serverId,
               const QString& clientId = {}, const QString& status = Message::statusSent)
{
    Message m;
    m.conversationId = conversationId;
    if (!msgId.isEmpty())
        m.msgId = msgId;
    m.serverId = serverId;
    if (!clientId.isEmpty())
        m.clientId = clientId;
    m.status = status;
    m.fromUserId = QStringLiteral("me");
    m.content = QStringLiteral("original");
    m.sendTime = kBaseTime;
    return m;
}

// How a message action ended, as one comparable text.
using Action = std::function<QCoro::Task<QString>(MessageRepository&)>;

// The captured ids live in the lambda object and not in the coroutine's frame, so the Action must
// outlive the task it started. deleteMessage() returns no value; "done" therefore stands for an
// end without an exception.
Action deleting(QString msgId, std::optional<qint64> serverId)
{
    return [=](MessageRepository& r) -> QCoro::Task<QString> {
        co_await r.deleteMessage(QStringLiteral("u1"), msgId, serverId);
        co_return QStringLiteral("done");
    };
}

Action undoing(QString msgId, std::optional<qint64> serverId)
{
    return [=](MessageRepository& r) -> QCoro::Task<QString> {
        // undo() reports a refusal through its result, so "false" is an ordinary end here, where a
        // refused delete throws.
        const bool recalled = co_await r.undo(QStringLiteral("u1"), msgId, serverId);
        co_return recalled ? QStringLiteral("true") : QStringLiteral("false");
    };
}

} // namespace

// addColumn and QFETCH carry values by their meta type. The macro specialises a Qt template and so
// has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(tessaro::test::FakeReply)

class TestMessageRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<RepoHarness> h_;
    // Built on parts of h_ and declared after it, so it is destroyed first.
    std::unique_ptr<MessageRepository> repo_;

    // "msg_id/server id/content/is_undo" of the conversation's rows, oldest first.
    QStringList rowsOf(const QString& conversationId)
    {
        QStringList out;
        // An unset id prints as an empty part, so a row without a server id reads
        // "m5//original/0". The limit of 1000 lies far above what the tests store, so no row is
        // cut off.
        for (const Message& m : awaitTask(MessageDao::messagesFor(h_->db, conversationId, 1000)))
            out.append(m.msgId.value_or(QString()) + u'/' +
                       (m.serverId ? QString::number(*m.serverId) : QString()) + u'/' + m.content +
                       u'/' + QString::number(m.isUndo));
        return out;
    }

    void storeRows(const QList<Message>& messages)
    {
        awaitTask(MessageDao::upsertMessages(h_->db, messages));
    }

private slots:
    void init()
    {
        h_ = std::make_unique<RepoHarness>();
        // A failure here returns from init() before repo_ is made, and QTest then does not run the
        // test function, so no test meets an empty repo_.
        QVERIFY(h_->start());
        repo_ = std::make_unique<MessageRepository>(h_->db, *h_->chat, h_->cleared);
    }

    void cleanup()
    {
        // The repository goes before the harness whose store it was given.
        repo_.reset();
        h_.reset();
    }

    // A page lands in the requested conversation, minus what the user
    // cleared and minus a message whose msg_id another conversation holds;
    // hasMore asks for a whole page left after the cleared ones.
    void loadPageStoresThePage_data()
    {
        QTest::addColumn<int>("served");
        QTest::addColumn<QStringList>("clearedIds");
        QTest::addColumn<bool>("foreignRow");
        QTest::addColumn<int>("storedCount");
        QTest::addColumn<bool>("hasMore");

        const QStringList none;
        QTest::addRow("a whole page") << 20 << none << false << 20 << true;
        QTest::addRow("a short page") << 7 << none << false << 7 << false;
        QTest::addRow("an empty page") << 0 << none << false << 0 << false;
        // "m3" is a msg_id and "1011" the server id of m11. 18 of the 20 served messages are left,
        // so hasMore is false although the server sent a whole page.
        QTest::addRow("two of a whole page cleared, by msg_id and by server id")
            << 20 << QStringList{"m3", "1011"} << false << 18 << false;
        // Here 19 rows are stored but hasMore stays true: the message lost to the other
        // conversation still counts towards the page, unlike a cleared one.
        QTest::addRow("one msg_id held by another conversation")
            << 20 << none << true << 19 << true;
    }

    void loadPageStoresThePage()
    {
        QFETCH(int, served);
        QFETCH(QStringList, clearedIds);
        QFETCH(bool, foreignRow);
        QFETCH(int, storedCount);
        QFETCH(bool, hasMore);

        if (!clearedIds.isEmpty())
            h_->settle(h_->cleared.mark(QStringLiteral("u1"), clearedIds, kBaseTime));
        // The other conversation must hold m5 before the page arrives, as the conflict is settled
        // while the page is stored.
        if (foreignRow)
            storeRows({stored(QStringLiteral("other"), QStringLiteral("m5"), std::nullopt)});
        h_->server.setReply(kList, FakeReply::ok(serverPage(served)));

        LogCapture logs;
        const MessagePage page = awaitTask(repo_->loadPage(QStringLiteral("u1"), 0, 2));

        QCOMPARE(page.hasMore, hasMore);
        const QStringList rows = rowsOf(QStringLiteral("u1"));
        QCOMPARE(rows.size(), storedCount);
        // An id may be of either kind, so both places in a row's text are searched: the start for
        // a msg_id and the part between slashes for a server id.
        for (const QString& id : clearedIds)
            QVERIFY2(rows.filter(QRegularExpression(u'^' + id + u'/')).isEmpty() &&
                         rows.filter(u'/' + id + u'/').isEmpty(),
                     qPrintable(id));
        if (foreignRow) {
            // The row that held m5 first is left as it was: the served copy would have brought
            // "text 5" and the server id 1005.
            QVERIFY(rows.filter(QStringLiteral("m5/")).isEmpty());
            QCOMPARE(rowsOf(QStringLiteral("other")), QStringList{"m5//original/0"});
        }
        // loadPage() was called without a last id, which goes out as an empty text and not as a
        // missing key; the page size of 20 is the repository's own.
        const QJsonObject request{
            {"is_group", 0}, {"toContactId", "u1"}, {"last_id", ""}, {"page", 2}, {"limit", 20}};
        QCOMPARE(h_->bodiesTo(kList), QList<QJsonObject>{request});
    }

    void aPageFetchedTwiceIsStoredOnce()
    {
        h_->server.setReply(kList, FakeReply::ok(serverPage(20)));
        // Both calls get the same 20 messages, so 20 rows and not 40 must remain. refreshNewest()
        // asks for page 1 with an empty last_id, while the "m40" given to loadPage() is passed
        // through although no served message bears it.
        awaitTask(repo_->refreshNewest(QStringLiteral("group-1"), 1));
        awaitTask(repo_->loadPage(QStringLiteral("group-1"), 1, 1, QStringLiteral("m40")));

        QCOMPARE(rowsOf(QStringLiteral("group-1")).size(), 20);
        const QList<QJsonObject> bodies = h_->bodiesTo(kList);
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies[0].value("page").toInt(), 1);
        QCOMPARE(bodies[0].value("last_id").toString(), QString());
        QCOMPARE(bodies[0].value("is_group").toInt(), 1);
        QCOMPARE(bodies[1].value("last_id").toString(), QStringLiteral("m40"));
    }

    void aRefusedPageReachesTheCallerAndStoresNothing()
    {
        h_->server.setReply(kList, refusal(kRefusal));
        QVERIFY_THROWS_EXCEPTION(ApiException,
                                 awaitTask(repo_->loadPage(QStringLiteral("u1"), 0, 1)));
        QVERIFY(rowsOf(QStringLiteral("u1")).isEmpty());
        // The failure shows twice, as the exception for the caller and as one toast with the
        // server's words.
        QCOMPARE(h_->deliveredToasts(), QStringList{kRefusal});
    }

    // Delete and recall ask the server first and name the message by its
    // server id (else its row's client id) and its msg_id.
    void serverActions_data()
    {
        // An empty body means that no request is expected, and an empty logLine that no tagged
        // line is.
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("path");
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("rowsAfter");
        QTest::addColumn<QString>("logLine");

        // What rowsOf() gives for the two seeded rows when an action changed neither.
        const QStringList untouched{"m1/77/original/0", "m-own//original/0"};
        const QString del = QStringLiteral("delMessage");
        const QString undo = QStringLiteral("undoMessage");
        const QString noIdentity = QStringLiteral("这条既没有服务端 id 也没有 msg_id，跳过");

        QTest::addRow("delete, accepted") << deleting("m1", 77) << del << FakeReply::ok()
                                          << QJsonObject{{"id", 77}, {"msg_id", "m1"}} << "done"
                                          << QStringList{"m-own//original/0"} << QString();
        QTest::addRow("delete, refused")
            << deleting("m1", 77) << del << refusal(kRefusal)
            << QJsonObject{{"id", 77}, {"msg_id", "m1"}} << "BusinessException" << untouched
            << QStringLiteral("[消息] 删除失败：") + kRefusal;
        // The caller has no server id to give. The client id "c-9" in the request comes from the
        // stored row, found through the msg_id.
        QTest::addRow("delete a failed own message: its client id names it")
            << deleting("m-own", std::nullopt) << del << FakeReply::ok()
            << QJsonObject{{"id", "c-9"}, {"msg_id", "m-own"}} << "done"
            << QStringList{"m1/77/original/0"} << QString();
        // The empty msg_id is left out of the body instead of being sent as "". No stored row
        // matches the id 5, and that is not an error.
        QTest::addRow("delete a message this device does not hold")
            << deleting("", 5) << del << FakeReply::ok() << QJsonObject{{"id", 5}} << "done"
            << untouched << QString();
        // A recall keeps the row and its text and sets is_undo to 1, where a delete removes the
        // row.
        QTest::addRow("recall, accepted")
            << undoing("m1", 77) << undo << FakeReply::ok()
            << QJsonObject{{"id", 77}, {"msg_id", "m1"}} << "true"
            << QStringList{"m1/77/original/1", "m-own//original/0"} << QString();
        QTest::addRow("recall, refused")
            << undoing("m1", 77) << undo << refusal(kRefusal)
            << QJsonObject{{"id", 77}, {"msg_id", "m1"}} << "false" << untouched
            << QStringLiteral("[消息] 撤回失败：") + kRefusal;
        // The stored row has the server id 77, yet the body names the msg_id alone: just a client
        // id is filled in from the row, and this one has none.
        QTest::addRow("recall by msg_id alone")
            << undoing("m1", std::nullopt) << undo << FakeReply::ok()
            << QJsonObject{{"msg_id", "m1"}} << "true"
            << QStringList{"m1/77/original/1", "m-own//original/0"} << QString();
        // With nothing to name the message by, undo() returns false and logs a line before any
        // request is made.
        QTest::addRow("recall of a message without ids")
            << undoing("", std::nullopt) << undo << FakeReply::ok() << QJsonObject() << "false"
            << untouched << QStringLiteral("[消息] 撤回：") + noIdentity;
    }

    void serverActions()
    {
        QFETCH(Action, action);
        QFETCH(QString, path);
        QFETCH(FakeReply, reply);
        QFETCH(QJsonObject, body);
        QFETCH(QString, outcome);
        QFETCH(QStringList, rowsAfter);
        QFETCH(QString, logLine);

        // A confirmed message, and one of mine that failed: no server id.
        storeRows({stored(QStringLiteral("u1"), QStringLiteral("m1"), 77)});
        // The failed message is put in the way a message being sent is, with its client id, so
        // that delete has something to look up.
        awaitTask(MessageDao::insertOptimistic(
            h_->db, stored(QStringLiteral("u1"), QStringLiteral("m-own"), std::nullopt,
                           QStringLiteral("c-9"), Message::statusFailed)));
        h_->server.setReply(kIm + path, reply);

        LogCapture logs;
        QString result;
        // kindName() turns the caught exception into text, so a thrown failure and a returned
        // value can be compared in the same column.
        try {
            result = awaitTask(action(*repo_));
        } catch (const ApiException& e) {
            result = e.kindName();
        }

        QCOMPARE(result, outcome);
        QCOMPARE(h_->bodiesTo(kIm + path),
                 body.isEmpty() ? QList<QJsonObject>() : QList<QJsonObject>{body});
        QCOMPARE(rowsOf(QStringLiteral("u1")), rowsAfter);
        // Looks at the lines with this tag alone, so logging from other parts cannot upset the
        // count.
        const QStringList messageLines = logs.linesContaining(QStringLiteral("[消息]"));
        QCOMPARE(messageLines, logLine.isEmpty() ? QStringList() : QStringList{logLine});
    }

    // The session ends (a relogin) while delete or recall looks its message
    // up: the request is dropped unsent, never sent without a token, and its
    // notice belongs to the ended session, so no second relogin is shown.
    void serverActionsCaughtByTheSessionsEnd_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("outcome");
        // The same interruption ends differently: delete passes the exception on to its caller,
        // while recall turns it into false.
        QTest::newRow("delete") << deleting("m1", 77) << "delMessage" << "SessionExpiredException";
        QTest::newRow("recall") << undoing("m1", 77) << "undoMessage" << "false";
    }
    void serverActionsCaughtByTheSessionsEnd()
    {
        QFETCH(Action, action);
        QFETCH(QString, path);
        QFETCH(QString, outcome);

        storeRows({stored(QStringLiteral("u1"), QStringLiteral("m1"), 77)});
        // The server would accept the request, so one that slipped out would be recorded and could
        // change the row; both are checked below.
        h_->server.setReply(kIm + path, FakeReply::ok());
        UserInfo me;
        me.id = QStringLiteral("me");
        h_->session.applyLogin(me, QStringLiteral("token-1"));
        // Collects the session generation each relogin notice was raised for, to be compared with
        // the current one at the end.
        QList<quint64> relogins;
        h_->bus.listen(nullptr, [&relogins](const AppNotice& notice) {
            if (const auto* relogin = std::get_if<ReloginNotice>(&notice))
                relogins.append(relogin->sessionGeneration);
        });

        // The task is started but not waited for, since the session has to end between its start
        // and its finish. The lambda captures nothing and takes the action by value: the lambda
        // object is gone after this statement, while parameters are kept in the coroutine's frame.
        TaskProbe<QString> probe([](MessageRepository& repo, Action act) -> QCoro::Task<QString> {
            try {
                co_return co_await act(repo);
            } catch (const ApiException& e) {
                co_return e.kindName();
            }
        }(*repo_, action));
        // The action waits for its store read: the session ends meanwhile.
        h_->session.clearSession();
        // Runs the event loop until the pending store read has resumed the task, for at most five
        // seconds.
        QVERIFY(QTest::qWaitFor([&] { return probe.done(); }, 5000));
        QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));
        QCOMPARE(probe.value(), outcome);
        QVERIFY(h_->server.requestsTo(kIm + path).isEmpty());
        QCOMPARE(rowsOf(QStringLiteral("u1")), QStringList{"m1/77/original/0"});
        // Notices wait in the bus as posted calls. They are delivered now, so that the list is
        // complete before it is read.
        QCoreApplication::sendPostedEvents(&h_->bus, QEvent::MetaCall);
        // No notice at all passes as well. One that was raised must carry a lower generation than
        // the current session, which marks it as belonging to the ended one.
        for (const quint64 generation : std::as_const(relogins))
            QVERIFY(generation < h_->session.generation());
    }

    // The delete ends without an exception although it did nothing; the log line is the one trace.
    // The request check covers all paths, not just the delete path.
    void deleteWithoutAnyIdentitySkipsBothSides()
    {
        LogCapture logs;
        awaitTask(repo_->deleteMessage(QStringLiteral("u1"), QString(), std::nullopt));
        QVERIFY(h_->server.requests().isEmpty());
        QCOMPARE(
            logs.linesContaining(QStringLiteral("[消息]")),
            QStringList{QStringLiteral("[消息] 删除：这条既没有服务端 id 也没有 msg_id，跳过")});
    }

    void pushedRecalls_data()
    {
        QTest::addColumn<std::optional<QString>>("content");
        QTest::addColumn<QString>("msgId");
        QTest::addColumn<std::optional<qint64>>("serverId");
        QTest::addColumn<QStringList>("rowsAfter");
        QTest::addColumn<QString>("logLine");

        QTest::addRow("with the server's text")
            << std::optional<QString>(QStringLiteral("对方撤回了一条消息")) << "m1"
            << std::optional<qint64>(77) << QStringList{"m1/77/对方撤回了一条消息/1"} << QString();
        // Without a text from the server the row keeps its own words, and just is_undo changes.
        QTest::addRow("without content")
            << std::optional<QString>() << "m1" << std::optional<qint64>()
            << QStringList{"m1/77/original/1"} << QString();
        // Neither identity matches the stored row, so it stays as it is, and the log line names
        // both ids, the server id first.
        QTest::addRow("a message not held")
            << std::optional<QString>(QStringLiteral("x")) << "m404" << std::optional<qint64>(404)
            << QStringList{"m1/77/original/0"}
            << QStringLiteral("[消息] 撤回了一条本地没有的消息（404 / m404）");
    }

    void pushedRecalls()
    {
        QFETCH(std::optional<QString>, content);
        QFETCH(QString, msgId);
        QFETCH(std::optional<qint64>, serverId);
        QFETCH(QStringList, rowsAfter);
        QFETCH(QString, logLine);

        storeRows({stored(QStringLiteral("u1"), QStringLiteral("m1"), 77)});
        LogCapture logs;
        awaitTask(repo_->applyUndo(content, QStringLiteral("u1"), msgId, serverId));

        QCOMPARE(rowsOf(QStringLiteral("u1")), rowsAfter);
        QCOMPARE(logs.linesContaining(QStringLiteral("[消息]")),
                 logLine.isEmpty() ? QStringList() : QStringList{logLine});
        // A pushed recall is applied to the local store alone; asking the server again would
        // repeat what it has just announced.
        QVERIFY(h_->server.requests().isEmpty());
    }

    // A recall of the conversation's last message turns the list's preview
    // into the recall line at once; the recalled words leave the list. A
    // recall of an older message leaves the preview alone.
    void aRecallOfTheLastMessageTurnsThePreview_data()
    {
        QTest::addColumn<bool>("pushed");
        QTest::addColumn<std::optional<QString>>("notice");
        QTest::addColumn<QString>("recalled");
        QTest::addColumn<QString>("preview");
        // How far the list's time of its last message lies before the row's.
        QTest::addColumn<qint64>("listEarlier");
        const QString notice = QStringLiteral("对方撤回了一条消息");
        QTest::addRow("pushed with the server's notice")
            << true << std::optional<QString>(notice) << "m2" << notice << qint64(0);
        QTest::addRow("pushed without one")
            << true << std::optional<QString>() << "m2" << "t:message.undoMsged" << qint64(0);
        QTest::addRow("my own recall") << false << std::optional<QString>() << "m2"
                                       << "t:message.undoMsged" << qint64(0);
        // One's own message: the list kept the time it was sent with, the
        // row took the server's.
        QTest::addRow("my own recall, the list on my send's time")
            << false << std::optional<QString>() << "m2" << "t:message.undoMsged" << qint64(700);
        // The notice is given here too, so the row checks that it does not reach the preview when
        // m1 is recalled while m2 is the newest.
        QTest::addRow("an older message")
            << true << std::optional<QString>(notice) << "m1" << "newest words" << qint64(0);
    }
    void aRecallOfTheLastMessageTurnsThePreview()
    {
        QFETCH(bool, pushed);
        QFETCH(std::optional<QString>, notice);
        QFETCH(QString, recalled);
        QFETCH(QString, preview);
        QFETCH(qint64, listEarlier);

        Message older = stored(QStringLiteral("u1"), QStringLiteral("m1"), 77);
        Message newest = stored(QStringLiteral("u1"), QStringLiteral("m2"), 78);
        newest.content = QStringLiteral("newest words");
        newest.sendTime = kBaseTime + 5;
        storeRows({older, newest});
        // Shares the database and chat store with repo_, so a recall made through repo_ can be
        // seen in the conversation read back below.
        ConversationRepository conversations(h_->db, *h_->chat, h_->cleared, h_->clock);
        Conversation row;
        row.id = QStringLiteral("u1");
        row.lastContent = newest.content;
        row.lastSendTime = newest.sendTime - listEarlier;
        awaitTask(conversations.upsert(row));

        // Keeps both identities on the same message: 77 belongs to m1 and 78 to m2.
        const qint64 serverId = recalled == u"m1" ? 77 : 78;
        // A pushed recall needs no server reply, while my own is applied after the server has
        // accepted it, so that branch sets one.
        if (pushed) {
            awaitTask(repo_->applyUndo(notice, QStringLiteral("u1"), recalled, serverId));
        } else {
            h_->server.setReply(kIm + QStringLiteral("undoMessage"), FakeReply::ok());
            QVERIFY(awaitTask(repo_->undo(QStringLiteral("u1"), recalled, serverId)));
        }

        const std::optional<Conversation> after = awaitTask(conversations.find("u1"));
        QVERIFY(after);
        // Returns the key behind "t:", which tells a translated line from the server's notice
        // without depending on any language's words.
        const Translate translate = [](const QString& key, const TranslateParams&) {
            return QStringLiteral("t:") + key;
        };
        QCOMPARE(ConversationRules::previewOf(*after, translate), preview);
        // The recall changes what the list shows but not its time, so the conversation keeps its
        // place in time.
        QCOMPARE(after->lastSendTime, newest.sendTime - listEarlier);
    }

    void saveOneLeavesClearedMessagesOut()
    {
        // One id of each kind is cleared for u1: "m1" drops the first message by its msg_id,
        // "2002" the second by its server id. The clearing has to be in place before saveOne()
        // runs.
        h_->settle(h_->cleared.mark(QStringLiteral("u1"),
                                    {QStringLiteral("m1"), QStringLiteral("2002")}, kBaseTime));
        Message byMsgId = stored(QStringLiteral("u1"), QStringLiteral("m1"), 2001);
        Message byServerId = stored(QStringLiteral("u1"), QStringLiteral("m2"), 2002);
        Message fresh = stored(QStringLiteral("u1"), QStringLiteral("m3"), 2003);
        Message elsewhere = stored(QStringLiteral("u2"), QStringLiteral("m1"), 2004);
        for (const Message& m : {byMsgId, byServerId, fresh})
            awaitTask(repo_->saveOne(m));
        awaitTask(repo_->saveOne(elsewhere));

        QCOMPARE(rowsOf(QStringLiteral("u1")), QStringList{"m3/2003/original/0"});
        // The same msg_id is kept in u2, because a clearing holds for its own conversation.
        QCOMPARE(rowsOf(QStringLiteral("u2")), QStringList{"m1/2004/original/0"});
        QVERIFY(awaitTask(repo_->has(QStringLiteral("u1"), QStringLiteral("m3"), std::nullopt)));
        // u2 holds an m1 at this point, so the answer must come from the rows of u1 alone.
        QVERIFY(!awaitTask(repo_->has(QStringLiteral("u1"), QStringLiteral("m1"), std::nullopt)));
    }

    // Read reports go out without a toast and never fail the caller.
    void reportReadNeverFails_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QStringList>("lines");

        QTest::addRow("accepted") << FakeReply::ok() << QStringList();
        QTest::addRow("refused") << refusal(kRefusal)
                                 << QStringList{QStringLiteral("[消息] 已读上报失败：") + kRefusal};
    }

    void reportReadNeverFails()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QStringList, lines);

        const QString path = kIm + QStringLiteral("setMsgIsRead");
        h_->server.setReply(path, reply);
        LogCapture logs;
        // awaitTask() would pass an exception on, so getting past this line in the refused row is
        // itself the check.
        awaitTask(repo_->reportRead(QStringLiteral("group-2"), QStringLiteral("u7"), 1));

        // The sender u7 is named twice, at the top level and inside messages, while toContactId
        // names the group.
        const QJsonObject request{
            {"toContactId", "group-2"},
            {"is_group", 1},
            {"fromUser", "u7"},
            {"messages", QJsonArray{QJsonObject{{"fromUser", "u7"}}}},
        };
        QCOMPARE(h_->bodiesTo(path), QList<QJsonObject>{request});
        QCOMPARE(logs.linesContaining(QStringLiteral("[消息]")), lines);
        QVERIFY(h_->deliveredToasts().isEmpty());
    }

    void forwardSendsTheTargetsAndFailsLoudly()
    {
        const QString path = kIm + QStringLiteral("forwardMessage");
        h_->server.setReply(path, FakeReply::ok());
        awaitTask(repo_->forward(QStringLiteral("m1"),
                                 {QStringLiteral("u2"), QStringLiteral("group-3")}));
        const QJsonObject request{{"user_ids", QJsonArray{"u2", "group-3"}}, {"msg_id", "m1"}};
        // Checked before the second forward, whose request would otherwise be in the list too. The
        // targets keep the order they were given in.
        QCOMPARE(h_->bodiesTo(path), QList<QJsonObject>{request});

        h_->server.setReply(path, refusal(kRefusal));
        // Unlike a read report, a refused forward throws and shows a toast.
        QVERIFY_THROWS_EXCEPTION(ApiException,
                                 awaitTask(repo_->forward(QStringLiteral("m1"), {"u2"})));
        QCOMPARE(h_->deliveredToasts(), QStringList{kRefusal});
    }

    // The local reads: the newest rows oldest first, unread senders without
    // the user, a conversation's rows gone with deleteFor.
    void localReads()
    {
        QList<Message> rows;
        for (int n = 0; n < 25; ++n) {
            Message m = stored(QStringLiteral("u1"), QStringLiteral("m%1").arg(n), 3000 + n);
            // The newest row, n = 24, is the user's own; the others come from s0 to s23, each
            // sender once.
            m.fromUserId = n == 24 ? QStringLiteral("me") : QStringLiteral("s%1").arg(n);
            m.sendTime = kBaseTime + n;
            // n = 0, 10 and 20 mention the user, which makes the three rows expected from
            // mentioning().
            m.atUsers = n % 10 == 0 ? QStringList{"me"} : QStringList();
            rows.append(m);
        }
        storeRows(rows);

        const QList<Message> newest = awaitTask(repo_->cached(QStringLiteral("u1"), 3));
        QCOMPARE(newest.size(), 3);
        QCOMPARE(newest.first().msgId, QStringLiteral("m22"));
        QCOMPARE(newest.last().msgId, QStringLiteral("m24"));

        const QStringList senders =
            awaitTask(repo_->unreadSenders(QStringLiteral("u1"), QStringLiteral("me")));
        // There are 24 other senders, but 20 are returned, newest first from s23. The user's own
        // row is the newest of all and must not take one of the places.
        QCOMPARE(senders.size(), 20);
        QVERIFY(!senders.contains(QStringLiteral("me")));
        QCOMPARE(senders.first(), QStringLiteral("s23"));

        QCOMPARE(awaitTask(repo_->mentioning(QStringLiteral("u1"), QStringLiteral("me"))).size(),
                 3);

        // Declared before watch and so destroyed after it, because the callback writes into this
        // list.
        QList<QList<Message>> seen;
        auto watch = repo_->watch(QStringLiteral("u1"), 2,
                                  [&seen](const QList<Message>& list) { seen.append(list); });
        // The first list arrives through the event loop and not from within watch(), so it has to
        // be waited for.
        QVERIFY(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 5000));
        QCOMPARE(seen.last().size(), 2);

        awaitTask(repo_->deleteFor(QStringLiteral("u1")));
        QVERIFY(rowsOf(QStringLiteral("u1")).isEmpty());
        // The watcher reports the removal on its own, possibly after deleteFor() has finished,
        // hence another wait. seen.last() is valid here because a first list has already arrived.
        QVERIFY(QTest::qWaitFor([&] { return seen.last().isEmpty(); }, 5000));
    }
};

QTEST_GUILESS_MAIN(TestMessageRepository)
#include "tst_message_repository.moc"
