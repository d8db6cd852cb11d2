/*
 * Exercises WsClient from outside, through its status changes, its events, its log lines and the
 * frames a fake server receives. Timers run on fake time while sockets are driven by the event
 * loop, so a test alternates between waiting for the network and advancing the scheduler by exact
 * milliseconds. Rig holds the clock, scheduler, server and client that belong together, and its
 * lists collect what the client publishes. Usually a test connects, waits for the server's "init",
 * provokes something and compares the lists. The network wait comes before the time step, because
 * a timer that is not armed yet cannot fire.
 */
#include "core/store/completion.h"
#include "core/util/spawn.h"
#include "core/ws/ws_client.h"
#include "fake_messaging_server.h"
#include "fake_scheduler.h"
#include "log_capture.h"
#include "test_certificate.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTest>
#include <QWebSocket>
#include <memory>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeScheduler;
using tessaro::test::FakeWsHub;
using tessaro::test::LogCapture;
using tessaro::test::TestCertificate;

namespace {

// Compared with the received text character for character, so the spacing inside these literals
// matters.
const QString kPing = QStringLiteral(R"({"type":"ping"})");
const QString kClose = QStringLiteral(R"({"type":"close"})");

// QJsonObject keeps its keys sorted, so equal objects give equal text whatever order they were
// written in: type, user_id, token comes out as token, type, user_id.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// One client on fake time against the fake messaging server, recording every
// status change and event it publishes.
struct Rig {
    // Member order counts: the scheduler is built from the clock, and the client, declared further
    // down, is destroyed before the scheduler, clock and server it works with.
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeMessagingServer server;
    // Jitter values handed out in turn, cycling.
    QList<int> jitters = {123};
    // Number of jitter values drawn so far. A test that swaps the list sets this back to 0 so that
    // the next draw is the first entry.
    int jitterCalls = 0;
    std::unique_ptr<WsClient> client;
    QList<WsStatus> statuses;
    QList<WsEvent> events;

    FakeWsHub& hub() { return server.ws(); }

    // May be called again: the new client replaces the old one, but statuses and events keep what
    // the old one recorded.
    void makeClient(const QString& address, WsClient::Connector connector = {})
    {
        WsClient::Options options;
        options.connector = std::move(connector);
        // The modulo makes the list cycle, so it must not be empty. With {0, 299, 57} the fourth
        // draw is 0 again.
        options.jitter = [this] { return jitters.at(jitterCalls++ % jitters.size()); };
        client = std::make_unique<WsClient>(address, scheduler, clock, std::move(options));
        // The client is also the context object, so both connections end together with it.
        QObject::connect(client.get(), &WsClient::statusChanges, client.get(),
                         [this](WsStatus status) { statuses << status; });
        QObject::connect(client.get(), &WsClient::events, client.get(),
                         [this](const WsEvent& event) { events << event; });
    }

    // On false no client has been made, so a test has to check the result before it touches the
    // client.
    [[nodiscard]] bool start()
    {
        if (!server.start())
            return false;
        makeClient(server.wsUrl().toString());
        return true;
    }

    // Returns as soon as the connect coroutine first waits. The status can be read at once, but
    // the outcome has to be waited for with waitFor.
    void connect() { spawn(client->connect(), QStringLiteral("[test]")); }

