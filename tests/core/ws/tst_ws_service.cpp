/*
 * Drives a WsService against a fake messaging server and checks how it handles init frames, routed
 * events, bad frames, stopping and restarting. Tests that need a connection build a Rig, whose
 * start() must succeed before its store, client or service is touched. Two kinds of time are in
 * play: connections and frames move with the Qt event loop, so tests wait for them, while
 * reconnect delays and sleeping handlers move when the test advances the fake scheduler. A
 * received client id is stored first and bound once the write is settled, which is why settle()
 * comes before the checks on bound ids.
 */
#include "core/config/app_config.h"
#include "core/store/state_error.h"
#include "core/util/async.h"
#include "core/ws/ws_client.h"
#include "core/ws/ws_service.h"
#include "fake_messaging_server.h"
#include "log_capture.h"
#include "preference_fixture.h"
#include "task_probe.h"

#include <QJsonDocument>
#include <QTest>
#include <memory>
#include <stdexcept>

using namespace tessaro;
using tessaro::test::FakeMessagingServer;
using tessaro::test::FakeWsHub;
using tessaro::test::LogCapture;
using tessaro::test::PreferenceFixture;
using tessaro::test::TaskProbe;

namespace {

// QJsonObject keeps its keys sorted, so equal objects give equal text whatever order they were
// written in: the bindUid body comes out as token, type, user_id.
QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A window's service on fake time: the preference store, the fake server, the
// client on the address the configuration derives from the server's origin,
// and the service with a bind step that records every client id it is given.
struct Rig {
    // Members are destroyed in reverse order, so the service goes before the client and store it
    // was built on, and those go before the server and the fixture with the fake clock and
    // scheduler.
    PreferenceFixture prefs;
    FakeMessagingServer server;
    std::unique_ptr<CredentialStore> store;
    std::unique_ptr<WsClient> client;
    std::unique_ptr<WsService> service;
    // Repeats are kept, so comparing the whole list checks the order of the ids and also that no
    // id was bound twice.
    QStringList boundIds;
    // What registered handlers saw, as "type:data.id".
    QStringList seen;

    // On false the three pointers may still be null, so a caller has to stop there. On true the
    // service exists but is idle; connecting is left to the test.
    [[nodiscard]] bool start()
    {
        if (!server.start())
            return false;
        // The store comes from openWindow() because the WsService constructor throws StateError
        // over a store that was not initialised.
        store = prefs.openWindow();
        const AppConfig config = AppConfig::resolve(server.origin().toUtf8());
        WsClient::Options options;
        // Without jitter the first retry is due after exactly WsClient::backoffFor(1), so a test
        // can advance the scheduler by that amount and expect a new connection.
        options.jitter = [] { return 0; };
        client = std::make_unique<WsClient>(config.wssUrl(), prefs.scheduler, prefs.clock,
                                            std::move(options));
        service = std::make_unique<WsService>(*client, *store);
        // QCoro tasks start at once and this one never suspends, so the id is recorded within the
        // call that runs the step.
        service->setOnInit([this](QString clientId) -> QCoro::Task<> {
            boundIds << clientId;
            co_return;
        });
        // The sentinel type needs a handler as well: flush() looks for it in seen, and an
        // unregistered type would end up in unknownTypes instead.
        for (const QString& type : {"simple", "group", "sentinel"})
            recordFrames(type);
        return true;
    }

    FakeWsHub& hub() { return server.ws(); }

    void recordFrames(const QString& type)
    {
        service->router().registerHandler(type, [this](WsEvent event) -> QCoro::Task<> {
            // toString() gives empty text for a missing or non-text id, so such a frame is
            // recorded as the bare type and colon, like "group:".
            seen << event.type + u':' + event.data.value("id").toString();
            co_return;
        });
    }

    [[nodiscard]] bool waitFor(WsStatus status)
    {
        // The 5000 ms are real time spent in the event loop. Fake time stands still meanwhile, so
        // a pending reconnect must be released with scheduler.advance() before waiting for
        // connected.
        return QTest::qWaitFor([&] { return service->status() == status; }, 5000);
    }

    // Started, connected, and the first "init" stored and bound.
    [[nodiscard]] bool startAndBind()
    {
        // The order follows the service's own: connected comes before the init is stored, and the
        // id is readable from the store before the bind step runs. Checking boundIds without
        // settle() would find it empty.
        service->start();
        if (!waitFor(WsStatus::connected) ||
            !QTest::qWaitFor([&] { return store->clientId().has_value(); }, 5000))
            return false;
        prefs.settle();
        return boundIds == QStringList({"client-1"});
    }

