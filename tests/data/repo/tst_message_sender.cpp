/*
 * Drives the real message sender from a signed-in chat window against a fake server and checks
 * what ends up in the request, the local store, the log and the notices. A test starts a rig, may
 * set how the server replies, starts a send or resend as a coroutine task, and runs the event loop
 * until that task ends. The rig, the server and the local database are shared state within one
 * test, so reply modes, triggers and watchers have to be in place before the send begins. Expected
 * texts use a marking translator, which keeps them independent of the language files.
 */
#include "core/store/session_store.h"
#include "core/ui/notice_bus.h"
#include "core/ui/notice_handler.h"
#include "data/db/contact_dao.h"
#include "data/db/sql_connection.h"
#include "data/repo/contact_repository.h"
#include "data/repo/message_sender.h"
#include "domain/chat/live_chat_sync_service.h"
#include "log_capture.h"
#include "shown_notices.h"
#include "signed_in_chat_rig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

// Qt Test stores data columns as QVariant, so a type used in addColumn and QFETCH has to be known
// to the meta-type system.
Q_DECLARE_METATYPE(tessaro::test::FakeReply)
Q_DECLARE_METATYPE(tessaro::MediaKind)

using namespace tessaro;
using tessaro::test::FakeChatState;
using tessaro::test::FakeReply;
using tessaro::test::FakeSendState;
using tessaro::test::LogCapture;
using tessaro::test::ShownNotices;
using tessaro::test::TaskProbe;

namespace {

// Returns the key itself in angle brackets and ignores the parameters. The key "common.image"
// comes out as "<common.image>", so an expected text shows which key the sender asked for.
QString marking(const QString& key, const TranslateParams&)
{
    return u'<' + key + u'>';
}
const Translate mark = marking;

// The signed-in window, its first catch-up over, with a conversation with
// Bob already listed.
struct SendRig : tessaro::test::SignedInChatRig {
    // Filled by start() from the session, so it holds a default user until start() has returned
    // true.
    UserInfo me;

    SendRig() : SignedInChatRig({.chatWithBobListed = true}) {}

    // The three conditions run in order: sign in, let the requests finish, then wait for the
    // listed conversation. On false the user is left unset, which is why the tests stop at once
    // when this fails.
    [[nodiscard]] bool start()
    {
        // A request of the first catch-up still running when the window goes
        // would outlive its client.
        if (!SignedInChatRig::start() || !idle() ||
            !rig.waitUntil([&] { return conversation(bob).has_value(); }))
            return false;
        me = *rig.session().state().user;
        return true;
    }

    MessageSender& sender() { return rig.container->read(messageSenderProvider); }
    AppDatabase& db() { return rig.container->read(appDatabaseProvider); }

    // Builds just the fields a send is given here, the id and the group flag, without reading the
    // store. The flag follows from the group prefix of the id.
    [[nodiscard]] Conversation chat(const QString& id) const
    {
        Conversation c;
        c.id = id;
        c.isGroup = id.startsWith(FakeChatState::groupPrefix) ? 1 : 0;
        return c;
    }

    // Runs the event loop without moving the fake time (which would run the
    // requests' time limits) until the condition holds.
    [[nodiscard]] static bool waitFor(const std::function<bool()>& condition)
    {
        // The limit is five seconds of real time. It is reached only when the condition stays
        // false, so a passing test does not wait it out.
        return QTest::qWaitFor(condition, 5000);
    }

    // Takes the task over and runs it to its end. No value means that the task threw or did not
    // end in time. A send that was refused still gives a result, with ok false, so callers check
    // both.
    [[nodiscard]] std::optional<SendResult> finish(QCoro::Task<SendResult> task)
    {
        TaskProbe<SendResult> probe(std::move(task));
        if (!waitFor([&] { return probe.done(); }) || !probe.succeeded()) {
            qWarning() << "send did not end well:" << probe.errorText();
            return std::nullopt;
        }
        return probe.value();
    }

    // The server's copies of Alice's messages with that content.
    [[nodiscard]] QList<FakeChatState::Message> onServer(const QString& content) const
    {
        // Matches on the content as the server stored it, so a text that the server was made to
        // see twice shows up as two entries.
        QList<FakeChatState::Message> found;
        for (const FakeChatState::Message& m : chats->messages()) {
            if (m.fromUserId == alice && m.content == content)
                found << m;
        }
        return found;
    }

    // Counts the requests that reached the server on that path, whatever it answered, so a refused
    // send counts as well.
    [[nodiscard]] int requestsTo(QStringView path) const
    {
        return int(rig.server.requestsTo(path.toString()).size());
    }

    // The server's id of Alice's message sent under that client id; 0 when none.
    [[nodiscard]] qint64 serverIdOf(const std::optional<QString>& clientId) const
    {
        const auto found = sends->byClientId(alice, clientId.value_or(QString()));
        return found ? found->id : 0;
    }
};

// Every status a conversation's rows of one content went through, in order,
// repeats left out.
struct StatusTrail {
    // Declared before the watch on purpose: members are built in this order and destroyed in
    // reverse, so the list exists for as long as the watch can call back into it.
    QStringList statuses;
    SqlWatch<QList<Message>> watch;

