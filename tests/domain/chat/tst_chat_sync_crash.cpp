// The client is killed between a message frame's arrival and its write, then
// started again on the same data: the catch-up must bring the message in, and
// it must be stored exactly once, however often it arrives afterwards.

#include "core/util/app_paths.h"
#include "data/db/app_database.h"
#include "fake_chat_state.h"
#include "fake_messaging_server.h"
#include "fake_scheduler.h"
#include "fake_session_state.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sqlite3.h>

using namespace tessaro;
using namespace tessaro::test;

namespace {

const QByteArray kPauseMarker = "TEST PAUSE before commit ";
constexpr int kWaitMs = 15000;

// One value of a query on the client's chat store, read through a connection
// of our own while the client may be running; -1 when it cannot be read.
qint64 queryNumber(const QString& dbPath, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_busy_timeout(db, 2000);
    qint64 value = -1;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
}

// The client process over a data folder that outlives it.
class ClientProcess {
public:
    ClientProcess(const QString& root, const QString& origin) : root_(root), origin_(origin) {}
    ~ClientProcess() { stop(); }

    void start(const QString& userId, const QString& token, bool pauseBeforeCommit)
    {
        output_.clear();
        process_ = std::make_unique<QProcess>();
        process_->setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TESSARO_SERVER", origin_);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.insert(name, root_ + u'/' + QString::fromLatin1(name).toLower());
        process_->setProcessEnvironment(env);
        QObject::connect(process_.get(), &QProcess::readyRead, process_.get(),
                         [this] { output_ += process_->readAll(); });
        QStringList args{root_, userId, token};
        if (pauseBeforeCommit)
            args << QStringLiteral("pause");
        process_->start(QStringLiteral(CHAT_SYNC_CLIENT), args);
    }

    [[nodiscard]] bool started() { return process_ && process_->waitForStarted(kWaitMs); }

    [[nodiscard]] bool waitForOutput(const QByteArray& text)
    {
        return QTest::qWaitFor([&] { return output_.contains(text); }, kWaitMs);
    }

    // SIGKILL: nothing of the client's own runs after it.
    [[nodiscard]] bool kill()
    {
        process_->kill();
        return process_->waitForFinished(kWaitMs) &&
               process_->exitStatus() == QProcess::CrashExit;
    }

    void stop()
    {
        if (process_ && process_->state() != QProcess::NotRunning) {
            process_->kill();
            process_->waitForFinished(kWaitMs);
        }
        process_.reset();
    }

    [[nodiscard]] const QByteArray& output() const { return output_; }

private:
    QString root_;
    QString origin_;
    std::unique_ptr<QProcess> process_;
    QByteArray output_;
};

} // namespace

class TestChatSyncCrash : public QObject {
    Q_OBJECT

private slots:
    void killedBeforeCommitStoresOnceAfterRestart_data();
    void killedBeforeCommitStoresOnceAfterRestart();
};

void TestChatSyncCrash::killedBeforeCommitStoresOnceAfterRestart_data()
{
    QTest::addColumn<int>("history");
    QTest::addColumn<bool>("readElsewhere");

    // Nothing stored yet: the unread count brings the newest page.
    QTest::newRow("first message of the chat") << 0 << false;
    // Stored history: the catch-up pages back until it meets it.
    QTest::newRow("chat with history") << 3 << false;
    // Read on another device while the client was down: nothing unread, but
    // the server's last message is newer than the stored one.
    QTest::newRow("read elsewhere meanwhile") << 3 << true;
}

