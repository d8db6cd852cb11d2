/*
 * Runs the live chat sync service against a fake server over a real socket and compares what ends
 * up stored, counted, announced and requested. Each test gets a fresh rig that is already
 * connected and signed in; it pushes frames or calls the service directly, then reads the outcome
 * from the repositories, the recording doubles, the server's request records and captured log
 * lines. Frames are applied asynchronously, so flush() is the usual barrier between pushing and
 * looking. The catch-up tests instead store local rows that lag behind a scripted server history
 * and await syncMissedMessages().
 */
#include "../../data/repo/repo_harness.h"
#include "core/config/app_config.h"
#include "core/store/hidden_conversations_notifier.h"
#include "core/ws/ws_client.h"
#include "core/ws/ws_service.h"
#include "data/api/auth_api.h"
#include "data/db/conversation_dao.h"
#include "data/db/message_holes.h"
#include "data/db/sql_connection.h"
#include "data/repo/contact_repository.h"
#include "data/repo/conversation_repository.h"
#include "data/repo/message_repository.h"
#include "domain/call/call_peer_presence.h"
#include "domain/chat/live_chat_sync_service.h"
#include "domain/notify/message_notifier.h"
#include "log_capture.h"

#include <QJsonArray>
#include <QTest>
#include <algorithm>
#include <coroutine>
#include <memory>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::FakeReply;
using tessaro::test::LogCapture;
using tessaro::test::RepoHarness;
using tessaro::test::TaskProbe;

namespace {

const QString kIm = QStringLiteral("/enterprise/im/");
const QString kMessageList = kIm + QStringLiteral("getMessageList");
const QString kConversationList = kIm + QStringLiteral("getContacts");
const QString kBindGroup = QStringLiteral("/common/pub/bindGroup");
const QString kMe = QStringLiteral("me");
// Message number n is sent at kBaseTime + n, so a higher number is also a later message, and tests
// can express "newest known" times as kBaseTime plus a number.
constexpr qint64 kBaseTime = 1'700'000'000'000;

// A message the peer sent to the signed-in user.
QJsonObject incoming(const QString& from, int n)
{
    // One number fixes the server id, the msg_id and the send time together, so expected values
    // can be worked out from it: incoming("peer", 7) has id 5007, msg_id "peer-7" and time
    // kBaseTime + 7.
    return QJsonObject{
        {"id", 5000 + n},
        {"msg_id", QStringLiteral("%1-%2").arg(from).arg(n)},
        {"content", QStringLiteral("hello %1").arg(n)},
        {"type", "text"},
        {"sendTime", kBaseTime + n},
        {"toContactId", kMe},
        {"toUser", from},
        {"fromUser", QJsonObject{{"id", from}, {"displayName", from}}},
    };
}

// A page of the server's history of a conversation, newest first: n down to
// n - count + 1.
QJsonArray historyPage(const QString& peer, int newest, int count)
{
    QJsonArray page;
    // A count of 0 gives an empty page, as the condition fails at once. With newest 50 and count 5
    // the page holds 50, 49, 48, 47 and 46.
    for (int n = newest; n > newest - count; --n)
        page.append(incoming(peer, n));
    return page;
}

// Parks the awaiting coroutine in `slot` until the test resumes it; with no
// slot it goes on at once.
struct Park {
    // Not owned: the optional it points to must outlive the suspension. Null makes await_ready()
    // true, so await_suspend() is not called and the null pointer is not dereferenced.
    std::optional<std::coroutine_handle<>>* slot;
    [[nodiscard]] bool await_ready() const noexcept { return slot == nullptr; }
    void await_suspend(std::coroutine_handle<> h) const noexcept { *slot = h; }
    void await_resume() const noexcept {}
};
// The two overloads return the same task type, so a hook can choose between waiting and going on
// in one conditional expression. This one keeps a reference to `slot` while it is parked.
QCoro::Task<> parkIn(std::optional<std::coroutine_handle<>>& slot)
{
    co_await Park{&slot};
}
QCoro::Task<> parkIn(std::nullopt_t)
{
    co_await Park{nullptr};
}

// Stands in for the real notifier and keeps announcements in the order they came. Besides showing
// what was announced, it is what flush() watches to learn that a marker was applied.
struct RecordingNotifier final : MessageNotifier {
    // "conversation id or (none):msg_id" per announcement.
    QStringList calls;
    QCoro::Task<> onIncoming(std::optional<Conversation> conversation, Message message, QString,
                             AppSetting) override
    {
        // A message without a msg_id leaves nothing after the colon, and a missing conversation
        // becomes "(none)", so a system notice 3 from admin reads "(none):admin-3".
        calls.append((conversation ? conversation->id : QStringLiteral("(none)")) + u':' +
                     message.msgId.value_or(QString()));
        // Makes the function a coroutine although it awaits nothing; the record is already
        // complete when the task ends.
        co_return;
    }
};

// Keeps one entry per presence change, such as "online:peer", so a test can compare the whole list
// and notice a missing, repeated or wrong call.
struct RecordingPresence final : CallPeerPresence {
    QStringList calls;
    void peerOnline(const QString& id) override { calls.append("online:" + id); }
    void peerOffline(const QString& id) override { calls.append("offline:" + id); }
};

// A main window's chat sync over a real socket to the fake server, real
// repositories on a temporary store and fake time.
struct Rig {
    // Declared first, hence destroyed last: the members below are built from its database, store,
    // session and client, and must be gone before it.
    RepoHarness h;
    std::unique_ptr<WsClient> wsClient;
    std::unique_ptr<WsService> ws;
    std::unique_ptr<HiddenConversationsNotifier> hidden;
    std::unique_ptr<ConversationRepository> conversations;
    std::unique_ptr<MessageRepository> messages;
    std::unique_ptr<ContactRepository> contacts;
    std::unique_ptr<AuthApi> auth;
    RecordingNotifier notifier;
    RecordingPresence presence;
    // Declared after everything handed to it in start(), so it is destroyed before the socket
    // service, the repositories, the notifier and the presence recorder.
    std::unique_ptr<LiveChatSyncService> sync;
    // Makes each marker of a rig a new message. A repeated msg_id would be skipped as a duplicate,
    // and flush() would then wait for an announcement that does not come.
    int markers = 0;