    // The callback holds the address of this object, so a trail has to stay where it was built. A
    // status is added only when it differs from the last one: rows read as going, going, sent give
    // going, sent, while a fall back to going would show up as a third entry.
    StatusTrail(AppDatabase& db, const QString& conversationId, const QString& content)
        : watch(MessageDao::watchConversation(
              db, conversationId, 1000, [this, content](const QList<Message>& rows) {
                  for (const Message& m : rows) {
                      if (m.content == content &&
                          (statuses.isEmpty() || statuses.last() != m.status))
                          statuses << m.status;
                  }
              }))
    {}
};

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills the table for the slot of
// the same name, which then runs once for each row. The tests build their own rig, so nothing
// carries over from one to the next.
class TestMessageSender : public QObject {
    Q_OBJECT

private slots:
    void aTextGoesGoingThenSent()
    {
        SendRig s;
        QVERIFY(s.start());
        // Watching has to begin before the send, or the short-lived going status could be missed.
        StatusTrail trail(s.db(), s.bob, "hello");
        LogCapture log;

        const auto result =
            s.finish(s.sender().sendText(s.chat(s.bob), s.me, "hello", {}, std::nullopt, mark));
        QVERIFY(result);
        QVERIFY2(result->ok, qPrintable(result->error.value_or("")));
        QVERIFY(!result->error);

        // One copy under the client id of the result ties the three places together: the request,
        // the server's message and the local row.
        const QList<FakeChatState::Message> copies = s.onServer("hello");
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first().clientId, result->message.clientId.value_or(""));
        QCOMPARE(copies.first().toContactId, s.bob);

        const QList<Message> rows = s.stored(s.bob);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, Message::statusSent);
        QCOMPARE(rows.first().serverId, std::optional<qint64>(copies.first().id));
        // The result has to name the very row in the store, since callers use this id to find the
        // message again.
        QCOMPARE(rows.first().localId, result->message.localId);
        QCOMPARE(result->message.serverId, rows.first().serverId);
        // The watch reports through the event loop and may lag behind the end of the task, so the
        // second status is waited for before the exact order is compared.
        QVERIFY(s.waitFor([&] { return trail.statuses.size() >= 2; }));
        QCOMPARE(trail.statuses, (QStringList{Message::statusGoing, Message::statusSent}));