    // Frames are handled in arrival order: once a sentinel pushed after them
    // is seen, everything before it was handled too.
    [[nodiscard]] bool flush(int connection = 0)
    {
        // Shared by all rigs of the process, so each sentinel has an id of its own and an earlier
        // one can't satisfy a later flush.
        static int round = 0;
        const QString id = QString::number(++round);
        if (!hub().pushFrame(connection, "sentinel", QJsonObject{{"id", id}}))
            return false;
        // Once seen, the sentinel is taken out again, and the comma expression yields true
        // whatever removeAll() returns. Tests can then compare seen with just their own frames. A
        // handler that suspends may still be unfinished at this point.
        return QTest::qWaitFor([&] { return seen.contains("sentinel:" + id); }, 5000) &&
               (seen.removeAll("sentinel:" + id), true);
    }

    [[nodiscard]] bool stillOnTheFirstConnection()
    {
        // The status alone would not do: after a drop and a quick reconnect it is connected again,
        // but the hub would then have counted two connections.
        return hub().connectionCount() == 1 && hub().openConnections() == QList<int>({0}) &&
               service->status() == WsStatus::connected;
    }
};

} // namespace

class TestWsService : public QObject {
    Q_OBJECT

private slots:
    void needsAnInitialisedCredentialStore()
    {
        PreferenceFixture prefs;
        CredentialStore store(prefs.openBackend());
        // The client is never started, so nothing has to listen on this address.
        WsClient client("ws://127.0.0.1:1/wss", prefs.scheduler, prefs.clock);
        try {
            WsService service(client, store);
            QFAIL("a service was built over a store that was never initialised");
        } catch (const StateError& e) {
            QCOMPARE(e.message(), QStringLiteral("CredentialStore 尚未初始化：请在 main() 中先 "
                                                 "await CredentialStore.init()"));
        }
    }

    void initStoresTheClientIdAndRunsTheBindStepEveryTime()
    {
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(!rig.service->clientId());
        rig.service->start();
        QVERIFY(rig.waitFor(WsStatus::connected));
        QTRY_COMPARE(rig.store->clientId(), std::optional<QString>("client-1"));
        // The bind step waits until the id is written.
        QVERIFY(rig.boundIds.isEmpty());
        // Settling finishes the write the bind step was waiting for; from here the list, the
        // service and the preference file agree on the id.
        rig.prefs.settle();
        QCOMPARE(rig.boundIds, QStringList({"client-1"}));
        QCOMPARE(rig.service->clientId(), std::optional<QString>("client-1"));
        QCOMPARE(rig.prefs.fileObject().value("client_id").toString(), QStringLiteral("client-1"));

        // Another "init" on the same connection.
        QCOMPARE(rig.hub().sendInit(0, "client-x"), QStringLiteral("client-x"));
        // A second init on a live connection is not ignored as a repeat: its id replaces client-1
        // and is bound in turn.
        QTRY_COMPARE(rig.store->clientId(), std::optional<QString>("client-x"));
        rig.prefs.settle();
        QCOMPARE(rig.boundIds, QStringList({"client-1", "client-x"}));

        // And after a reconnect.
        QVERIFY(rig.hub().drop(0));
        // Wait for reconnecting before moving the clock. Time advanced before the retry is
        // scheduled would not count towards it, and the wait for connected would run out.
        QVERIFY(rig.waitFor(WsStatus::reconnecting));
        rig.prefs.scheduler.advance(WsClient::backoffFor(1));
        QVERIFY(rig.waitFor(WsStatus::connected));
        QTRY_COMPARE(rig.store->clientId(), std::optional<QString>("client-2"));
        rig.prefs.settle();
        QCOMPARE(rig.boundIds, QStringList({"client-1", "client-x", "client-2"}));
        QCOMPARE(rig.service->clientId(), std::optional<QString>("client-2"));
        QCOMPARE(rig.prefs.fileObject().value("client_id").toString(), QStringLiteral("client-2"));
    }

