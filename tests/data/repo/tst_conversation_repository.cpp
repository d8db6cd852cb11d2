#include "core/net/api_exception.h"
#include "data/db/conversation_dao.h"
#include "data/db/message_dao.h"
#include "data/repo/conversation_repository.h"
#include "log_capture.h"
#include "repo_harness.h"
#include "task_probe.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace tessaro;
using tessaro::test::awaitTask;
using tessaro::test::barrier;
using tessaro::test::FakeReply;
using tessaro::test::LogCapture;
using tessaro::test::refusal;
using tessaro::test::RepoHarness;
using tessaro::test::TaskProbe;

namespace {

const QString kIm = QStringLiteral("/enterprise/im/");
const QString kRefusal = QStringLiteral("服务器开小差了");

Conversation conversation(const QString& id, qint64 lastSendTime = 0)
{
    Conversation c;
    c.id = id;
    c.displayName = QStringLiteral("name of ") + id;
    c.lastContent = QStringLiteral("last of ") + id;
    c.lastSendTime = lastSendTime;
    return c;
}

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

using Operation = std::function<QCoro::Task<>(ConversationRepository&)>;

} // namespace

Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(std::function<void(Conversation&)>)

class TestConversationRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<RepoHarness> h_;
    std::unique_ptr<ConversationRepository> repo_;

    ConversationDao dao() { return ConversationDao(h_->db, h_->clock); }

    void store(const Conversation& c) { awaitTask(dao().upsertConversation(c)); }

    void storeMessages(const QList<Message>& messages)
    {
        awaitTask(MessageDao::upsertMessages(h_->db, messages));
    }

    std::optional<Conversation> stored(const QString& id) { return awaitTask(repo_->find(id)); }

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
        QStringList out;
        for (const Message& m : awaitTask(MessageDao::messagesFor(h_->db, conversationId, 1000)))
            out.append(m.msgId.value_or(QString()) + u':' + QString::number(m.isRead));
        return out;
    }

private slots:
    void init()
    {
        h_ = std::make_unique<RepoHarness>();
        QVERIFY(h_->start());
        repo_ = std::make_unique<ConversationRepository>(h_->db, *h_->chat, h_->cleared, h_->clock);
    }

    void cleanup()
    {
        repo_.reset();
        h_.reset();
    }

    void wipeLocalEmptiesConversationsAndMessages()
    {
        store(conversation(QStringLiteral("u1"), 10));
        store(conversation(QStringLiteral("group-7"), 20));
        storeMessages({message(QStringLiteral("u1"), QStringLiteral("m1"), 10),
                       message(QStringLiteral("group-7"), QStringLiteral("m2"), 20),
                       message(QStringLiteral("gone"), QStringLiteral("m3"), 30)});

        awaitTask(repo_->wipeLocal());

        QVERIFY(test::storedRows(h_->db, AppDatabase::dbConversations().name()).isEmpty());
        QVERIFY(test::storedRows(h_->db, AppDatabase::dbMessages().name()).isEmpty());
        QVERIFY(h_->server.requests().isEmpty());
    }

    // The user's changes reach the store before the server answers, and a
    // refusal (after the client's own toast) neither undoes them nor fails
    // the call.
    void userChangesAreLocalFirst_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<std::function<void(Conversation&)>>("change");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("failureLine");
        QTest::addColumn<bool>("toast");

        const auto none = [](Conversation&) {};
        for (const bool refused : {false, true}) {
            const char* how = refused ? "refused" : "accepted";
            QTest::addRow("pin, %s", how)
                << Operation([](ConversationRepository& r) { return r.setTop("u1", 1, 0); })
                << QStringLiteral("setChatTop")
                << QJsonObject{{"id", "u1"}, {"is_top", 1}, {"is_group", 0}} << refused
                << std::function<void(Conversation&)>([](Conversation& c) { c.isTop = 1; }) << false
                << QStringLiteral("[会话] 置顶同步失败：") << true;
            QTest::addRow("mute a group, %s", how)
                << Operation([](ConversationRepository& r) { return r.setNotice("u1", 0, 1); })
                << QStringLiteral("isNotice")
                << QJsonObject{{"id", "u1"}, {"is_notice", 0}, {"is_group", 1}} << refused
                << std::function<void(Conversation&)>([](Conversation& c) { c.isNotice = 0; })
                << false << QStringLiteral("[会话] 免打扰同步失败：") << true;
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

        Conversation before = conversation(QStringLiteral("u1"), 50);
        before.unread = 3;
        before.isAt = 2;
        before.draft = QStringLiteral("half typed");
        store(before);
        store(conversation(QStringLiteral("u2"), 40));
        storeMessages({message(QStringLiteral("u1"), QStringLiteral("a"), 1),
                       message(QStringLiteral("u1"), QStringLiteral("b"), 2),
                       message(QStringLiteral("u2"), QStringLiteral("c"), 3)});
        Conversation expected = before;
        change(expected);

        const FakeReply reply = refused ? refusal(kRefusal) : FakeReply::ok();
        h_->server.setReply(kIm + path, reply.heldUntilReleased());
        LogCapture logs;
        TaskProbe<> probe(operation(*repo_));
        QVERIFY(h_->server.waitForRequests(1));

        // The server has not answered yet: the store already shows the change.
        const auto whileWaiting = stored(QStringLiteral("u1"));
        QCOMPARE(whileWaiting.has_value(), !removed);
        if (!removed) {
            Conversation seen = *whileWaiting;
            QCOMPARE(seen, expected);
        }

        QCOMPARE(h_->server.releaseHeld(), 1);
        QVERIFY(QTest::qWaitFor([&] { return probe.done(); }, 5000));
        QVERIFY2(probe.succeeded(), qPrintable(probe.errorText()));

        QCOMPARE(h_->bodiesTo(kIm + path), QList<QJsonObject>{body});
        const auto after = stored(QStringLiteral("u1"));
        QCOMPARE(after.has_value(), !removed);
        if (!removed)
            QCOMPARE(*after, expected);
        QCOMPARE(messagesOf(QStringLiteral("u1")).size(), removed ? 0 : 2);
        QCOMPARE(messagesOf(QStringLiteral("u2")).size(), 1);
        QCOMPARE(stored(QStringLiteral("u2"))->lastSendTime, 40);

        const QStringList failures = logs.linesContaining(failureLine);
        QCOMPARE(failures, refused ? QStringList{failureLine + kRefusal} : QStringList());
        QCOMPARE(h_->deliveredToasts(), refused && toast ? QStringList{kRefusal} : QStringList());
    }

    void aFailingStoreSkipsTheServer()
    {
        AppDatabase broken{QString()};
        ConversationRepository repo(broken, *h_->chat, h_->cleared, h_->clock);
        h_->server.setReply(kIm + QStringLiteral("setChatTop"), FakeReply::ok());
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(repo.setTop("u1", 1, 0)));
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(repo.remove("u1", 0)));
        QVERIFY(h_->server.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestConversationRepository)
#include "tst_conversation_repository.moc"