    [[nodiscard]] bool start()
    {
        // Has to come first: the lines below use the server's address and dereference the store,
        // the chat and friends APIs and the client.
        if (!h.start())
            return false;
        // The lists a catch-up reads; empty answers change nothing stored.
        for (const QString& list : {kConversationList, kIm + QStringLiteral("getFriendList"),
                                    kIm + QStringLiteral("getGroupList")})
            h.server.setReply(list, FakeReply::ok(QJsonArray{}));
        WsClient::Options options;
        // Without random jitter the reconnect delay is exactly the computed backoff, which lets
        // reconnectsCatchUp() advance the fake clock by that amount and count on a new attempt.
        options.jitter = [] { return 0; };
        // The socket address is derived from the fake server's origin, while timers and time come
        // from the harness's scheduler and clock, so tests move reconnects forward themselves.
        wsClient =
            std::make_unique<WsClient>(AppConfig::resolve(h.server.origin().toUtf8()).wssUrl(),
                                       h.prefs.scheduler, h.prefs.clock, std::move(options));
        ws = std::make_unique<WsService>(*wsClient, *h.store);
        hidden = std::make_unique<HiddenConversationsNotifier>(*h.store);
        conversations = std::make_unique<ConversationRepository>(h.db, *h.chat, h.cleared, h.clock);
        messages = std::make_unique<MessageRepository>(h.db, *h.chat, h.cleared);
        contacts = std::make_unique<ContactRepository>(h.db, *h.chat, *h.friends, h.clock);
        auth = std::make_unique<AuthApi>(*h.client);
        // The presence callback captures this rig, so the rig must stay at the same address for as
        // long as the service lives; the test class holds it through a unique_ptr.
        sync = std::make_unique<LiveChatSyncService>(LiveChatSyncService::Parts{
            .ws = *ws,
            .conversations = *conversations,
            .messages = *messages,
            .contacts = *contacts,
            .auth = *auth,
            .notifier = notifier,
            .session = h.session,
            .hidden = *hidden,
            .calls = [this]() -> CallPeerPresence& { return presence; },
        });
        return true;
    }

    // Connected while signed out (no catch-up), then signed in as "me".
    [[nodiscard]] bool connectAndSignIn()
    {
        // The service is started before the socket so that it is already running when the first
        // connection comes up.
        sync->start();
        ws->start();
        if (!QTest::qWaitFor(
                [&] {
                    // The client id is kept once the preference store wrote it.
                    h.prefs.settle();
                    return ws->clientId().has_value();
                },
                5000))
            return false;
        h.prefs.settle();
        UserInfo me;
        me.id = kMe;
        // Signing in comes last, after the connection stands. The user id must be the recipient
        // used by incoming(), since who "me" is decides which side of a message names the
        // conversation.
        h.session.applyLogin(me, QStringLiteral("token"));
        return true;
    }

    // `top` holds fields that sit beside `data` in the frame rather than inside it; onlineFrames()
    // uses it to send an id at the top level.
    bool push(const QString& type, const QJsonValue& data = QJsonValue::Undefined,
              const QJsonObject& top = {})
    {
        return h.server.ws().pushFrame(0, type, data, top);
    }

    // Frames are applied in arrival order: once a marker message pushed after
    // them is announced, everything before it was applied.
    [[nodiscard]] bool flush()
    {
        // Starts at 900001, far above the numbers the tests use for their own messages, so a
        // marker is easy to tell apart in logs and lists.
        const int n = 900000 + ++markers;
        if (!push("simple", incoming(QStringLiteral("marker"), n)))
            return false;
        const QString call = QStringLiteral("marker:marker-%1").arg(n);
        // The wait ends as soon as the announcement shows up and gives up after five seconds. It
        // does not drive the preference store, so a frame that needs a preference write has to be
        // awaited another way.
        const bool seen = QTest::qWaitFor([&] { return notifier.calls.contains(call); }, 5000);
        // The marker is taken out again so that tests can compare the whole list with their own
        // announcements. Its message and its conversation "marker" stay in the store and show up
        // in lists of all conversations.
        notifier.calls.removeAll(call);
        return seen;
    }

    std::optional<Conversation> conversation(const QString& id)
    {
        return awaitTask(conversations->find(id));
    }
    QStringList storedMsgIds(const QString& id)
    {
        // The limit of 1000 lies well above the 205 messages of the largest case here, so the size
        // of the result is the number of stored messages. Callers expect the oldest first.
        QStringList out;
        for (const Message& m : awaitTask(messages->cached(id, 1000)))
            out.append(m.msgId.value_or(QString()));
        return out;
    }
    QStringList contactIds()
    {
        QStringList out;
        for (const QJsonObject& row : test::storedRows(h.db, AppDatabase::dbContacts().name()))
            out.append(row.value("id").toString());
        // Sorted so that comparisons do not depend on the order in which the table returns its
        // rows.
        out.sort();
        return out;
    }
    void storeConversation(const QString& id, qint64 unread, qint64 lastSendTime = 0,
                           qint64 isGroup = 0)
    {
        Conversation c;
        c.id = id;
        // The name equals the id, so a later rename from contact info would be visible as a
        // different name.
        c.displayName = id;
        c.unread = unread;
        // This time is what the list claims as the newest message. Set beyond the newest message
        // stored by storeMessages(), it makes the conversation look behind.
        c.lastSendTime = lastSendTime;
        c.isGroup = isGroup;
        awaitTask(conversations->upsert(c));
    }
    void storeMessages(const QString& peer, int newest, int count)
    {
        QList<Message> list;
        // Builds local rows from the same JSON the fake server sends, so a stored message and its
        // later copy from the server share id, msg_id and time. With newest 60 and count 1 only
        // message 60 is stored.
        for (const QJsonValue& v : historyPage(peer, newest, count))
            list.append(Message::fromServerJson(v.toObject(), peer));
        for (const Message& m : list)
            awaitTask(messages->saveOne(m));
    }
    // The page numbers asked for, per conversation, in order.
    QStringList pagesAsked()
    {
        QStringList out;
        // Reads the recorded request bodies, so both the order of conversations and each repeated
        // page are visible: the second page for "behind" becomes "behind#2".
        for (const QJsonObject& body : h.bodiesTo(kMessageList))
            out.append(body.value("toContactId").toString() + u'#' +
                       QString::number(body.value("page").toInt()));
        return out;
    }
};

} // namespace