    void initWithoutAUsableClientIdChangesNothing_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("expected"); // "" = the first id stays
        QTest::newRow("no client_id") << R"({"type":"init"})"
                                      << "";
        QTest::newRow("empty client_id") << R"({"type":"init","client_id":""})"
                                         << "";
        QTest::newRow("null client_id") << R"({"type":"init","client_id":null})"
                                        << "";
        // The id is read from the top level of the frame, so one nested in data counts as missing.
        QTest::newRow("client_id only inside data")
            << R"({"type":"init","data":{"client_id":"c-9"}})"
            << "";
        // The one row that changes the id: the number 42 is stored as "42", and the bind step is
        // expected to have run for client-1 and then for 42.
        QTest::newRow("numeric client_id is read as text") << R"({"type":"init","client_id":42})"
                                                           << "42";
    }
    void initWithoutAUsableClientIdChangesNothing()
    {
        QFETCH(QString, frame);
        QFETCH(QString, expected);
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.startAndBind());
        QVERIFY(rig.hub().push(0, frame));
        // The sentinel is queued behind the init frame, so an id taken by mistake would already be
        // on its way to the store; settle() then completes the write and makes it visible.
        QVERIFY(rig.flush());
        rig.prefs.settle();
        const QString id = expected.isEmpty() ? QStringLiteral("client-1") : expected;
        QCOMPARE(rig.store->clientId(), std::optional<QString>(id));
        QCOMPARE(rig.service->clientId(), std::optional<QString>(id));
        QCOMPARE(rig.boundIds, expected.isEmpty() ? QStringList({"client-1"})
                                                  : QStringList({"client-1", expected}));
    }

    void framesAreRoutedByType()
    {
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.startAndBind());
        QVERIFY(rig.hub().pushFrame(0, "simple", QJsonObject{{"id", "1"}}));
        QVERIFY(rig.hub().pushFrame(0, "group", QJsonObject{{"id", "2"}}));
        QVERIFY(rig.hub().pushFrame(0, "simple", QJsonObject{{"id", "3"}}));
        // Here data is an array, not an object. The frame is still routed by its type, but the
        // handler finds no id, hence the bare "group:" at the end of the expected list.
        QVERIFY(rig.hub().push(0, R"({"type":"group","data":[{"id":"4"}]})"));
        QVERIFY(rig.flush());
        QCOMPARE(rig.seen, QStringList({"simple:1", "group:2", "simple:3", "group:"}));
        QVERIFY(rig.service->router().unknownTypes().isEmpty());
    }

    void anUnknownTypeIsLoggedOnceHoweverOftenItComes()
    {
        // Declared before the rig, so it records from the rig's start on and is destroyed after
        // it.
        LogCapture log;
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.startAndBind());
        for (const QString& type : {"mystery", "mystery", "other", "mystery"})
            QVERIFY(rig.hub().pushFrame(0, type));
        QVERIFY(rig.flush());
        // Four frames give two lines: the later mystery frames find their type already noted, and
        // other is noted on its own.
        QCOMPARE(log.linesContaining("收到未处理的事件"),
                 QStringList({"[WS] 收到未处理的事件：mystery（已记入 unknownTypes）",
                              "[WS] 收到未处理的事件：other（已记入 unknownTypes）"}));
        QCOMPARE(rig.service->router().unknownTypes(), QStringList({"mystery", "other"}));
        QVERIFY(rig.stillOnTheFirstConnection());
    }

    void badFramesAreDroppedWithALineAndTheConnectionStays_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::newRow("not JSON") << "hello";
        QTest::newRow("cut-off JSON") << R"({"type":"simple","data":{)";
        // Well-formed JSON, but the top level is an array, so there is no type to route by.
        QTest::newRow("array") << R"([{"type":"simple","data":{"id":"9"}}])";
        QTest::newRow("no type") << R"({"data":{"id":"9"}})";
        QTest::newRow("empty type") << R"({"type":"","data":{"id":"9"}})";
        // The padding alone is maxFrameChars long, so the frame as a whole is over the limit
        // although its JSON is complete.
        QTest::newRow("huge") << QStringLiteral(R"({"type":"simple","data":{"id":"9","pad":"%1"}})")
                                     .arg(QString(WsEvent::maxFrameChars, u'x'));
    }
    void badFramesAreDroppedWithALineAndTheConnectionStays()
    {
        QFETCH(QString, frame);
        LogCapture log;
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.startAndBind());
        QVERIFY(rig.hub().push(0, frame));
        QVERIFY(rig.flush());

        const QStringList lines = log.linesContaining("[WS] 无法解析的报文：");
        QCOMPARE(lines.size(), 1);
        // A frame of exactly 500 characters is still expected whole; from 501 on the shortened
        // form applies.
        if (frame.size() <= 500) {
            QCOMPARE(lines.first(), "[WS] 无法解析的报文：" + frame);
        } else {
            // The start of a long frame, and its length, not the whole of it.
            QVERIFY(lines.first().startsWith("[WS] 无法解析的报文：" + frame.left(500) + "…"));
            QVERIFY(lines.first().endsWith(QStringLiteral("（共 %1 字符）").arg(frame.size())));
            QVERIFY(lines.first().size() < 600);
        }
        QVERIFY(rig.seen.isEmpty());
        QVERIFY(rig.stillOnTheFirstConnection());

        // Later frames on the same connection are still handled.
        QVERIFY(rig.hub().pushFrame(0, "simple", QJsonObject{{"id", "10"}}));
        QVERIFY(rig.flush());
        QCOMPARE(rig.seen, QStringList({"simple:10"}));
    }

    void aFailingHandlerIsLoggedAndTheConnectionStays()
    {
        LogCapture log;
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.startAndBind());
        // The unreachable co_return makes the lambda a coroutine. Without it the exception would
        // leave the handler call directly instead of being held in the task until that is awaited.
        rig.service->router().registerHandler("boom", [](WsEvent) -> QCoro::Task<> {
            throw std::runtime_error("kaput");
            co_return;
        });
        QVERIFY(rig.hub().pushFrame(0, "boom"));
        QVERIFY(rig.hub().pushFrame(0, "simple", QJsonObject{{"id", "1"}}));
        QVERIFY(rig.flush());
        QCOMPARE(log.linesContaining("[WS] 处理事件"),
                 QStringList({"[WS] 处理事件 boom 失败：kaput"}));
        QCOMPARE(rig.seen, QStringList({"simple:1"}));
        QVERIFY(rig.stillOnTheFirstConnection());
    }

    void aSlowHandlerDoesNotHoldBackLaterFrames()
    {
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.startAndBind());
        // A coroutine lambda keeps its captures in the closure, and this one uses them again after
        // sleeping, so it refers to members of the rig, which outlive the sleep.
        Scheduler& scheduler = rig.prefs.scheduler;
        QStringList& seen = rig.seen;
        rig.service->router().registerHandler("slow",
                                              [&scheduler, &seen](WsEvent) -> QCoro::Task<> {
                                                  seen << "slow started";
                                                  co_await sleep(scheduler, 5'000);
                                                  seen << "slow done";
                                              });
        QVERIFY(rig.hub().pushFrame(0, "slow"));
        QVERIFY(rig.hub().pushFrame(0, "simple", QJsonObject{{"id", "1"}}));
        // Fake time stands still, so the slow handler can't finish during the flush. If each
        // handler had to end before the next frame was taken, the sentinel would never be seen and
        // this would time out.
        QVERIFY(rig.flush());
        QCOMPARE(rig.seen, QStringList({"slow started", "simple:1"}));
        // The sleeper resumes inside advance(), so its last entry can be checked at once without a
        // wait.
        rig.prefs.scheduler.advance(5'000);
        QCOMPARE(rig.seen, QStringList({"slow started", "simple:1", "slow done"}));
    }

    void aServerPingIsAnswered()
    {
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.startAndBind());
        QVERIFY(rig.hub().pushFrame(0, "ping"));
        // The rig has no handler for ping; the pong comes from the service itself.
        QVERIFY(rig.hub().waitForFrames(0, 1));
        QCOMPARE(rig.hub().received(0), QStringList({R"({"type":"pong"})"}));
    }

    void sendGoesOutOnlyWhileConnectedAndNeverLogsTheToken()
    {
        LogCapture log;
        Rig rig;
        QVERIFY(rig.start());
        const QJsonObject bind{{"type", "bindUid"}, {"user_id", "7"}, {"token", "tok-S3CRET"}};
        QVERIFY(!rig.service->isConnected());
        // A send before the connection is refused, not queued: later the hub is expected to hold
        // one bind frame, the one sent while connected.
        QVERIFY(!rig.service->send(bind));
        QVERIFY(rig.startAndBind());
        QVERIFY(rig.service->isConnected());
        QVERIFY(rig.service->send(bind));
        QVERIFY(rig.hub().waitForFrames(0, 1));
        QCOMPARE(rig.hub().received(0), QStringList({compact(bind)}));
        QCOMPARE(log.linesContaining("[WS] 未连接，丢弃发送：").size(), 1);
        for (const QString& line : log.lines())
            QVERIFY2(!line.contains("tok-S3CRET"), qPrintable(line));
    }

    void statusChangesGivesTheCurrentStatusFirst()
    {
        LogCapture log;
        Rig rig;
        QVERIFY(rig.start());
        QObject context;
        QList<WsStatus> early;
        rig.service->statusChanges(&context, [&early](WsStatus s) { early << s; });
        // The first callback comes from within statusChanges(), so no event loop turn is needed
        // before this check.
        QCOMPARE(early, QList<WsStatus>({WsStatus::idle}));

        QVERIFY(rig.startAndBind());
        QCOMPARE(early,
                 QList<WsStatus>({WsStatus::idle, WsStatus::connecting, WsStatus::connected}));
        QList<WsStatus> late;
        rig.service->statusChanges(&context, [&late](WsStatus s) { late << s; });
        // A late listener starts at the current status and is not given the idle and connecting it
        // missed.
        QCOMPARE(late, QList<WsStatus>({WsStatus::connected}));

        TaskProbe<> stopped(rig.service->stop());
        QVERIFY(stopped.succeeded());
        QCOMPARE(early.last(), WsStatus::closed);
        QCOMPARE(late, QList<WsStatus>({WsStatus::connected, WsStatus::closed}));
        // Idle has no line because it is the starting state, not a change, and a second listener
        // does not double the lines.
        QCOMPARE(
            log.linesContaining("[WS] 状态："),
            QStringList({"[WS] 状态：connecting", "[WS] 状态：connected", "[WS] 状态：closed"}));
    }

    void stopStopsReconnecting_data()
    {
        QTest::addColumn<bool>("whileReconnecting");
        QTest::newRow("while connected") << false;
        QTest::newRow("while a reconnect is pending") << true;
    }
    void stopStopsReconnecting()
    {
        QFETCH(bool, whileReconnecting);
        LogCapture log;
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.startAndBind());
        if (whileReconnecting) {
            QVERIFY(rig.hub().drop(0));
            QVERIFY(rig.waitFor(WsStatus::reconnecting));
        }
        // A drop may already have logged a retry, so the count is taken before stopping and must
        // not have grown at the end.
        const qsizetype reconnects = log.linesContaining("次重连").size();

        TaskProbe<> stopped(rig.service->stop());
        QVERIFY(stopped.succeeded());
        QCOMPARE(rig.service->status(), WsStatus::closed);
        QVERIFY(!rig.service->isStarted());
        QVERIFY(!rig.service->clientId());
        QVERIFY(rig.hub().waitForClosed(0));
        // A live connection is closed with a close frame. After a drop there is no socket left to
        // send one on, so nothing is expected.
        QCOMPARE(rig.hub().received(0),
                 whileReconnecting ? QStringList() : QStringList({R"({"type":"close"})"}));

        // Two minutes of fake time give a leftover retry its chance to run; the status, the
        // connection count and the log must all stay as they were.
        rig.prefs.scheduler.advance(120'000);
        QCOMPARE(rig.service->status(), WsStatus::closed);
        QCOMPARE(rig.hub().connectionCount(), 1);
        QCOMPARE(log.linesContaining("次重连").size(), reconnects);
    }

    void anInitStillBeingStoredWhenTheServiceStopsIsForgotten()
    {
        Rig rig;
        QVERIFY(rig.start());
        rig.service->start();
        QVERIFY(rig.waitFor(WsStatus::connected));
        // Stopping is aimed at the gap where the id is in the store but its write is not settled.
        // The later settle() finishes the write, and the bind step must not follow it.
        QTRY_COMPARE(rig.store->clientId(), std::optional<QString>("client-1"));
        TaskProbe<> stopped(rig.service->stop());
        QVERIFY(stopped.succeeded());
        rig.prefs.settle();
        QVERIFY(rig.boundIds.isEmpty());
        QVERIFY(!rig.service->clientId());
    }

    void restartConnectsAndBindsAgain()
    {
        Rig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.startAndBind());
        TaskProbe<> restarted(rig.service->restart());
        QVERIFY(restarted.succeeded());
        // The old id is dropped with the old connection, so there is none until the new
        // connection's init has been stored.
        QVERIFY(!rig.service->clientId());
        QVERIFY(rig.hub().waitForClosed(0));
        QCOMPARE(rig.hub().received(0), QStringList({R"({"type":"close"})"}));
        QVERIFY(rig.waitFor(WsStatus::connected));
        QTRY_COMPARE(rig.store->clientId(), std::optional<QString>("client-2"));
        rig.prefs.settle();
        QCOMPARE(rig.boundIds, QStringList({"client-1", "client-2"}));
        QCOMPARE(rig.service->clientId(), std::optional<QString>("client-2"));

        // Frames of the new connection reach the router once, not twice.
        QVERIFY(rig.hub().pushFrame(1, "simple", QJsonObject{{"id", "1"}}));
        // The new connection has index 1 at the hub. The handlers registered in Rig::start() are
        // still in place after the restart, so nothing is registered again here.
        QVERIFY(rig.flush(1));
        QCOMPARE(rig.seen, QStringList({"simple:1"}));
    }
};

// The tests need an event loop but no GUI, which this main provides. The moc include below is
// needed because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestWsService)
#include "tst_ws_service.moc"