    // Runs the event loop for up to 5 s of real time. Fake time stands still meanwhile, so no
    // heartbeat or retry falls due during the wait. A status that comes and goes between two
    // checks can be missed here; the statuses list has the full sequence.
    [[nodiscard]] bool waitFor(WsStatus status)
    {
        return QTest::qWaitFor([&] { return client->status() == status; }, 5000);
    }
    // The count is the total since the Rig was built, not since the last call: after "init", one
    // more frame means waiting for 2.
    [[nodiscard]] bool waitForEvents(int count)
    {
        return QTest::qWaitFor([&] { return events.size() >= count; }, 5000);
    }
    // Connected, with the server's "init" received.
    [[nodiscard]] bool connectAndGetInit()
    {
        connect();
        // The order of the conditions matters: events.first() is reached only once the list is
        // known to hold something.
        return waitFor(WsStatus::connected) && waitForEvents(1) && events.first().type == u"init";
    }
};

// One such line is logged for each scheduled retry, so the size of this list serves the tests as a
// count of attempts.
QStringList reconnectLines(const LogCapture& log)
{
    return log.linesContaining(QStringLiteral("次重连"));
}

// Both parameters are taken by value because the coroutine outlives the call; references to the
// caller's objects could dangle once it waits.
QCoro::Task<std::unique_ptr<QWebSocket>> openTrusting(QUrl url, QSslConfiguration config)
{
    auto socket = std::make_unique<QWebSocket>();
    // Must come before open(), since the TLS handshake uses the configuration the socket has at
    // that point.
    socket->setSslConfiguration(config);
    // Resumed inside the connected signal, as a connector must be: a frame
    // that follows the handshake in the same read is emitted right after it.
    auto ready = Completion::make();
    const auto watch =
        QObject::connect(socket.get(), &QWebSocket::connected, [ready] { ready->succeed(); });
    socket->open(url);
    co_await awaitCompletion(ready);
    // The socket goes on to a new owner, so the slot that belongs to this coroutine is removed
    // first.
    QObject::disconnect(watch);
    co_return socket;
}

} // namespace

// Qt Test runs each private slot as a test and takes the rows from the slot of the same name
// ending in _data. Each test builds a Rig of its own, so nothing carries over between tests or
// rows.
class TestWsClient : public QObject {
    Q_OBJECT

private slots:
    void connectsAndPublishesTheServersFrames()
    {
        Rig rig;
        QVERIFY(rig.start());
        QCOMPARE(rig.client->status(), WsStatus::idle);
        QVERIFY(rig.connectAndGetInit());
        QCOMPARE(rig.statuses, QList<WsStatus>({WsStatus::connecting, WsStatus::connected}));
        QCOMPARE(rig.events.first().top("client_id").toString(), QStringLiteral("client-1"));

        // The server numbers its connections from 0 in order of arrival, so this is the first one;
        // after a reconnect the live one is 1.
        QVERIFY(rig.hub().pushFrame(0, "simple", QJsonObject{{"id", 5}}));
        QVERIFY(rig.waitForEvents(2));
        QCOMPARE(rig.events.last().type, QStringLiteral("simple"));
        QCOMPARE(rig.events.last().data.value("id").toInt(), 5);

        // A second connect while connected changes nothing and opens nothing.
        rig.connect();
        rig.connect();
        QCOMPARE(rig.statuses, QList<WsStatus>({WsStatus::connecting, WsStatus::connected}));
        QCOMPARE(rig.hub().connectionCount(), 1);
    }

    void sendHandsFramesOverOnlyWhileConnected()
    {
        LogCapture log;
        Rig rig;
        QVERIFY(rig.start());
        const QJsonObject bind{{"type", "bindUid"}, {"user_id", "7"}, {"token", "tok-S3CRET"}};

        // A frame sent too early is dropped, not queued: further down the server receives the
        // frame exactly once, from the second send.
        QVERIFY(!rig.client->send(bind));
        const QStringList dropped = log.linesContaining("[WS] 未连接，丢弃发送：");
        QCOMPARE(dropped.size(), 1);
        QVERIFY(dropped.first().contains("bindUid"));

        QVERIFY(rig.connectAndGetInit());
        QVERIFY(rig.client->send(bind));
        QVERIFY(rig.hub().waitForFrames(0, 1));
        QCOMPARE(rig.hub().received(0), QStringList({compact(bind)}));

        // The frame carries a credential, so a dropped or sent frame may be logged by its type but
        // never with its contents. The check covers both sends.
        for (const QString& line : log.lines())
            QVERIFY2(!line.contains("tok-S3CRET"), qPrintable(line));
    }