        const auto conversation = s.conversation(s.bob);
        QVERIFY(conversation);
        QCOMPARE(conversation->lastContent, QStringLiteral("hello"));
        QCOMPARE(conversation->lastType, QStringLiteral("text"));
        // A message of one's own must not raise the unread count of its conversation.
        QCOMPARE(conversation->unread, qint64(0));
        // Exactly one success line is expected, naming the message type and the conversation.
        QCOMPARE(log.linesContaining(QStringLiteral("[发送] 成功：text → ") + s.bob).size(), 1);
    }

    // What each operation puts into the request, as the server stored it.
    void eachOperationSendsItsKind_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("content");
        // Serves two purposes: it is the extra data expected in the server's copy, and for the
        // music and news cards it is also the input handed to the sender.
        QTest::addColumn<QByteArray>("ext");
        QTest::addColumn<QByteArray>("body"); // further keys of the request body

        // Without extra data the request carries an explicit null under "extends", while the
        // server's copy holds an empty object. That is why the two columns differ here.
        QTest::newRow("text with mentions in the group")
            << "mentions"
            << "text"
            << "@Bob hi" << QByteArray("{}")
            << QByteArray(R"({"is_group":1,"at":["b1","c1"],"extends":null})");
        // The quote of a picture shows the translated word for its type in brackets after the
        // name, not the address of the picture. The id of the quoted message appears twice, inside
        // the extra data and as "pid" in the body.
        QTest::newRow("quoted reply") << "quote"
                                      << "text"
                                      << "me too" << QByteArray(R"({"msg_id":"m77",
                   "content":"Bob：[<common.image>]","user_id":"b1","realname":"Bob"})")
                                      << QByteArray(R"({"pid":"m77"})");
        QTest::newRow("sticker") << "sticker"
                                 << "emoji"
                                 << "https://h/s.gif" << QByteArray("{}")
                                 << QByteArray(R"({"file_id":33,"extends":null})");
        // The card's three fields land in the extra data under other names and the visible text is
        // built from the translated label and the name. The file id is sent as 0 here, while the
        // sticker row sends its own 33.
        QTest::newRow("contact card")
            << "card"
            << "contact"
            << "[<chat.userIDcard>] Carol"
            << QByteArray(R"({"avatar":"c.png","displayName":"Carol","id":"c1"})")
            << QByteArray(R"({"file_id":0})");
        // The call length of 75 seconds is sent as the number 75 in the extra data and written as
        // 01:15 in the text, one minute and fifteen seconds.
        QTest::newRow("group-call record")
            << "call"
            << "webrtc"
            << "<group.callRecord> 01:15"
            << QByteArray(R"({"type":0,"group_call":1,"callTime":75,"participants":3})")
            << QByteArray(R"({"is_group":1})");
        // An empty body column names no further keys, yet the test still checks that "at" and
        // "pid" are absent.
        QTest::newRow("music card")
            << "music"
            << "melodeck"
            << "[Music] Song" << QByteArray(R"({"songId":"5","name":"Song"})") << QByteArray("{}");
        QTest::newRow("news card")
            << "news"
            << "news"
            << "[News] Title" << QByteArray(R"({"id":"n1","title":"Title"})") << QByteArray("{}");
    }

    void eachOperationSendsItsKind()
    {
        QFETCH(QString, operation);
        QFETCH(QString, type);
        QFETCH(QString, content);
        QFETCH(QByteArray, ext);
        QFETCH(QByteArray, body);

        SendRig s;
        QVERIFY(s.start());
        MessageSender& sender = s.sender();
        // For the two cards that take a ready map this goes in and has to come out unchanged. For
        // the other operations it is just the expected result.
        const QJsonObject extMap = QJsonDocument::fromJson(ext).object();
        std::optional<SendResult> result;
        if (operation == u"mentions") {
            result = s.finish(
                sender.sendText(s.chat(s.group), s.me, content, {"b1", "c1"}, std::nullopt, mark));
        } else if (operation == u"quote") {
            // The quoted message is built by hand and not stored by the test, so the sender is
            // expected to form the quote from the object it is given.
            Message quoted;
            quoted.msgId = QStringLiteral("m77");
            quoted.type = QStringLiteral("image");
            quoted.content = QStringLiteral("https://h/p.png");
            quoted.fromUserId = QStringLiteral("b1");
            quoted.fromUserName = QStringLiteral("Bob");
            result = s.finish(sender.sendText(s.chat(s.bob), s.me, content, {}, quoted, mark));
        } else if (operation == u"sticker") {
            result = s.finish(sender.sendSticker(s.chat(s.bob), s.me, content, 33));
        } else if (operation == u"card") {
            const ContactCard card{"c1", "Carol", "c.png"};
            result = s.finish(sender.sendContactCard(s.chat(s.bob), s.me, card, mark));
        } else if (operation == u"call") {
            result = s.finish(sender.sendGroupCallRecord(s.chat(s.group), s.me, 3, 75, mark));
        } else if (operation == u"music") {
            result = s.finish(sender.sendMusicCard(s.chat(s.bob), s.me, content, extMap));
        } else {
            // The last branch takes whatever name is left, so a new row with a new operation needs
            // its own branch above or it would be sent as a news card.
            result = s.finish(sender.sendNewsCard(s.chat(s.bob), s.me, content, extMap));
        }
        QVERIFY(result);
        QVERIFY2(result->ok, qPrintable(result->error.value_or("")));

        const QList<FakeChatState::Message> copies = s.onServer(content);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies.first().type, type);
        QCOMPARE(copies.first().ext, extMap);

        const auto requests = s.rig.server.requestsTo(FakeSendState::sendPath.toString());
        // A single request also shows that the send was not repeated behind the scenes.
        QCOMPARE(requests.size(), 1);
        const QJsonObject sent = requests.first().jsonObject();
        // The fallback "-" makes a missing client id fail: an absent key reads as an empty string,
        // which does not equal "-".
        QCOMPARE(sent.value("id").toString(), result->message.clientId.value_or("-"));
        // The body is written before the outcome is known, so it says going although the local row
        // ends as sent.
        QCOMPARE(sent.value("status").toString(), QStringLiteral("going"));
        QCOMPARE(sent.value("from_user").toString(), s.alice);
        QCOMPARE(sent.value("fromUser").toObject().value("id").toString(), s.alice);
        // Just the listed keys are compared, so other keys may be present. A missing key reads as
        // undefined, which is not equal to null, so a row expecting "extends" to be null also
        // demands that the key is there.
        const QJsonObject further = QJsonDocument::fromJson(body).object();
        for (auto it = further.begin(); it != further.end(); ++it)
            QCOMPARE(sent.value(it.key()), it.value());
        // Mentions and the quoted id must be left out entirely when there are none, not sent
        // empty.
        if (!further.contains("at"))
            QVERIFY(!sent.contains("at"));
        if (!further.contains("pid"))
            QVERIFY(!sent.contains("pid"));

        const Message& local = result->message;
        QCOMPARE(local.type, type);
        QCOMPARE(local.status, Message::statusSent);
        // One's own message counts as read from the start.
        QCOMPARE(local.isRead, 1);
        QCOMPARE(local.fromUserName, QStringLiteral("Alice"));
    }

    void aFailureEndsFailedOrRemovesTheRow_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("removed");
        // The same text is looked for in three places: the result, the log line and the toast.
        QTest::addColumn<QString>("error");

        // The reply's own body, "busy", must not reach the user. A general text for server errors
        // takes its place.
        QTest::newRow("server error")
            << FakeReply::raw(500, "busy") << false << "服务器繁忙，请稍后再试";
        // Of the two refusals by envelope only 401 takes the row out of the store. The 403 below
        // leaves it there as failed, and both pass the server's text on to the user.
        QTest::newRow("business refusal 401 removes the row")
            << FakeReply::envelope(401, "对方不是你的好友") << true << "对方不是你的好友";
        QTest::newRow("another business refusal")
            << FakeReply::envelope(403, "你已被禁言") << false << "你已被禁言";
        // A reply with status 200 still counts as a failure when its body cannot be read as an
        // envelope. The message then carries the code -999.
        QTest::newRow("reply that is no envelope")
            << FakeReply::raw(200, "<html>") << false << "请求失败（-999）";
    }

    void aFailureEndsFailedOrRemovesTheRow()
    {
        QFETCH(FakeReply, reply);
        QFETCH(bool, removed);
        QFETCH(QString, error);

        SendRig s;
        QVERIFY(s.start());
        // Set after the rig has started and before the send, so the fixed reply is what the send
        // meets.
        s.rig.server.setReply(FakeSendState::sendPath.toString(), reply);
        StatusTrail trail(s.db(), s.bob, "hello");
        LogCapture log;

        const auto result =
            s.finish(s.sender().sendText(s.chat(s.bob), s.me, "hello", {}, std::nullopt, mark));
        QVERIFY(result);
        QVERIFY(!result->ok);
        QCOMPARE(result->error, std::optional<QString>(error));
        // The result reports failed and keeps the row's id even in the case where the row itself
        // has been removed, so the caller can still tell which message it was.
        QCOMPARE(result->message.status, Message::statusFailed);
        QVERIFY(result->message.localId);

        const QList<Message> rows = s.stored(s.bob);
        if (removed) {
            QVERIFY(rows.isEmpty());
        } else {
            // A kept row must have left going, otherwise the message would look as if it were
            // still on its way.
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().status, Message::statusFailed);
            QVERIFY(s.waitFor([&] { return trail.statuses.size() >= 2; }));
            QCOMPARE(trail.statuses, (QStringList{Message::statusGoing, Message::statusFailed}));
        }
        // The log line is matched with its reason, so a failure logged twice or with another text
        // fails here.
        QCOMPARE(log.linesContaining(QStringLiteral("[发送] 失败：") + error).size(), 1);
        QVERIFY(s.rig.toasts.contains(error)); // the client's own notice
    }

    // A store error before the request ends the send "failed" with its
    // result, never "going"; one after the server accepted the message never
    // turns it "failed" (a resend would make a second copy).
    void aStoreErrorNeitherStrandsNorUndoesASend_data()
    {
        // The point at which the database is made to fail, written as the part of a trigger that
        // says when it fires.
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("accepted");
        // The statuses expected in the store afterwards, one entry per row, so an empty list means
        // that no row is left.
        QTest::addColumn<QStringList>("rows");
        // The row could not be written, so there is nothing to mark as failed and just the result
        // tells of the error.
        QTest::addRow("the optimistic row cannot be written")
            << "BEFORE INSERT ON db_messages" << false << QStringList();
        // The message row is written before the conversation is touched, so it exists by then and
        // has to be turned to failed.
        QTest::addRow("the conversation cannot be touched")
            << "BEFORE UPDATE ON db_conversations" << false
            << QStringList{Message::statusFailed};
        // The condition blocks just the change to sent, so the row can still be inserted as going.
        // It then stays going in the store although the result says sent.
        QTest::addRow("the server's copy cannot be stored")
            << "BEFORE UPDATE ON db_messages WHEN NEW.status = 'sent'" << true
            << QStringList{Message::statusGoing};
    }
    void aStoreErrorNeitherStrandsNorUndoesASend()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, accepted);
        QFETCH(QStringList, rows);

        SendRig s;
        QVERIFY(s.start());
        // For the first row this reads CREATE TEMP TRIGGER broken BEFORE INSERT ON db_messages,
        // then the body. RAISE with ABORT undoes the statement that fired it and hands over the
        // text as the error message.
        const QString sql = QStringLiteral("CREATE TEMP TRIGGER broken ") + trigger +
                            QStringLiteral(" BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
        // A temporary trigger belongs to the connection that made it, so it is created through the
        // application's own database object. It has to be finished before the send starts, and it
        // comes after start() so that the first catch-up can still write.
        TaskProbe<> breaking(s.db().run([sql](SqlConnection& c) { c.execute(sql); }));
        QVERIFY(s.waitFor([&] { return breaking.done(); }));
        QVERIFY2(breaking.succeeded(), qPrintable(breaking.errorText()));
        LogCapture log;

        const auto result =
            s.finish(s.sender().sendText(s.chat(s.bob), s.me, "hello", {}, std::nullopt, mark));
        QVERIFY(result);
        QCOMPARE(result->ok, accepted);
        // An error before the request must stop the send from reaching the server. An error after
        // it must not lead to a second request.
        QCOMPARE(s.requestsTo(FakeSendState::sendPath), accepted ? 1 : 0);
        QCOMPARE(s.onServer("hello").size(), accepted ? 1 : 0);
        QStringList statuses;
        for (const Message& m : s.stored(s.bob))
            statuses << m.status;
        QCOMPARE(statuses, rows);
        if (accepted) {
            QVERIFY(!result->error);
            QCOMPARE(result->message.status, Message::statusSent);
            // The server's id reaches the caller through the result even though the store could
            // not take it.
            QCOMPARE(result->message.serverId, std::optional<qint64>(s.onServer("hello").first().id));
            QCOMPARE(log.linesContaining(QStringLiteral("[发送] 已发出，本地保存失败：")).size(), 1);
        } else {
            // The trigger's text has to come through, so the user sees the cause and not a general
            // message.
            QVERIFY(result->error && result->error->contains(QStringLiteral("disk is full")));
            QCOMPARE(result->message.status, Message::statusFailed);
            QCOMPARE(log.linesContaining(QStringLiteral("[发送] 失败：")).size(), 1);
        }
    }

    void aVanishedFileEndsFailedNeverGoing()
    {
        SendRig s;
        QVERIFY(s.start());
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        PickedMedia media;
        // The folder exists but the file is never created, so the name and size describe something
        // that cannot be opened.
        media.path = folder.filePath("gone.png");
        media.fileName = QStringLiteral("gone.png");
        media.fileSize = 10;
        media.kind = MediaKind::image;
        // Until an upload has succeeded the row's content is the local path, so the trail is
        // matched on that path.
        StatusTrail trail(s.db(), s.bob, media.path);
        LogCapture log;

        const auto result = s.finish(s.sender().sendMedia(s.chat(s.bob), s.me, media));
        QVERIFY(result);
        QVERIFY(!result->ok);
        QVERIFY(result->error && !result->error->isEmpty());
        // The missing file has to be noticed before anything is sent to the upload address.
        QCOMPARE(s.requestsTo(FakeSendState::uploadPath), 0);
        const QList<Message> rows = s.stored(s.bob);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, Message::statusFailed);
        QVERIFY(s.waitFor([&] { return trail.statuses.size() >= 2; }));
        QCOMPARE(trail.statuses, (QStringList{Message::statusGoing, Message::statusFailed}));
        QCOMPARE(log.linesContaining(QStringLiteral("[发送] 失败：")).size(), 1);
    }

    // The socket drops after the server stored the message and before its
    // reply: the send fails, the resend gets the stored copy, and nothing is
    // there twice.
    void aResendAfterALostReplyMakesNoDuplicate()
    {
        SendRig s;
        QVERIFY(s.start());
        // The server keeps the message and then cuts the connection. The sender therefore sees a
        // failure while the server already has its copy, as the count below confirms.
        s.sends->setDroppingReplies(true);
        const auto first =
            s.finish(s.sender().sendText(s.chat(s.bob), s.me, "once", {}, std::nullopt, mark));
        QVERIFY(first);
        QVERIFY(!first->ok);
        QCOMPARE(s.onServer("once").size(), 1);

        s.sends->setDroppingReplies(false);
        // The failed message from the first result is handed back as it is. Its client id is what
        // lets the server recognise the message and answer with the stored copy.
        const auto again = s.finish(s.sender().resend(0, s.me, first->message));
        QVERIFY(again);
        QVERIFY2(again->ok, qPrintable(again->error.value_or("")));
        // A new client id would make the server store a second message, so it must survive the
        // resend, and the send time with it.
        QCOMPARE(again->message.clientId, first->message.clientId);
        QCOMPARE(again->message.sendTime, first->message.sendTime);

        const QList<FakeChatState::Message> copies = s.onServer("once");
        QCOMPARE(copies.size(), 1);
        const QList<Message> rows = s.stored(s.bob);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, Message::statusSent);
        QCOMPARE(rows.first().serverId, std::optional<qint64>(copies.first().id));
        // The first row is brought up to date in place; a row deleted and written anew would have
        // another local id.
        QCOMPARE(rows.first().localId, first->message.localId);
    }

    void aResendRepostsTheFirstPayload()
    {
        SendRig s;
        QVERIFY(s.start());
        s.rig.server.setReply(FakeSendState::sendPath.toString(), FakeReply::raw(500, "busy"));
        const auto failed =
            s.finish(s.sender().sendText(s.chat(s.bob), s.me, "again", {"b1"}, std::nullopt, mark));
        QVERIFY(failed && !failed->ok);
        // Kept for the end of the test: a resend must leave the conversation entry exactly as the
        // first send left it.
        const auto conversationBefore = s.conversation(s.bob);

        // The clock moves on by 60,000 ms, one minute, so a body built with a fresh time would
        // differ from the first one.
        s.rig.prefs.clock.setNowMs(s.rig.prefs.clock.nowMs() + 60'000);
        s.rig.server.setReply(FakeSendState::sendPath.toString(),
                              FakeReply::ok(QJsonObject{{"id", 900}, {"msg_id", "m900"}}));
        const auto again = s.finish(s.sender().resend(0, s.me, failed->message));
        QVERIFY(again && again->ok);

        const auto requests = s.rig.server.requestsTo(FakeSendState::sendPath.toString());
        QCOMPARE(requests.size(), 2);
        // The whole bodies are compared. The resend is given no mention list of its own, so
        // whatever the first body said of it has to come from what was kept.
        QCOMPARE(requests.at(1).jsonObject(), requests.at(0).jsonObject());
        const QList<Message> rows = s.stored(s.bob);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, Message::statusSent);
        // The 900 is the id from the fixed reply above, so the row shows that the second answer
        // was stored.
        QCOMPARE(rows.first().serverId, std::optional<qint64>(900));
        QCOMPARE(s.conversation(s.bob), conversationBefore);
    }

    void aResendWithoutALocalRowSendsNothing()
    {
        SendRig s;
        QVERIFY(s.start());
        // Has a client id but no local id and no row behind it, like a message whose row was
        // deleted in the meantime.
        Message orphan;
        orphan.clientId = QStringLiteral("c-1");
        orphan.conversationId = s.bob;
        orphan.content = QStringLiteral("lost");
        orphan.status = Message::statusFailed;

        const auto result = s.finish(s.sender().resend(0, s.me, orphan));
        QVERIFY(result);
        QVERIFY(!result->ok);
        QCOMPARE(result->error, std::optional<QString>("这条消息不在本地库里，无法重发"));
        QCOMPARE(s.requestsTo(FakeSendState::sendPath), 0);
        // The refusal must not create a row as a side effect.
        QVERIFY(s.stored(s.bob).isEmpty());
    }

    // The server's copy pushed back to the sender's own socket arrives before
    // the reply and takes the optimistic row over by its client id.
    void theOwnEchoClaimsTheOptimisticRow()
    {
        SendRig s;
        QVERIFY(s.start());
        // With the reply held back, the echo over the socket is sure to come first, which
        // otherwise would depend on timing.
        s.sends->setHoldingReplies(true);
        TaskProbe<SendResult> probe(
            s.sender().sendText(s.chat(s.bob), s.me, "echoed", {}, std::nullopt, mark));

        // The optimistic row starts without the server's message id, so its appearance on a single
        // row shows that the echo was taken in and did not add a row.
        QVERIFY(s.waitFor([&] {
            const QList<Message> rows = s.stored(s.bob);
            return rows.size() == 1 && rows.first().msgId.has_value();
        }));
        const Message claimed = s.stored(s.bob).first();
        QCOMPARE(claimed.status, Message::statusSent);
        QVERIFY(!claimed.serverId); // the reply has not come yet
        QCOMPARE(claimed.msgId, std::optional<QString>(s.onServer("echoed").first().msgId));

        // The number returned is that of the replies let go, so 1 confirms that the send was still
        // waiting for its answer.
        QCOMPARE(s.rig.server.releaseHeld(), 1);
        QVERIFY(s.waitFor([&] { return probe.done(); }));
        QVERIFY(probe.succeeded() && probe.value().ok);
        const QList<Message> rows = s.stored(s.bob);
        QCOMPARE(rows.size(), 1);
        // The late reply has to land on the row that the echo already claimed and just add the
        // server's id.
        QCOMPARE(rows.first().localId, claimed.localId);
        QCOMPARE(rows.first().serverId,
                 std::optional<qint64>(s.serverIdOf(probe.value().message.clientId)));
    }

    void twoIdenticalTextsEndAsTwoSentRows_data()
    {
        // When true, the replies are held until both echoes are stored. When false, they arrive as
        // they come and the order is left open.
        QTest::addColumn<bool>("echoesFirst");
        QTest::newRow("replies as they come") << false;
        QTest::newRow("both echoes before the replies") << true;
    }

    void twoIdenticalTextsEndAsTwoSentRows()
    {
        QFETCH(bool, echoesFirst);

        SendRig s;
        QVERIFY(s.start());
        s.sends->setHoldingReplies(echoesFirst);
        MessageSender& sender = s.sender();
        // Both sends are started before either is waited for, so their store writes, requests and
        // answers can overlap.
        TaskProbe<SendResult> first(
            sender.sendText(s.chat(s.bob), s.me, "same", {}, std::nullopt, mark));
        TaskProbe<SendResult> second(
            sender.sendText(s.chat(s.bob), s.me, "same", {}, std::nullopt, mark));
        if (echoesFirst) {
            // Both rows must carry a message id before the replies are let go. With equal content,
            // an echo matched by text alone could claim the wrong row or the same row twice.
            QVERIFY(s.waitFor([&] {
                const QList<Message> rows = s.stored(s.bob);
                return rows.size() == 2 && rows.at(0).msgId && rows.at(1).msgId;
            }));
            QCOMPARE(s.rig.server.releaseHeld(), 2);
        }
        QVERIFY(s.waitFor([&] { return first.done() && second.done(); }));
        QVERIFY(first.succeeded() && first.value().ok);
        QVERIFY(second.succeeded() && second.value().ok);

        const QList<FakeChatState::Message> copies = s.onServer("same");
        QCOMPARE(copies.size(), 2);
        const QList<Message> rows = s.stored(s.bob);
        QCOMPARE(rows.size(), 2);
        // Each result is traced to its row by local id, and then the client id and the server id
        // are compared. Two rows with swapped ids would pass a mere count but fail here.
        for (const TaskProbe<SendResult>* probe : {&first, &second}) {
            const Message& sent = probe->value().message;
            const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const Message& m) {
                return m.localId == sent.localId;
            });
            QVERIFY(row != rows.cend());
            QCOMPARE(row->status, Message::statusSent);
            QCOMPARE(row->clientId, sent.clientId);
            QCOMPARE(row->serverId, std::optional<qint64>(s.serverIdOf(sent.clientId)));
        }
        QVERIFY(rows.at(0).serverId != rows.at(1).serverId);
    }

    // An echo that names no client id and whose content the server changed
    // matches no row and gets its own; the reply then merges into that one,
    // and the optimistic row must not stay behind.
    void anEchoWithoutClientIdLeavesOneRow()
    {
        SendRig s;
        QVERIFY(s.start());
        // The server's own echo is switched off so that the altered one below is the only one to
        // arrive.
        s.sends->setEchoing(false);
        s.sends->setHoldingReplies(true);
        TaskProbe<SendResult> probe(
            s.sender().sendText(s.chat(s.bob), s.me, "hello", {}, std::nullopt, mark));
        // The echo is made from the server's copy, so the test waits until the request has been
        // stored, while its reply is held back.
        QVERIFY(s.waitFor([&] { return s.onServer("hello").size() == 1; }));

        QJsonObject echo = s.chats->messageMap(s.onServer("hello").first(), s.alice);
        // Both ways of finding the optimistic row are taken away: the client id by removing it,
        // the text by changing it. The message and server ids stay, and the reply can still be
        // matched by them.
        echo.remove("client_id");
        echo.insert("content", "hello (edited)");
        // Exactly one connection is expected, so the frame is sure to go to the window under test.
        const QList<int> connections = s.sessions->connectionsOf(s.alice);
        QCOMPARE(connections.size(), 1);
        QVERIFY(s.rig.hub().pushFrame(connections.first(), "simple", echo));
        // For a moment there are two rows: the optimistic one, still going, and the one made for
        // the echo.
        QVERIFY(s.waitFor([&] { return s.stored(s.bob).size() == 2; }));
        const QList<Message> before = s.stored(s.bob);
        QCOMPARE(
            int(std::count_if(before.cbegin(), before.cend(),
                              [](const Message& m) { return m.status == Message::statusGoing; })),
            1);

        QCOMPARE(s.rig.server.releaseHeld(), 1);
        QVERIFY(s.waitFor([&] { return probe.done(); }));
        QVERIFY(probe.succeeded() && probe.value().ok);
        const QList<Message> rows = s.stored(s.bob);
        // The merge must leave one row. A leftover optimistic row would show the message twice,
        // with one copy going forever.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, Message::statusSent);
        QCOMPARE(rows.first().serverId, std::optional<qint64>(s.onServer("hello").first().id));
        QCOMPARE(rows.first().clientId, probe.value().message.clientId);
        // The result has to name the row that is left, since the id of the removed one would lead
        // nowhere.
        QCOMPARE(probe.value().message.localId, rows.first().localId);
    }

    void mediaIsUploadedWithProgress_data()
    {
        QTest::addColumn<MediaKind>("kind");
        QTest::addColumn<QByteArray>("ext");

        // The media below has the same duration and size for every kind, so these rows show what
        // each kind passes on: nothing for a picture, the duration alone for a voice message.
        QTest::newRow("picture") << MediaKind::image << QByteArray("{}");
        QTest::newRow("video") << MediaKind::video
                               << QByteArray(R"({"duration":12,"width":640,"height":360,
                                                 "fixMode":2,"poster":""})");
        QTest::newRow("voice") << MediaKind::voice << QByteArray(R"({"duration":12})");
    }

    void mediaIsUploadedWithProgress()
    {
        QFETCH(MediaKind, kind);
        QFETCH(QByteArray, ext);

        SendRig s;
        QVERIFY(s.start());
        QTemporaryDir folder;
        QFile file(folder.filePath("clip.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 256 KiB of data. The byte at place i is i times 7 cut to eight bits, so place 37 gives
        // 259, kept as 3. The values vary from byte to byte, so lost or shifted data would show in
        // the comparison.
        QByteArray bytes(256 * 1024, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        file.write(bytes);
        // Closing writes out what is still buffered, so the sender finds the full file.
        file.close();

        PickedMedia media;
        // The path is given as a file address and the name holds a space, so both the prefix and
        // the name's spelling are put to the test.
        media.path = QStringLiteral("file://") + file.fileName();
        media.fileName = QStringLiteral("clip 1.bin");
        media.fileSize = bytes.size();
        media.kind = kind;
        media.duration = 12;
        media.width = 640;
        media.height = 360;
        QList<QPair<qint64, qint64>> progress;
        const auto result = s.finish(s.sender().sendMedia(s.chat(s.bob), s.me, media,
                                                          [&progress](qint64 sent, qint64 total) {
                                                              progress.append({sent, total});
                                                          }));
        QVERIFY(result);
        QVERIFY2(result->ok, qPrintable(result->error.value_or("")));

        QVERIFY(!progress.isEmpty());
        // The total covers the whole request body, with the message part and the separators, so it
        // is larger than the 262,144 bytes of the file.
        QVERIFY(progress.last().second > bytes.size());
        QCOMPARE(progress.last().first, progress.last().second);

        const auto uploads = s.rig.server.requestsTo(FakeSendState::uploadPath.toString());
        QCOMPARE(uploads.size(), 1);
        // The upload has two parts: the file itself and the message as JSON, which carries the
        // same fields that a plain send has in its body.
        const auto* part = uploads.first().part(u"file");
        QVERIFY(part != nullptr);
        QCOMPARE(part->fileName, std::optional<QString>("clip 1.bin"));
        const auto* message = uploads.first().part(u"message");
        QVERIFY(message != nullptr);
        const QJsonObject payload = QJsonDocument::fromJson(message->bytes).object();
        QCOMPARE(payload.value("id").toString(), result->message.clientId.value_or("-"));
        QCOMPARE(payload.value("type").toString(), messageTypeOf(kind));
        QCOMPARE(payload.value("fileName").toString(), QStringLiteral("clip 1.bin"));
        QCOMPARE(payload.value("fileSize").toInteger(), qint64(bytes.size()));
        const QJsonObject extMap = QJsonDocument::fromJson(ext).object();
        // No extra data is sent as null and not as an empty object, as in a plain send.
        QCOMPARE(payload.value("extends"),
                 extMap.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(extMap));

        // The stored copy names the file by an address the server serves.
        const QString address = result->message.content;
        QCOMPARE(s.sends->file(address), std::optional<QByteArray>(bytes));
        // A separate network manager fetches the file, so the address has to work by itself,
        // without the application's own client.
        QNetworkAccessManager nam;
        // The caller owns the reply. As it is declared after the manager, it is also destroyed
        // before it.
        const std::unique_ptr<QNetworkReply> download(nam.get(QNetworkRequest(QUrl(address))));
        QVERIFY(s.waitFor([&] { return download->isFinished(); }));
        QCOMPARE(download->readAll(), bytes);
        const QList<Message> rows = s.stored(s.bob);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, Message::statusSent);
        // The uploaded address replaces the local path as content, and the path moves to the extra
        // data without its file prefix, so the local copy can still be found.
        QCOMPARE(rows.first().content, address);
        QCOMPARE(rows.first().extra.value("localPath").toString(), file.fileName());
    }

    // The session ends while a send is on its way: after it began (its row
    // being written), before it posts. The post is dropped unsent, never sent
    // without a token, and brings no notice of its own beside the one of the
    // session's end.
    void aSendCaughtByTheSessionsEndStaysUnsent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "text";
        QTest::newRow("picture upload") << "picture";
        QTest::newRow("resend") << "resend";
    }
    void aSendCaughtByTheSessionsEndStaysUnsent()
    {
        QFETCH(QString, kind);
        SendRig s;
        QVERIFY(s.start());
        NoticeBus& bus = s.rig.container->read(noticeBusProvider);
        // Declared before the sends so that it records the toasts from the first one on. The
        // reference below points into it.
        ShownNotices notices(bus, s.rig.session());
        QStringList& shown = notices.shown;

        QTemporaryDir folder;
        QFile picture(folder.filePath("p.png"));
        QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write("png") == 3);
        picture.close();
        // Needed for the resend alone, which has to start from a message that has already failed.
        std::optional<Message> failedBefore;
        if (kind == u"resend") {
            s.rig.server.setReply(FakeSendState::sendPath.toString(), FakeReply::raw(500, "busy"));
            const auto first =
                s.finish(s.sender().sendText(s.chat(s.bob), s.me, "later", {}, std::nullopt, mark));
            QVERIFY(first && !first->ok);
            failedBefore = first->message;
            // From here on a post would succeed, so one that slipped through would be seen as a
            // sent message and not be hidden by another error.
            s.rig.server.setReply(FakeSendState::sendPath.toString(),
                                  FakeReply::ok(QJsonObject{{"id", 900}, {"msg_id", "m900"}}));
            // The failed first send raises a toast too. Once this marker has been shown the
            // earlier ones are in as well, and the list can be emptied for the real check.
            bus.toast(QStringLiteral("first failed"));
            QVERIFY(s.waitFor([&] { return shown.contains(QStringLiteral("first failed")); }));
            shown.clear();
        }
        // The failed first send of the resend case has already posted, so the count is taken as a
        // starting point and not assumed to be zero.
        const int posts = s.requestsTo(FakeSendState::sendPath) + s.requestsTo(FakeSendState::uploadPath);

        // The lambda is called at once and simply returns the sender's task. It must not become a
        // coroutine itself by using co_await, because its captures would end with the temporary
        // lambda while the task still runs.
        QCoro::Task<SendResult> sending = [&]() -> QCoro::Task<SendResult> {
            if (kind == u"resend")
                return s.sender().resend(0, s.me, *failedBefore);
            if (kind == u"picture") {
                PickedMedia media;
                media.path = QStringLiteral("file://") + picture.fileName();
                media.fileName = QStringLiteral("p.png");
                media.fileSize = 3;
                media.kind = MediaKind::image;
                return s.sender().sendMedia(s.chat(s.bob), s.me, media);
            }
            return s.sender().sendText(s.chat(s.bob), s.me, "later", {}, std::nullopt, mark);
        }();
        // The send waits for its store write: the session ends meanwhile, as
        // a relogin ends it.
        s.rig.session().clearSession();
        // The event loop turns again only here, after the session has been cleared, so the send
        // wakes up from its store write to find the session gone.
        const auto result = s.finish(std::move(sending));
        QVERIFY(result);
        QVERIFY(!result->ok);
        QCOMPARE(s.requestsTo(FakeSendState::sendPath) + s.requestsTo(FakeSendState::uploadPath),
                 posts);
        // The row must not stay going: as failed it can be sent again after the next sign-in.
        const QList<Message> rows = s.stored(s.bob);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, Message::statusFailed);
        // Every notice of the send is in before the marker posted after it.
        bus.toast(QStringLiteral("marker"));
        QVERIFY(s.waitFor([&] { return shown.contains(QStringLiteral("marker")); }));
        // The whole list is compared, so any other toast shown since the list was empty makes this
        // fail.
        QCOMPARE(shown, QStringList{QStringLiteral("marker")});
    }

    void mediaWithoutALocalPathGoesAsJson()
    {
        SendRig s;
        QVERIFY(s.start());
        // The path is left empty, so there is no file to read and the message goes out by the
        // plain send address with no upload.
        PickedMedia media;
        media.fileName = QStringLiteral("a.png");
        media.kind = MediaKind::image;
        const auto result = s.finish(s.sender().sendMedia(s.chat(s.bob), s.me, media));
        QVERIFY(result && result->ok);
        QCOMPARE(s.requestsTo(FakeSendState::uploadPath), 0);
        QCOMPARE(s.requestsTo(FakeSendState::sendPath), 1);
    }
};

// Provides an event loop without a window system, which the timers, sockets and coroutines here
// need. The include below brings in the generated meta-object code, as the class is declared in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestMessageSender)
#include "tst_message_sender.moc"