// Qt Test calls init() and cleanup() around each test function and around each row of a
// data-driven one, so no row sees what another row stored, logged or sent.
class TestChatSyncService : public QObject {
    Q_OBJECT

    std::unique_ptr<Rig> rig_;

private slots:
    void init()
    {
        rig_ = std::make_unique<Rig>();
        QVERIFY(rig_->start());
        // A failed check here keeps the test function from running, so the tests can rely on a
        // connection, a client id and a signed-in user.
        QVERIFY(rig_->connectAndSignIn());
    }
    void cleanup() { rig_.reset(); }

    // Only the hook a test sets holds a message before its write; nothing in
    // the user's environment can stop the sync. (First of all, so that no
    // write of this process came before the variable was set.)
    void onlyTheInjectedHookHoldsAWrite()
    {
        Rig& r = *rig_;
        // With the variable set but no hook installed, the message must still go through and be
        // stored within the flush.
        qputenv("TESSARO_TEST_PAUSE_BEFORE_COMMIT", "1");
        QVERIFY(r.push("simple", incoming("peer", 1)));
        QVERIFY(r.flush());
        qunsetenv("TESSARO_TEST_PAUSE_BEFORE_COMMIT");
        QCOMPARE(r.storedMsgIds("peer"), QStringList{"peer-1"});

        QStringList held;
        std::optional<std::coroutine_handle<>> waiting;
        // The hook refers to these two locals, so it must be removed before they go out of scope.
        r.sync->setBeforeWrite([&held, &waiting](const Message& m) {
            // Recorded before the size is looked at, so the first message sees size 1 and parks,
            // while peer-3 and the marker see 2 and 3 and pass.
            held << m.msgId.value_or(QString());
            // Only the first one waits.
            return held.size() == 1 ? parkIn(waiting) : parkIn(std::nullopt);
        });
        QVERIFY(r.push("simple", incoming("peer", 2)));
        QVERIFY(r.push("simple", incoming("peer", 3)));
        QVERIFY(QTest::qWaitFor([&] { return waiting.has_value(); }, 5000));
        // The held message's turn keeps the next one back too.
        QCoreApplication::processEvents();
        // peer-3 was pushed too but has not even reached the hook. If turns did not wait for one
        // another, it would be listed here and could be stored ahead of peer-2.
        QCOMPARE(held, QStringList{"peer-2"});
        QCOMPARE(r.storedMsgIds("peer"), QStringList{"peer-1"});

        // The handle is moved out and the slot emptied before resuming, so the same suspension
        // cannot be resumed a second time through the slot.
        std::exchange(waiting, std::nullopt)->resume();
        QVERIFY(r.flush());
        QCOMPARE(r.storedMsgIds("peer"), (QStringList{"peer-1", "peer-2", "peer-3"}));
        // The service lives until cleanup(), longer than `held` and `waiting`, so leaving the hook
        // in place would leave it with dangling references.
        r.sync->setBeforeWrite({});
    }

    // However often and however close together the same message arrives, it
    // is stored once, counts unread once and is announced once.
    void sameMessageTwiceCountsOnce_data()
    {
        // Back to back, the copy can arrive while the first is still being handled; otherwise the
        // flush guarantees that the first is already stored. Both routes must end in the same
        // state.
        QTest::addColumn<bool>("backToBack");
        QTest::addRow("back to back") << true;
        QTest::addRow("after the first was applied") << false;
    }
    void sameMessageTwiceCountsOnce()
    {
        QFETCH(bool, backToBack);
        Rig& r = *rig_;
        LogCapture logs;
        QVERIFY(r.push("simple", incoming("peer", 1)));
        if (!backToBack)
            QVERIFY(r.flush());
        QVERIFY(r.push("simple", incoming("peer", 1)));
        QVERIFY(r.flush());

        QCOMPARE(r.storedMsgIds("peer"), QStringList{"peer-1"});
        const auto c = r.conversation("peer");
        // Ends the test when the row is missing, so the lines below do not dereference an empty
        // optional.
        QVERIFY(c);
        QCOMPARE(c->unread, qint64(1));
        QCOMPARE(c->lastContent, QStringLiteral("hello 1"));
        QCOMPARE(r.notifier.calls, QStringList{"peer:peer-1"});
        // The logged numbers are the server id 5000 + 1 and the msg_id. Exactly one skip is
        // expected: the first copy and the markers are new messages.
        QCOMPARE(logs.linesContaining(QStringLiteral("重复推送，跳过：5001 / peer-1")).size(), 1);
    }

    // A message the user cleared from the chat is not brought back by a
    // late copy of its frame, nor counted.
    void clearedMessageStaysGone()
    {
        Rig& r = *rig_;
        // The mark is put in place before the frame arrives and carries a time after the message's
        // own, kBaseTime + 10 against kBaseTime + 1.
        r.h.settle(r.h.cleared.mark("peer", {"peer-1"}, kBaseTime + 10));
        QVERIFY(r.push("simple", incoming("peer", 1)));
        QVERIFY(r.flush());
        QVERIFY(r.storedMsgIds("peer").isEmpty());
        // Not even an empty conversation may appear; creating the row before looking at the clear
        // mark would fail here.
        QVERIFY(!r.conversation("peer"));
        QVERIFY(r.notifier.calls.isEmpty());
    }