    void heartbeatPingsEvery25Seconds()
    {
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.connectAndGetInit());
        const QString mark = QStringLiteral(R"({"type":"mark"})");
        // Each round adds two frames. After the third tick the server holds 6, and mid(4) leaves
        // that round's mark and ping.
        for (int tick = 1; tick <= 4; ++tick) {
            // A mark sent a moment before each tick shows that no ping went earlier.
            rig.scheduler.advance(WsClient::heartbeatMs - 1);
            QVERIFY(rig.client->send(QJsonObject{{"type", "mark"}}));
            rig.scheduler.advance(1);
            QVERIFY(rig.hub().waitForFrames(0, 2 * tick));
            QCOMPARE(rig.hub().received(0).mid(2 * (tick - 1)), QStringList({mark, kPing}));
            // The server's pong keeps the connection alive for the next round.
            QVERIFY(rig.waitForEvents(1 + tick));
        }
        QCOMPARE(rig.client->status(), WsStatus::connected);
        QCOMPARE(rig.hub().connectionCount(), 1);
    }

    // Ticks come every 25 s, and one that finds more than 70 s of silence reconnects instead of
    // pinging. With nothing after "init", the ticks at 25 and 50 s ping and the one at 75 s gives
    // up, hence 2 pings. A frame at 10 s leaves 65 s of silence at 75 s, so a third ping goes out
    // and the end comes at 100 s.
    void silenceForcesAReconnectInsteadOfAPing_data()
    {
        QTest::addColumn<int>("pushAtMs"); // -1: nothing arrives after "init"
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pings");
        QTest::addColumn<int>("reconnectAtMs");
        // The wall clock is set by this much 30 s in, after the first ping:
        // the silence is a length of time, which setting it does not change.
        QTest::addColumn<qint64>("wallSetByMs");

        QTest::newRow("silent server") << -1 << QString() << 2 << 75'000 << qint64(0);
        QTest::newRow("a readable frame at 10 s")
            << 10'000 << R"({"type":"pong"})" << 3 << 100'000 << qint64(0);
        QTest::newRow("an unreadable frame at 10 s")
            << 10'000 << "garbage" << 3 << 100'000 << qint64(0);
        // At the 75 s tick the silence is 75 - 5 = 70 s exactly, which still earns a ping; at 100
        // s it is 95 s.
        QTest::newRow("exactly 70 s of silence is not yet too long")
            << 5'000 << R"({"type":"pong"})" << 3 << 100'000 << qint64(0);
        QTest::newRow("silent server, the wall clock set an hour forward")
            << -1 << QString() << 2 << 75'000 << qint64(3'600'000);
        QTest::newRow("silent server, the wall clock set an hour back")
            << -1 << QString() << 2 << 75'000 << qint64(-3'600'000);
    }
    void silenceForcesAReconnectInsteadOfAPing()
    {
        QFETCH(int, pushAtMs);
        QFETCH(QString, text);
        QFETCH(int, pings);
        QFETCH(int, reconnectAtMs);
        QFETCH(qint64, wallSetByMs);

        LogCapture log;
        Rig rig;
        QVERIFY(rig.start());
        // Without this the pongs would count as traffic and the silence would never grow long
        // enough.
        rig.hub().setAnswerPings(false);
        QVERIFY(rig.connectAndGetInit());
        const qint64 start = rig.clock.monotonicMs();
        if (pushAtMs >= 0) {
            rig.scheduler.advance(pushAtMs);
            // A readable frame shows up as an event and an unreadable one in the log, so the sum
            // grows in both cases. The wait proves that the client took the frame at this fake
            // time, before the clock moves on.
            const qsizetype before = rig.events.size() + log.lines().size();
            QVERIFY(rig.hub().push(0, text));
            QVERIFY(QTest::qWaitFor([&] { return rig.events.size() + log.lines().size() > before; },
                                    5000));
        }
        if (wallSetByMs != 0) {
            // Advances by what is left until 30 s after the start, which lies between the first
            // two ticks.
            rig.scheduler.advance(start + 30'000 - rig.clock.monotonicMs());
            rig.clock.setWallMs(rig.clock.nowMs() + wallSetByMs);
        }
        // Stops 1 ms short of the deciding tick, so that the next single millisecond alone causes
        // the reconnect.
        rig.scheduler.advance(start + reconnectAtMs - 1 - rig.clock.monotonicMs());
        QCOMPARE(rig.client->status(), WsStatus::connected);
        QVERIFY(rig.hub().waitForFrames(0, pings));

        rig.scheduler.advance(1);
        // Read without waiting: the timeout takes effect inside advance(), not through the
        // network.
        QCOMPARE(rig.client->status(), WsStatus::reconnecting);
        QCOMPARE(log.linesContaining("[WS] 心跳超时（70s 无报文），强制重连").size(), 1);
        QCOMPARE(reconnectLines(log), QStringList({"[WS] 1123ms 后进行第 1 次重连"}));
        QVERIFY(rig.hub().waitForClosed(0));
        // Exactly this many pings and nothing else, so the tick that gave up did not send one as
        // well.
        QCOMPARE(rig.hub().received(0), QStringList(pings, kPing));

        // The first delay of 1000 ms plus the Rig's jitter of 123.
        rig.scheduler.advance(1123);
        QVERIFY(rig.waitFor(WsStatus::connected));
        // Closed connections stay in the count, so 2 means one reconnect and no more.
        QCOMPARE(rig.hub().connectionCount(), 2);
    }

    void reconnectDelaysFollowTheBackoffTableAndResetAfterAGoodConnection()
    {
        LogCapture log;
        Rig rig;
        // Three unequal values against seven delays show that each retry draws a fresh jitter:
        // attempt 2 waits 2000 + 299 ms, attempt 4 waits 8000 + 0.
        rig.jitters = {0, 299, 57};
        QVERIFY(rig.start());
        QVERIFY(rig.server.setRefusing(true));
        rig.connect();

        const QList<qint64> table = {1'000, 2'000, 4'000, 8'000, 16'000, 30'000, 30'000};
        for (int attempt = 1; attempt <= table.size(); ++attempt) {
            // The refusal arrives through the event loop, so the retry is armed some real time
            // later. Advancing before its line is logged would move the clock past nothing.
            QTRY_COMPARE(reconnectLines(log).size(), attempt);
            const qint64 delay = table[attempt - 1] + rig.jitters[(attempt - 1) % 3];
            QCOMPARE(reconnectLines(log).last(),
                     QStringLiteral("[WS] %1ms 后进行第 %2 次重连").arg(delay).arg(attempt));
            QCOMPARE(rig.client->status(), WsStatus::reconnecting);
            rig.scheduler.advance(delay - 1);
            QCOMPARE(rig.client->status(), WsStatus::reconnecting);
            rig.scheduler.advance(1);
            QCOMPARE(rig.client->status(), WsStatus::connecting);
        }
        // The first connect and the seven retries have all failed by now, which makes 8 failures
        // and 8 scheduled retries.
        QTRY_COMPARE(reconnectLines(log).size(), table.size() + 1);
        QCOMPARE(log.linesContaining("[WS] 连接失败：").size(), table.size() + 1);
        QCOMPARE(rig.hub().connectionCount(), 0);

        QVERIFY(rig.server.setRefusing(false));
        // The eighth delay stays at the ceiling: 30,000 plus jitters[7 % 3], which is 299.
        rig.scheduler.advance(30'000 + rig.jitters[table.size() % 3]);
        QVERIFY(rig.waitFor(WsStatus::connected));

        // From here the expected delay is 1000 + 123 ms and the attempt number 1; without a reset
        // on success it would be the ninth attempt at 30,123 ms.
        rig.jitters = {123};
        rig.jitterCalls = 0;
        QVERIFY(rig.hub().drop(0));
        QTRY_COMPARE(reconnectLines(log).size(), table.size() + 2);
        QCOMPARE(reconnectLines(log).last(), QStringLiteral("[WS] 1123ms 后进行第 1 次重连"));
    }

    void aLostConnectionCountsAsOneAttempt_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("dropped") << 0;
        QTest::newRow("dropped in the middle of a frame") << 1;
        QTest::newRow("closed by the server") << 2;
    }
    void aLostConnectionCountsAsOneAttempt()
    {
        QFETCH(int, how);
        LogCapture log;
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.connectAndGetInit());
        switch (how) {
        case 0:
            QVERIFY(rig.hub().drop(0));
            break;
        case 1:
            QVERIFY(rig.hub().dropMidFrame(0));
            break;
        default:
            QVERIFY(rig.hub().close(0));
        }
        QVERIFY(rig.waitFor(WsStatus::reconnecting));
        rig.scheduler.advance(1123);
        QVERIFY(rig.waitFor(WsStatus::connected));
        // One "init" for each of the two connections.
        QVERIFY(rig.waitForEvents(2));
        // An error and the end that follows it are one disconnection.
        QCOMPARE(reconnectLines(log), QStringList({"[WS] 1123ms 后进行第 1 次重连"}));
        QCOMPARE(rig.statuses,
                 QList<WsStatus>({WsStatus::connecting, WsStatus::connected, WsStatus::reconnecting,
                                  WsStatus::connecting, WsStatus::connected}));
        QCOMPARE(rig.hub().connectionCount(), 2);
        QCOMPARE(rig.events.last().top("client_id").toString(), QStringLiteral("client-2"));
    }

    // A message past the cap is refused by the socket before it is held whole:
    // one line, one reconnect, and the new connection carries frames again.
    void anOverlongMessageIsRefusedAndTheClientReconnects()
    {
        LogCapture log;
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.connectAndGetInit());
        // The filler alone is as long as the cap, and the JSON around it adds 27 bytes, so the
        // message is just over.
        const QString huge = QStringLiteral(R"({"type":"simple","data":"%1"})")
                                 .arg(QString(WsClient::maxMessageBytes, u'x'));
        QVERIFY(rig.hub().push(0, huge));
        QVERIFY(rig.waitFor(WsStatus::reconnecting));
        QCOMPARE(log.linesContaining(QStringLiteral("报文超过")),
                 QStringList{QStringLiteral("[WS] 报文超过 %1 字节，已拒收，连接重来")
                                 .arg(WsClient::maxMessageBytes)});
        rig.scheduler.advance(1123);
        QVERIFY(rig.waitFor(WsStatus::connected));
        QVERIFY(rig.waitForEvents(2));
        QVERIFY(rig.hub().pushFrame(1, "simple", QJsonObject{{"id", 6}}));
        QVERIFY(rig.waitForEvents(3));
        QCOMPARE(rig.events.last().data.value("id").toInt(), 6);
        // Had the refused message been published, it would be a "simple" event without an id, read
        // as 0 here.
        for (const WsEvent& event : std::as_const(rig.events))
            QVERIFY(event.type != u"simple" || event.data.value("id").toInt() == 6);
        QCOMPARE(reconnectLines(log).size(), 1);
    }

    void closeEndsTheConnectionForGood_data()
    {
        QTest::addColumn<bool>("graceful");
        QTest::newRow("graceful") << true;
        QTest::newRow("not graceful") << false;
    }
    void closeEndsTheConnectionForGood()
    {
        QFETCH(bool, graceful);
        LogCapture log;
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.connectAndGetInit());
        spawn(rig.client->close(graceful), "[test]");
        // The status changes at once, while the closing of the socket is still under way.
        QCOMPARE(rig.client->status(), WsStatus::closed);
        QVERIFY(rig.hub().waitForClosed(0));
        // Only a graceful close tells the server first; the other kind sends nothing.
        QCOMPARE(rig.hub().received(0), graceful ? QStringList({kClose}) : QStringList());

        // Longer than the 30 s retry ceiling with its jitter and than several heartbeats, so any
        // timer left behind would have fired.
        rig.scheduler.advance(120'000);
        QCOMPARE(rig.client->status(), WsStatus::closed);
        QCOMPARE(rig.hub().connectionCount(), 1);
        QVERIFY(reconnectLines(log).isEmpty());
        QCOMPARE(rig.statuses,
                 QList<WsStatus>({WsStatus::connecting, WsStatus::connected, WsStatus::closed}));

        // The next connect starts over.
        rig.connect();
        QVERIFY(rig.waitFor(WsStatus::connected));
        QCOMPARE(rig.hub().connectionCount(), 2);
    }

    void closeDuringAPendingReconnectWins()
    {
        LogCapture log;
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.server.setRefusing(true));
        rig.connect();
        QTRY_COMPARE(reconnectLines(log).size(), 1);
        // The server accepts again before the close, so a retry that survived it would succeed and
        // be noticed.
        QVERIFY(rig.server.setRefusing(false));

        spawn(rig.client->close(), "[test]");
        QCOMPARE(rig.client->status(), WsStatus::closed);
        rig.scheduler.advance(120'000);
        QCOMPARE(rig.client->status(), WsStatus::closed);
        QCOMPARE(reconnectLines(log).size(), 1);
        QCOMPARE(rig.statuses,
                 QList<WsStatus>({WsStatus::connecting, WsStatus::reconnecting, WsStatus::closed}));
    }

    void closeWhileConnectingDropsTheLateSocket()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.connect();
        QCOMPARE(rig.client->status(), WsStatus::connecting);
        // The event loop has not run since connect(), so the handshake is certainly unfinished
        // when the close arrives.
        spawn(rig.client->close(), "[test]");
        QCOMPARE(rig.client->status(), WsStatus::closed);

        // The handshake still finishes on the server, but the client lets the
        // socket go instead of coming back to life.
        QVERIFY(rig.hub().waitForConnections(1));
        QVERIFY(rig.hub().waitForClosed(0));
        QCOMPARE(rig.client->status(), WsStatus::closed);
        QCOMPARE(rig.statuses, QList<WsStatus>({WsStatus::connecting, WsStatus::closed}));
        QVERIFY(rig.events.isEmpty());
    }

    void disposeEndsEverythingWithoutAnotherSignal()
    {
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.connectAndGetInit());
        rig.client->dispose();
        QVERIFY(rig.hub().waitForClosed(0));
        rig.scheduler.advance(120'000);
        // A disposed client, unlike a closed one, cannot be started again: this call leaves
        // statuses and the connection count as they were.
        rig.connect();
        QCOMPARE(rig.statuses, QList<WsStatus>({WsStatus::connecting, WsStatus::connected}));
        QCOMPARE(rig.hub().connectionCount(), 1);
        QVERIFY(!rig.client->send(QJsonObject{{"type", "x"}}));
    }

    // The handshake ends with its client (on the next turn) and frees its
    // socket: whatever of it reached the server closes, nothing is retried.
    void destroyingTheClientWhileConnectingIsQuiet()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.connect();
        rig.client.reset();
        // Delivers the posted events that let the abandoned handshake finish its cleanup.
        QCoreApplication::sendPostedEvents();
        // Whether the server saw a connection depends on timing, so both outcomes are accepted as
        // long as none stays open.
        QVERIFY(rig.hub().connectionCount() == 0 || rig.hub().waitForClosed(0));
        QCOMPARE(rig.scheduler.pending(), std::size_t(0));
    }

    void unusableAddressesFailAndRetry_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << "";
        QTest::newRow("http scheme") << "http://127.0.0.1:1/wss";
        QTest::newRow("no host") << "ws:///wss";
        QTest::newRow("not an address") << "::::";
    }
    void unusableAddressesFailAndRetry()
    {
        QFETCH(QString, address);
        LogCapture log;
        Rig rig;
        // No server is started: the address is turned down before any socket is opened, which is
        // why the status is already reconnecting without a wait.
        rig.makeClient(address);
        rig.connect();
        QCOMPARE(rig.client->status(), WsStatus::reconnecting);
        QCOMPARE(log.linesContaining("[WS] 连接失败：invalid WebSocket address").size(), 1);
        QCOMPARE(reconnectLines(log), QStringList({"[WS] 1123ms 后进行第 1 次重连"}));
    }

    void tlsCertificatesAreVerified()
    {
        QString why;
        const auto certificate = TestCertificate::generate(&why);
        if (!certificate)
            QFAIL(qPrintable("no test certificate (scripts/setup installs openssl): " + why));

        LogCapture log;
        Rig rig;
        QVERIFY(rig.server.startTls(certificate->certificate, certificate->key));
        QCOMPARE(rig.server.wsUrl().scheme(), QStringLiteral("wss"));
        rig.makeClient(rig.server.wsUrl().toString());
        rig.connect();
        QVERIFY(rig.waitFor(WsStatus::reconnecting));
        QCOMPARE(log.linesContaining("[WS] 连接失败：").size(), 1);
        // The TLS handshake fails first, so the server never gets as far as a WebSocket
        // connection.
        QCOMPARE(rig.hub().connectionCount(), 0);

        // The same server is reached by a client that trusts its certificate.
        QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        trusting.addCaCertificate(certificate->certificate);
        // Replaces the first client while its retry is pending. That client received no events, so
        // the first event recorded is the "init" of this one. The lambda is no coroutine itself;
        // it passes copies on to openTrusting.
        rig.makeClient(rig.server.wsUrl().toString(),
                       [trusting](QUrl url) { return openTrusting(std::move(url), trusting); });
        QVERIFY(rig.connectAndGetInit());
    }
};

// Sockets need an event loop but no GUI. The .moc include below is required because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestWsClient)
#include "tst_ws_client.moc"