void TestChatSyncCrash::killedBeforeCommitStoresOnceAfterRestart()
{
    QFETCH(int, history);
    QFETCH(bool, readElsewhere);

    FakeMessagingServer server;
    QVERIFY(server.start());
    FakeSessionState sessions(server);
    FakeClock clock{1'700'000'000'000};
    FakeChatState chat(server, sessions, clock);
    const QString me = sessions.addUser(QStringLiteral("me"), QStringLiteral("pw"), "Me");
    const QString peer = sessions.addUser(QStringLiteral("peer"), QStringLiteral("pw"), "Peer");
    QVERIFY(!me.isEmpty() && !peer.isEmpty());
    QVERIFY(chat.openConversation(me, peer));
    FakeChatState::Post stored;
    stored.push = false;
    for (int n = 0; n < history; ++n) {
        clock.setNowMs(clock.nowMs() + 1000);
        QVERIFY(chat.postMessage(peer, me, QStringLiteral("old %1").arg(n), stored));
    }
    const QString token = sessions.issueToken(me);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString dbPath =
        AppDatabase::pathIn(AppPaths::under(root.path()).documents());
    const auto countWhere = [&](const QString& condition) {
        return queryNumber(dbPath, "SELECT COUNT(*) FROM db_messages WHERE " + condition.toUtf8());
    };
    const QString fromPeer = QStringLiteral("conversation_id = '%1'").arg(peer);

    // First run, paused before any message write.
    ClientProcess client(root.path(), server.origin());
    client.start(me, token, true);
    QVERIFY(client.started());
    QVERIFY2(server.ws().waitForConnections(1, kWaitMs), client.output().constData());
    const int firstConnection = server.ws().openConnections().value(0, -1);
    // The catch-up of the start has finished with the history: it is written
    // by the page requests, which the pause does not stop.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     return !server.requestsTo(FakeChatState::groupListPath.toString()).isEmpty() &&
                            countWhere(fromPeer) == history;
                 },
                 kWaitMs),
             client.output().constData());

    clock.setNowMs(clock.nowMs() + 1000);
    FakeChatState::Post crashPost = stored;
    crashPost.msgId = QStringLiteral("crash-message");
    const auto crash = chat.postMessage(peer, me, QStringLiteral("lost?"), crashPost);
    QVERIFY(crash);
    const QJsonObject frame = chat.messageMap(*crash, me);
    QVERIFY(server.ws().pushFrame(firstConnection, QStringLiteral("simple"), frame));
    QVERIFY2(client.waitForOutput(kPauseMarker + crash->msgId.toUtf8()),
             client.output().constData());
    QVERIFY(client.kill());

    const QString isCrash = QStringLiteral("server_id = %1").arg(crash->id);
    QCOMPARE(countWhere(isCrash), 0); // killed before the write

    if (readElsewhere) {
        chat.markRead(me, peer);
        QCOMPARE(chat.unread(me, peer), 0);
    }

    // Second run on the same data, without the pause.
    client.start(me, token, false);
    QVERIFY(client.started());
    QVERIFY2(server.ws().waitForConnections(2, kWaitMs), client.output().constData());
    const int secondConnection = server.ws().openConnections().value(server.ws().openConnections().size() - 1, -1);
    QVERIFY(secondConnection != firstConnection);
    QVERIFY2(QTest::qWaitFor([&] { return countWhere(isCrash) >= 1; }, kWaitMs),
             client.output().constData());

    // The frame comes again late, then a later message: frames are written in
    // arrival order, so once the later one is stored the copy was handled.
    QVERIFY(server.ws().pushFrame(secondConnection, QStringLiteral("simple"), frame));
    clock.setNowMs(clock.nowMs() + 1000);
    const auto later = chat.postMessage(peer, me, QStringLiteral("later"), stored);
    QVERIFY(later);
    QVERIFY(server.ws().pushFrame(secondConnection, QStringLiteral("simple"),
                                  chat.messageMap(*later, me)));
    const QString isLater = QStringLiteral("server_id = %1").arg(later->id);
    QVERIFY2(QTest::qWaitFor([&] { return countWhere(isLater) == 1; }, kWaitMs),
             client.output().constData());

    QCOMPARE(countWhere(isCrash), 1);
    QCOMPARE(countWhere(QStringLiteral("msg_id = '%1'").arg(crash->msgId)), 1);
    QCOMPARE(countWhere(fromPeer), history + 2);
    client.stop();
}

QTEST_GUILESS_MAIN(TestChatSyncCrash)
#include "tst_chat_sync_crash.moc"