    // A direct call (the call signals) takes its turn behind pending frames
    // and reports whether the message was new; alert off announces nothing.
    void handleIncomingReportsNewOnce()
    {
        Rig& r = *rig_;
        // Built by hand in the shape of a received frame: the payload is given both on its own and
        // inside the whole object.
        WsEvent frame{QStringLiteral("simple"), incoming("peer", 7), {}};
        frame.object = QJsonObject{{"type", "simple"}, {"data", frame.data}};
        // Both calls are started before either is awaited, so they compete for the same message.
        // The first takes the earlier turn and gets true; the second finds the message stored and
        // gets false.
        TaskProbe<bool> first(r.sync->handleIncoming(frame, false));
        TaskProbe<bool> second(r.sync->handleIncoming(frame, false));
        QVERIFY(QTest::qWaitFor([&] { return first.done() && second.done(); }, 5000));
        QVERIFY(first.succeeded() && second.succeeded());
        QCOMPARE(first.value(), true);
        QCOMPARE(second.value(), false);
        // Turning the alert off silences the announcement only: the message is still counted, and
        // just once.
        QCOMPARE(r.conversation("peer")->unread, qint64(1));
        QVERIFY(r.notifier.calls.isEmpty());
    }

    void framesWithoutAConversationAreDropped_data()
    {
        // The column holds a QJsonValue rather than an object so that a row can pass an undefined
        // value, which stands for a frame with no data at all.
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QString>("logLine");
        QTest::addRow("no data") << QJsonValue(QJsonValue::Undefined)
                                 << QStringLiteral("[聊天] simple 事件没有 data 字段：");
        QTest::addRow("empty data")
            << QJsonValue(QJsonObject{}) << QStringLiteral("[聊天] simple 事件没有 data 字段：");
        // This payload is not empty but names neither a recipient nor a sender, so it gets past
        // the missing-data case and is dropped at the later step, with a different log line.
        QTest::addRow("no recipient")
            << QJsonValue(QJsonObject{{"msg_id", "x1"}, {"content", "lost"}})
            << QStringLiteral("[聊天] 消息没有归属会话，已跳过：");
    }
    void framesWithoutAConversationAreDropped()
    {
        QFETCH(QJsonValue, data);
        QFETCH(QString, logLine);
        Rig& r = *rig_;
        LogCapture logs;
        QVERIFY(r.push("simple", data));
        QVERIFY(r.flush());
        QCOMPARE(logs.linesContaining(logLine).size(), 1);
        QVERIFY(r.notifier.calls.isEmpty());
        const QList<Conversation> all = awaitTask(r.conversations->all());
        QCOMPARE(all.size(), 1); // the marker's
    }

    // The conversation is the peer's whichever side sent it; the system
    // notices make no row but are announced without a conversation.
    void messagesLandInTheirConversation_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<QString>("announced");
        QJsonObject mine = incoming(kMe, 2);
        mine["toContactId"] = "peer";
        mine.remove("toUser");
        QJsonObject system = incoming("admin", 3);
        system["toContactId"] = "system";
        // The sender is still "peer", but the recipient is a group, so the message must count for
        // "group-9" and not for the peer's own conversation.
        QJsonObject group = incoming("peer", 4);
        group["toContactId"] = "group-9";
        QTest::addRow("from the peer")
            << incoming("peer", 1) << "peer" << qint64(1) << "peer:peer-1";
        QTest::addRow("mine from another device") << mine << "peer" << qint64(0) << "peer:me-2";
        QTest::addRow("group") << group << "group-9" << qint64(1) << "group-9:peer-4";
        // An unread count of -1 is a sentinel of this table for "no conversation row expected".
        QTest::addRow("system notice") << system << "system" << qint64(-1) << "(none):admin-3";
    }
    void messagesLandInTheirConversation()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QString, conversation);
        QFETCH(qint64, unread);
        QFETCH(QString, announced);
        Rig& r = *rig_;
        QVERIFY(r.push("simple", data));
        QVERIFY(r.flush());
        // Holds for the system notice as well: its message is stored under "system" even though no
        // conversation row is made for it.
        QCOMPARE(r.storedMsgIds(conversation).size(), 1);
        const auto row = r.conversation(conversation);
        if (unread < 0) {
            QVERIFY(!row);
        } else {
            QVERIFY(row);
            QCOMPARE(row->unread, unread);
        }
        QCOMPARE(r.notifier.calls, QStringList{announced});
    }

    void incomingMessageUnhidesAndUsesContactInfo()
    {
        Rig& r = *rig_;
        // The conversation must really be hidden before the frame comes, or the final check would
        // pass without anything having been un-hidden.
        r.h.settle(r.hidden->hide("peer"));
        QJsonObject data = incoming("peer", 1);
        data["contactInfo"] = QJsonObject{{"id", "peer"}, {"displayName", "Peer Name"}};
        QVERIFY(r.push("simple", data));
        // Un-hiding waits for the preference store's flush.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Settling in each round is what lets the frame finish. flush() would only wait
                // for its marker, stuck behind this frame.
                r.h.prefs.settle();
                return r.notifier.calls.contains("peer:peer-1");
            },
            5000));
        QVERIFY(!r.hidden->items().contains("peer"));
        // No row existed for the peer, so the name comes from the contact info;
        // countOfAStoredConversation() covers the opposite case, where a stored name is kept.
        QCOMPARE(r.conversation("peer")->displayName, QStringLiteral("Peer Name"));
    }

    // The count of a message into a stored conversation is written with the
    // message itself. A stored row keeps what its contact info would have
    // made (its name), is counted once, and a count that fails leaves the
    // message stored, reaches the frame's handler and announces nothing, as
    // when the message and its count were separate writes.
    void countOfAStoredConversation_data()
    {
        QTest::addColumn<bool>("countFails");
        QTest::addRow("counted") << false;
        QTest::addRow("the count fails") << true;
    }
    void countOfAStoredConversation()
    {
        QFETCH(bool, countFails);
        Rig& r = *rig_;
        r.storeConversation("peer", 2);
        if (countFails) {
            // The trigger fires only for updates of the peer's row, so the marker's conversation
            // can still be written. In SQLite, RAISE(ABORT) undoes the failing statement but not
            // earlier ones of the same transaction, which is how the message can stay while its
            // count is lost.
            TaskProbe<> breaking(r.h.db.run([](SqlConnection& c) {
                c.execute("CREATE TEMP TRIGGER broken BEFORE UPDATE ON db_conversations "
                          "WHEN OLD.id = 'peer' BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
            }));
            QVERIFY(QTest::qWaitFor([&] { return breaking.done(); }, 5000));
            QVERIFY2(breaking.succeeded(), qPrintable(breaking.errorText()));
        }
        LogCapture logs;
        QJsonObject data = incoming("peer", 1);
        data["contactInfo"] = QJsonObject{{"id", "peer"}, {"displayName", "Peer Name"}};
        QVERIFY(r.push("simple", data));
        // In the failing case this also shows that an error in one frame does not block the queue:
        // the marker behind it is still applied and announced.
        QVERIFY(r.flush());

        QCOMPARE(r.storedMsgIds("peer"), QStringList{"peer-1"});
        const auto row = r.conversation("peer");
        QVERIFY(row);
        QCOMPARE(row->displayName, QStringLiteral("peer"));
        if (countFails) {
            // The count stays at the 2 it was stored with; in the other case it becomes 2 + 1 = 3.
            QCOMPARE(row->unread, qint64(2));
            QVERIFY(r.notifier.calls.isEmpty());
            QCOMPARE(logs.linesContaining(QStringLiteral("disk is full")).size(), 1);
        } else {
            QCOMPARE(row->unread, qint64(3));
            QCOMPARE(row->lastContent, QStringLiteral("hello 1"));
            QCOMPARE(r.notifier.calls, QStringList{"peer:peer-1"});
        }
    }

    // Missing flags take the defaults: pin off, notifications on.
    void flagFrames_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<qint64>("topBefore");
        QTest::addColumn<qint64>("noticeBefore");
        QTest::addColumn<qint64>("isTop");
        QTest::addColumn<qint64>("isNotice");
        // In each row the flag the frame is about starts at the opposite of its expected value, so
        // a frame that did nothing would fail, while the other flag must come out unchanged. "pin
        // missing", for example, starts pinned and must end unpinned.
        QTest::addRow("pin") << "setChatTop" << QJsonObject{{"id", "peer"}, {"is_top", 1}}
                             << qint64(0) << qint64(0) << qint64(1) << qint64(0);
        QTest::addRow("pin missing") << "setChatTop" << QJsonObject{{"id", "peer"}} << qint64(1)
                                     << qint64(0) << qint64(0) << qint64(0);
        QTest::addRow("mute") << "setIsNotice" << QJsonObject{{"id", "peer"}, {"is_notice", 0}}
                              << qint64(1) << qint64(1) << qint64(1) << qint64(0);
        QTest::addRow("notice missing") << "setIsNotice" << QJsonObject{{"id", "peer"}} << qint64(1)
                                        << qint64(0) << qint64(1) << qint64(1);
    }
    void flagFrames()
    {
        QFETCH(QString, type);
        QFETCH(QJsonObject, data);
        QFETCH(qint64, topBefore);
        QFETCH(qint64, noticeBefore);
        QFETCH(qint64, isTop);
        QFETCH(qint64, isNotice);
        Rig& r = *rig_;
        Conversation c;
        c.id = "peer";
        c.isTop = topBefore;
        c.isNotice = noticeBefore;
        awaitTask(r.conversations->upsert(c));
        QVERIFY(r.push(type, data));
        QVERIFY(r.flush());
        const auto row = r.conversation("peer");
        QCOMPARE(row->isTop, isTop);
        QCOMPARE(row->isNotice, isNotice);
        // Changes made elsewhere are not sent back.
        QVERIFY(r.h.server.requestsTo(kIm + "setChatTop").isEmpty());
        QVERIFY(r.h.server.requestsTo(kIm + "isNotice").isEmpty());
    }

    void onlineFrames_data()
    {
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QJsonObject>("top");
        QTest::addColumn<qint64>("online");
        QTest::addColumn<QString>("told");
        QTest::addRow("online in data")
            << QJsonValue(QJsonObject{{"id", "peer"}, {"is_online", true}}) << QJsonObject{}
            << qint64(1) << "online:peer";
        // The data object is not empty but has no id, so the id has to be found at the top level.
        // With no flag given, the peer counts as offline.
        QTest::addRow("id at the top, flag missing")
            << QJsonValue(QJsonObject{{"x", 1}}) << QJsonObject{{"id", "peer"}} << qint64(0)
            << "offline:peer";
    }
    void onlineFrames()
    {
        QFETCH(QJsonValue, data);
        QFETCH(QJsonObject, top);
        QFETCH(qint64, online);
        QFETCH(QString, told);
        Rig& r = *rig_;
        Conversation c;
        c.id = "peer";
        // Starts from the opposite state, so the check below passes only if the frame really
        // changed the row.
        c.isOnline = 1 - online;
        awaitTask(r.conversations->upsert(c));
        QVERIFY(r.push("isOnline", data, top));
        QVERIFY(r.flush());
        QCOMPARE(r.conversation("peer")->isOnline, online);
        QCOMPARE(r.presence.calls, QStringList{told});
    }

    void undoFrames()
    {
        Rig& r = *rig_;
        r.storeMessages("peer", 1, 1);
        LogCapture logs;
        QJsonObject unknown{
            {"toContactId", kMe}, {"toUser", "peer"}, {"id", 777}, {"msg_id", "nope"}};
        // Gives no server id, so the stored message has to be found through its msg_id. The frame
        // above matches nothing stored by either id.
        QJsonObject known{{"toContactId", kMe},
                          {"toUser", "peer"},
                          {"msg_id", "peer-1"},
                          {"content", "recalled"}};
        QVERIFY(r.push("undoMessage", unknown));
        QVERIFY(r.push("undoMessage", known));
        QVERIFY(r.flush());
        // Both recalls are logged as received for the peer's conversation, but only the unknown
        // one adds the line about a message that is not stored here.
        QCOMPARE(logs.linesContaining(QStringLiteral("[聊天] 收到撤回通知：peer")).size(), 2);
        QCOMPARE(logs.linesContaining(QStringLiteral("撤回了一条本地没有的消息")).size(), 1);
        const QList<Message> stored = awaitTask(r.messages->cached("peer", 10));
        // The recall of an unknown message must not create a row; only peer-1 is left, marked as
        // recalled and with its content replaced.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().isUndo, qint64(1));
        QCOMPARE(stored.first().content, QStringLiteral("recalled"));
    }

    void groupFrames()
    {
        Rig& r = *rig_;
        // The three frames of this test build on one another: the group is created, renamed and
        // then removed, with a flush after each so that every state is seen.
        QVERIFY(r.push("addGroup", QJsonObject{{"id", "group-1"}, {"displayName", "Team"}}));
        QVERIFY(r.flush());
        auto group = r.conversation("group-1");
        QVERIFY(group);
        QCOMPARE(group->isGroup, 1);
        QCOMPARE(r.contactIds(), QStringList{"group-1"});
        const QList<QJsonObject> binds = r.h.bodiesTo(kBindGroup);
        QCOMPARE(binds.size(), 1);
        // The client id has a value here because init() waited for it; the bind request must carry
        // that same id.
        QCOMPARE(binds.first(),
                 (QJsonObject{{"client_id", *r.ws->clientId()}, {"group_id", "group-1"}}));

        QVERIFY(r.push("editGroupName", QJsonObject{{"id", "group-1"}, {"displayName", "Crew"}}));
        QVERIFY(r.flush());
        QCOMPARE(r.conversation("group-1")->displayName, QStringLiteral("Crew"));

        // Carries two different ids on purpose: group_id has to win, since going by "other" would
        // leave group-1 in place.
        QVERIFY(r.push("removeGroup", QJsonObject{{"group_id", "group-1"}, {"id", "other"}}));
        QVERIFY(r.flush());
        QVERIFY(!r.conversation("group-1"));
        QVERIFY(r.contactIds().isEmpty());
    }

    // Only the removal of the signed-in user drops the group here.
    void removeUser_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("dropped");
        QTest::addRow("me") << kMe << true;
        QTest::addRow("another member") << "someone" << false;
        // An empty user id must not be taken for the signed-in user.
        QTest::addRow("no user") << "" << false;
    }
    void removeUser()
    {
        QFETCH(QString, userId);
        QFETCH(bool, dropped);
        Rig& r = *rig_;
        // The group is set up as a conversation, a message and a contact, because a removal has to
        // clear all three and a frame about somebody else must leave all three alone.
        r.storeConversation("group-2", 0, 0, 1);
        r.storeMessages("group-2", 1, 1);
        awaitTask(r.contacts->upsertFromServer(
            QJsonObject{{"id", "group-2"}, {"is_group", 1}, {"displayName", "G"}}));
        LogCapture logs;
        QVERIFY(r.push("removeUser", QJsonObject{{"user_id", userId}, {"group_id", "group-2"}}));
        QVERIFY(r.flush());
        QCOMPARE(!r.conversation("group-2"), dropped);
        QCOMPARE(r.storedMsgIds("group-2").isEmpty(), dropped);
        QCOMPARE(r.contactIds().isEmpty(), dropped);
        QCOMPARE(logs.linesContaining(QStringLiteral("[通讯录] 已被移出群聊：group-2")).size(),
                 dropped ? 1 : 0);
    }

    void appendContactAndSignOut()
    {
        Rig& r = *rig_;
        QVERIFY(r.push("appendContact", QJsonObject{{"id", "friend"}, {"displayName", "Fr"}}));
        QVERIFY(r.push("simple", incoming("peer", 1)));
        QVERIFY(r.flush());
        QCOMPARE(r.contactIds(), QStringList{"friend"});
        QVERIFY(r.conversation("friend"));

        // Signing out empties the contacts but keeps conversations and messages, so the chat
        // history is still there afterwards.
        awaitTask(r.sync->onLoggedOut());
        QVERIFY(r.contactIds().isEmpty());
        QVERIFY(r.conversation("friend"));
        QCOMPARE(r.storedMsgIds("peer"), QStringList{"peer-1"});
    }

    void bindGroupClientWithoutClientIdOnlyLogs()
    {
        Rig& r = *rig_;
        // init() left a connection with a client id; stopping the socket takes it away, and
        // binding must then log and return without a request.
        awaitTask(r.ws->stop());
        LogCapture logs;
        awaitTask(r.sync->bindGroupClient("group-3"));
        QCOMPARE(logs
                     .linesContaining(QStringLiteral(
                         "[通讯录] 还没有 client_id，跳过 bindGroup（下次连上时会重新对齐）"))
                     .size(),
                 1);
        QVERIFY(r.h.server.requestsTo(kBindGroup).isEmpty());

        // The refusal is set before the socket starts again, so a bind request made from then on
        // is answered with it.
        r.h.server.setReply(kBindGroup, test::refusal("no such group"));
        r.ws->start();
        QVERIFY(QTest::qWaitFor(
            [&] {
                r.h.prefs.settle();
                return r.ws->clientId().has_value();
            },
            5000));
        // The refusal ends up in the log instead of the caller: the awaited task completes
        // normally after its single request.
        awaitTask(r.sync->bindGroupClient("group-3"));
        QCOMPARE(r.h.server.requestsTo(kBindGroup).size(), 1);
        QCOMPARE(
            logs.linesContaining(QStringLiteral("[通讯录] bindGroup 失败：no such group")).size(),
            1);
    }

    // Unread conversations get their newest page; read ones, the system
    // notices and conversations whose newest message is stored are left
    // alone; one behind the server's list is paged back until it meets a
    // stored message, at most ten pages.
    void missedMessages()
    {
        Rig& r = *rig_;
        // Pinned first, then newest first: the order the pass asks in.
        r.storeConversation("unread", 2, kBaseTime + 50);
        // Its last send time equals that of stored message 40, so nothing is missing and no
        // request may go out.
        r.storeConversation("read", 0, kBaseTime + 40);
        r.storeMessages("read", 40, 1);
        // Both this row and the next have unread messages and would be asked for on that count
        // alone; one is left out for its id, the other for its group kind 2.
        r.storeConversation("system", 3, kBaseTime + 30);
        r.storeConversation("notices", 3, kBaseTime + 20, 2);
        // Read elsewhere, two pages behind.
        r.storeConversation("behind", 0, kBaseTime + 100);
        // The list says message 100, the store ends at 60, so 61 to 100 are missing. Page 1 brings
        // 100 to 81, page 2 brings 80 to 61, and page 3 starts with 60, which is stored, so paging
        // stops there.
        r.storeMessages("behind", 60, 1);
        r.h.server.addRoute(kMessageList, [](const test::RecordedRequest& request) {
            const QJsonObject body = request.json.toObject();
            const QString peer = body.value("toContactId").toString();
            const int page = body.value("page").toInt();
            if (peer == "behind")
                return FakeReply::ok(historyPage(peer, 100 - 20 * (page - 1), 20));
            return FakeReply::ok(historyPage(peer, 50, 5));
        });
        LogCapture logs;
        awaitTask(r.sync->syncMissedMessages());
        // "behind" comes before "unread" because its last message is later, kBaseTime + 100
        // against kBaseTime + 50.
        QCOMPARE(r.pagesAsked(), (QStringList{"behind#1", "behind#2", "behind#3", "unread#1"}));
        // Three pages of 20 cover messages 100 to 41; message 60, both stored before and fetched
        // again, is counted once.
        QCOMPARE(r.storedMsgIds("behind").size(), 60);
        QCOMPARE(r.storedMsgIds("unread").size(), 5);
        QVERIFY(logs.linesContaining(QStringLiteral("补了")).isEmpty());
        QVERIFY(!r.sync->isCatchingUp());
    }

    void missedMessagesStopAfterTenPages()
    {
        Rig& r = *rig_;
        // The gap is far wider than ten pages of 20: the tenth page ends at message 99801, nowhere
        // near stored message 1, so only the page limit can stop the pass.
        r.storeConversation("far", 0, kBaseTime + 100000);
        r.storeMessages("far", 1, 1);
        r.h.server.addRoute(kMessageList, [](const test::RecordedRequest& request) {
            const int page = request.json.toObject().value("page").toInt();
            return FakeReply::ok(historyPage("far", 100000 - 20 * (page - 1), 20));
        });
        LogCapture logs;
        awaitTask(r.sync->syncMissedMessages());
        QCOMPARE(int(r.h.server.requestsTo(kMessageList).size()),
                 LiveChatSyncService::catchUpPageLimit);
        QCOMPARE(logs.linesContaining(QStringLiteral("[聊天] 会话 far 补了 10 页")).size(), 1);
    }

    // Around the tenth page: the line about giving up is logged only when
    // the tenth page neither met a stored message nor ended the history. A
    // backlog of exactly ten pages still logs it: without an eleventh
    // request the pass cannot tell it from a longer one.
    void missedMessagesTenthPage_data()
    {
        QTest::addColumn<int>("storedNewest");
        QTest::addColumn<int>("serverOldest");
        QTest::addColumn<int>("serverNewest");
        QTest::addColumn<bool>("gaveUp");
        // The oldest message the pass fetched, above the hole it left; 0 for none.
        QTest::addColumn<int>("holeNewer");
        // The tenth page starts at 200 - 180 = 20 and runs down to 1, so it includes stored
        // message 5 and leaves no gap.
        QTest::addRow("meets stored messages on the tenth page") << 5 << 1 << 200 << false << 0;
        // Here the tenth page starts at 10 and holds only ten messages, fewer than a full page,
        // which shows that the history ends there.
        QTest::addRow("the server's history ends on the tenth page")
            << 0 << 1 << 190 << false << 0;
        // The tenth page covers 25 to 6 and stops right above stored message 5. Nothing is
        // missing, yet a hole between 5 and 6 is recorded because the pass has not seen that they
        // meet.
        QTest::addRow("exactly ten pages behind") << 5 << 1 << 205 << true << 6;
        // The tenth page covers 26 to 7, so message 6 really is missing and lies inside the
        // recorded hole.
        QTest::addRow("more than ten pages behind") << 5 << 1 << 206 << true << 7;
    }

    void missedMessagesTenthPage()
    {
        QFETCH(int, storedNewest);
        QFETCH(int, serverOldest);
        QFETCH(int, serverNewest);
        QFETCH(bool, gaveUp);
        QFETCH(int, holeNewer);
        Rig& r = *rig_;
        r.storeConversation("far", 0, kBaseTime + serverNewest);
        // A stored message 0 is one the server no longer has.
        r.storeMessages("far", storedNewest, std::max(storedNewest, 1));
        r.h.server.addRoute(kMessageList, [=](const test::RecordedRequest& request) {
            const int page = request.json.toObject().value("page").toInt();
            const int newest = serverNewest - 20 * (page - 1);
            // Clamped so that a page holds at most 20 messages and no negative count arises past
            // the end of the history: with oldest 1 and newest 10 the page has 10.
            const int count = std::clamp(newest - serverOldest + 1, 0, 20);
            return FakeReply::ok(historyPage("far", newest, count));
        });
        LogCapture logs;
        awaitTask(r.sync->syncMissedMessages());
        QCOMPARE(int(r.h.server.requestsTo(kMessageList).size()),
                 LiveChatSyncService::catchUpPageLimit);
        QCOMPARE(logs.linesContaining(QStringLiteral("补了")).size(), gaveUp ? 1 : 0);
        // What was stored before plus what was missing, capped at the 200 messages of ten pages:
        // 205, 191, 205 and 205 for the four rows. In the last one the server has 206.
        QCOMPARE(r.storedMsgIds("far").size(),
                 std::max(storedNewest, 1) + std::min(serverNewest - storedNewest,
                                                      20 * LiveChatSyncService::catchUpPageLimit));
        // The stretch the pass did not reach is recorded between the newest
        // message stored before and the oldest one it fetched.
        const QList<MessageHole> holes = awaitTask(
            r.h.db.run([](SqlConnection& c) { return MessageHoles::of(c, QStringLiteral("far")); }));
        if (holeNewer == 0) {
            QVERIFY(holes.isEmpty());
        } else {
            QCOMPARE(holes.size(), 1);
            // The hole's edges are server ids, which incoming() makes from 5000 plus the message
            // number, so a hole from 5 to 7 reads 5005 and 5007.
            QCOMPARE(holes.first().olderServerId, 5000 + storedNewest);
            QCOMPARE(holes.first().newerServerId, 5000 + holeNewer);
            QCOMPARE(holes.first().newerLastId, QStringLiteral("far-%1").arg(holeNewer));
        }
    }

    void missedMessagesFailureMovesOn()
    {
        Rig& r = *rig_;
        // The later send time puts this conversation first, so its refused request comes before
        // the one that has to succeed.
        r.storeConversation("first", 1, kBaseTime + 2);
        r.storeConversation("second", 1, kBaseTime + 1);
        r.h.server.addRoute(kMessageList, [](const test::RecordedRequest& request) {
            const QString peer = request.json.toObject().value("toContactId").toString();
            if (peer == "first")
                return test::refusal("busy");
            return FakeReply::ok(historyPage(peer, 3, 3));
        });
        LogCapture logs;
        awaitTask(r.sync->syncMissedMessages());
        QCOMPARE(
            logs.linesContaining(QStringLiteral("[聊天] 补会话 first 的最新消息失败：busy")).size(),
            1);
        // The failure is confined to its own conversation: the pass goes on and stores all three
        // messages of the next one.
        QCOMPARE(r.storedMsgIds("second").size(), 3);
    }

    // A second pass while one runs returns at once; the running one covers it.
    void oneMissedPassAtATime()
    {
        Rig& r = *rig_;
        r.storeConversation("unread", 1, kBaseTime + 5);
        // Holding the reply back keeps the first pass in the middle of its request, so the second
        // call is certain to overlap with it.
        r.h.server.setReply(kMessageList,
                            FakeReply::ok(historyPage("unread", 5, 2)).heldUntilReleased());
        TaskProbe<> first(r.sync->syncMissedMessages());
        QVERIFY(
            QTest::qWaitFor([&] { return r.h.server.requestsTo(kMessageList).size() == 1; }, 5000));
        QVERIFY(r.sync->isCatchingUp());
        TaskProbe<> second(r.sync->syncMissedMessages());
        // Looked at without letting the event loop run, so the second call must have finished
        // without waiting for anything.
        QVERIFY(second.done());
        // One released reply confirms that the second call sent no request of its own.
        QCOMPARE(r.h.server.releaseHeld(), 1);
        QVERIFY(QTest::qWaitFor([&] { return first.done(); }, 5000));
        QVERIFY(first.succeeded());
        QCOMPARE(r.h.server.requestsTo(kMessageList).size(), 1);
        QVERIFY(!r.sync->isCatchingUp());
    }

    // Every fresh connection while signed in catches up; two reconnects
    // close together run the missed-message pass once at a time.
    void reconnectsCatchUp()
    {
        Rig& r = *rig_;
        r.storeConversation("unread", 1, kBaseTime + 5);
        r.h.server.setReply(kMessageList,
                            FakeReply::ok(historyPage("unread", 5, 2)).heldUntilReleased());
        // Forgets the requests made during set-up, so the counts below start from zero.
        r.h.server.clearRecords();
        for (int round = 0; round < 2; ++round) {
            // Each round drops the connection the previous one made: 0 is the one from init(), 1
            // its replacement.
            QVERIFY(r.h.server.ws().drop(round));
            // The client has to notice the loss before fake time moves on; otherwise the advance
            // could pass before the reconnect is scheduled.
            QVERIFY(QTest::qWaitFor([&] { return r.ws->status() != WsStatus::connected; }, 5000));
            r.h.prefs.scheduler.advance(WsClient::backoffFor(1));
            QVERIFY(QTest::qWaitFor([&] { return r.ws->status() == WsStatus::connected; }, 5000));
            // The conversation list is asked for once per reconnect, even though the message
            // request of the earlier round may still be held back.
            QVERIFY(QTest::qWaitFor(
                [&] { return r.h.server.requestsTo(kConversationList).size() == round + 1; },
                5000));
        }
        QVERIFY(QTest::qWaitFor(
            [&] {
                return r.h.server.requestsTo(kMessageList).size() == 1 && r.sync->isCatchingUp();
            },
            5000));
        r.h.server.releaseHeld();
        QVERIFY(QTest::qWaitFor([&] { return !r.sync->isCatchingUp(); }, 5000));
        // Still one request after the pass has ended: the second reconnect did not start another
        // pass beside the running one.
        QCOMPARE(r.h.server.requestsTo(kMessageList).size(), 1);
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop that sockets and waits
// need without a GUI. The .moc include below is required because the Q_OBJECT class is defined in
// this source file.
QTEST_GUILESS_MAIN(TestChatSyncService)
#include "tst_chat_sync_service.moc"
