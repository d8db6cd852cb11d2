/*
 * Runs the session service against a SessionRig, whose test server returns canned HTTP replies and
 * whose hub plays the WebSocket end, and checks what is left in the session state, the stores, the
 * log and the recorded requests. A typical test starts the rig, sets replies by path, puts
 * accounts or a sign-in in place, calls one service operation and then compares the results. Order
 * matters in that set-up: replies must exist before the call that fetches them, and a LogCapture
 * is opened or cleared just before the step whose lines are counted. Retry delays are stepped by
 * hand through the rig's scheduler, so they are checked to the millisecond. Work started by a
 * connection's "init" goes on after the call returns, so tests wait for its effect before
 * comparing.
 */
#include "core/net/api_exception.h"
#include "core/util/json_value.h"
#include "log_capture.h"
#include "session_rig.h"

#include <QJsonDocument>
#include <QTest>

using namespace tessaro;
using tessaro::test::FakeReply;
using tessaro::test::LogCapture;
using tessaro::test::SessionRig;
using tessaro::test::TaskProbe;
using tessaro::test::userJson;

// QTest tables store their cells by meta type; these declarations let addColumn and QFETCH carry
// both types.
Q_DECLARE_METATYPE(tessaro::test::FakeReply)
Q_DECLARE_METATYPE(tessaro::AccountSwitchResult)

namespace {

// The same constants set the canned replies and look up the recorded requests, so a reply and the
// check on it cannot drift apart.
const QString kConfigPath = QStringLiteral("/common/pub/getSystemInfo");
const QString kBindPath = QStringLiteral("/common/Pub/bindUid");
const QString kLoginPath = QStringLiteral("/common/Pub/login");
const QString kLogoutPath = QStringLiteral("/common/Pub/logout");

// The kind of failure the service retries. The text "boom" is there to be absent later: the log
// checks expect ServerException::defaultMessage() in its place.
FakeReply serverFailure()
{
    return FakeReply::envelope(500, QStringLiteral("boom"), QJsonValue::Null, 0, 500);
}

// Text that does not parse, or whose root is not an object, gives an empty object and no error. A
// typo in a row's JSON therefore turns silently into the "empty object" case.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// A frame as the connection hands it to the router.
WsEvent frame(const char* json)
{
    // The parse result is dereferenced without a check, so callers must pass text that tryParse
    // accepts as a frame.
    return *WsEvent::tryParse(QString::fromUtf8(json));
}

QStringList linesWith(const LogCapture& log, const QString& needle)
{
    return log.linesContaining(needle);
}

// The frames of one type among those a connection received.
QList<QJsonObject> framesOfType(const QStringList& texts, const QString& type)
{
    QList<QJsonObject> frames;
    for (const QString& text : texts) {
        // Text that is not a JSON object becomes an empty one here. Its "type" is then undefined,
        // equals no string, and the text is skipped.
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (frame.value("type") == type)
            frames << frame;
    }
    return frames;
}

} // namespace

// Every test builds its own SessionRig, so no stored account, reply or connection carries over
// between tests or between the rows of a table. A slot with the suffix _data fills the table for
// the slot of the same name, which QTest then runs once per row.
class TestSessionService : public QObject {
    Q_OBJECT

private slots:
    // ------------------------------------------------------------ start-up

    void bootstrapStartsTheConnectionAndMarksReady()
    {
        SessionRig rig;
        QVERIFY(rig.start());
        // An empty object is enough here: it counts as a completed fetch and leaves the
        // configuration as it was.
        rig.server.setReply(kConfigPath, FakeReply::ok(QJsonObject{}));
        LogCapture log;
        QVERIFY(!rig.session().state().ready);
        QVERIFY(rig.run(rig.service->bootstrap()));
        QVERIFY(rig.session().state().ready);
        QVERIFY(rig.ws().isStarted());
        QVERIFY(rig.ws().router().hasHandler("offline"));
        QVERIFY(rig.ws().router().hasHandler("updateConfig"));
        // value(0) gives an empty string when nothing was logged, so a missing line shows up as a
        // failed comparison and not as an out-of-range access.
        QCOMPARE(linesWith(log, "[推送]").value(0),
                 QStringLiteral("[推送] 这台设备没有推送通道，跳过设备标识登记"));
        // Nobody is signed in: the "init" binds nothing.
        QVERIFY(rig.hub().waitForConnections(1));
        // The line is written when the "init" arrives, after bootstrap() has returned. The wait
        // also guarantees that first() below has an element to return.
        QVERIFY(rig.waitUntil([&] { return !linesWith(log, "连接就绪但未登录").isEmpty(); }));
        QCOMPARE(linesWith(log, "连接就绪但未登录").first(),
                 QStringLiteral("[会话] 连接就绪但未登录，暂不绑定设备（登录成功后会自动绑定）"));
        QVERIFY(rig.waitUntil([&] { return rig.service->configFetched(); }));
        // Checked last on purpose. Right after bootstrap() the list would be empty simply because
        // no "init" had been handled yet; by now the log line and the finished fetch show that it
        // was.
        QVERIFY(rig.server.requestsTo(kBindPath).isEmpty());
    }

    // ------------------------------------------------------- configuration

    void configurationReplies_data()
    {
        // "fetched" is what configFetched() must say afterwards, "systemName" the name then in
        // force, and "line" the single log line about the configuration, with an empty string
        // meaning that none may appear.
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("fetched");
        QTest::addColumn<QString>("systemName");
        QTest::addColumn<QString>("line");

        // The session starts with the stored configuration named "Old".
        QTest::newRow("configuration")
            << FakeReply::ok(object(R"({"sysInfo":{"name":"New"}})")) << true << "New" << QString();
        // An answer without usable data still counts as fetched, so only the stored configuration
        // is protected; the service does not treat the answer as a failure.
        QTest::newRow("empty object keeps") << FakeReply::ok(QJsonObject{}) << true << "Old"
                                            << "[会话] 全局配置接口返回空数据，保留现有配置";
        QTest::newRow("a list is no configuration")
            << FakeReply::ok(QJsonArray{1, 2}) << true << "Old"
            << "[会话] 全局配置接口返回空数据，保留现有配置";
        QTest::newRow("null data") << FakeReply::ok() << true << "Old"
                                   << "[会话] 全局配置接口返回空数据，保留现有配置";
        // Blocks of the wrong type fall back to their defaults.
        QTest::newRow("wrong types") << FakeReply::ok(object(R"({"sysInfo":"New","chatInfo":[]})"))
                                     << true << "Im" << QString();
        // The server answered and refused, unlike in serverFailure(). The task ends after one
        // request, the log stops at attempt 1, and configFetched() stays false.
        QTest::newRow("business failure is not retried")
            << FakeReply::envelope(1001, QStringLiteral("配置不可用")) << false << "Old"
            << "[会话] 全局配置拉取失败（第 1 次）：配置不可用";
    }

    // Calls refreshGlobalConfig() directly, without a connection. The task succeeds in every row,
    // the refused one included: a failure is reported through the log and configFetched(), while
    // the returned value is the configuration still in force.
    void configurationReplies()
    {
        QFETCH(FakeReply, reply);
        QFETCH(bool, fetched);
        QFETCH(QString, systemName);
        QFETCH(QString, line);

        SessionRig rig;
        QVERIFY(rig.start());
        // "Old" differs both from the "New" the server may send and from the default "Im", so the
        // name alone tells whether the configuration was kept, replaced, or replaced by defaults.
        rig.session().applyConfig(GlobalConfig::fromJson(object(R"({"sysInfo":{"name":"Old"}})")));
        rig.server.setReply(kConfigPath, reply);
        LogCapture log;
        TaskProbe<GlobalConfig> probe(rig.service->refreshGlobalConfig());
        QVERIFY(rig.finish(probe));
        QVERIFY(probe.succeeded());
        QCOMPARE(probe.value().sysInfo.name, systemName);
        QCOMPARE(rig.session().state().config.sysInfo.name, systemName);
        QCOMPARE(rig.service->configFetched(), fetched);
        QCOMPARE(rig.server.requestsTo(kConfigPath).size(), 1);
        // Compares the whole list, so a second line about the configuration fails the row just as
        // a missing one does.
        QCOMPARE(linesWith(log, "全局配置"), line.isEmpty() ? QStringList() : QStringList{line});
        // Only the rows that replaced the configuration go on to the store check. Rows that kept
        // the old one stop here, because it was put into the session directly and not received
        // from the server.
        if (!line.isEmpty() || !fetched)
            return;
        // What the server sent is stored for the next start.
        QCOMPARE(
            GlobalConfig::fromJson(rig.store->globalConfig().value_or(QJsonObject{})).sysInfo.name,
            systemName);
    }

    // Follows one fetch through three attempts with pauses of 800 and 1600 ms, then shows that
    // giving up is not final: a later "init" starts a new fetch.
    void serverFailuresAreRetriedAfter800And1600MsThenTheOldConfigStays()
    {
        SessionRig rig;
        QVERIFY(rig.start());
        // Without this the hub would answer the connection with an "init" of its own, and since
        // nothing has been fetched yet, that would start another fetch and upset the request
        // counts.
        rig.hub().setAutoInit(false);
        rig.session().applyConfig(GlobalConfig::fromJson(object(R"({"sysInfo":{"name":"Old"}})")));
        rig.server.setReply(kConfigPath, serverFailure());
        LogCapture log;
        // The start-up's fetch.
        QVERIFY(rig.run(rig.service->bootstrap()));
        const auto failures = [&] { return linesWith(log, "全局配置拉取失败").size(); };

        // The failure must be logged before the time is moved, since the pause is counted from it.
        // The same holds before each later step.
        QTRY_COMPARE(failures(), 1);
        // 799 ms is one short of the first pause. The qWait(0) lets pending events run, so that a
        // retry fired too early would get its chance to show; one more millisecond then brings
        // attempt 2.
        rig.prefs.scheduler.advance(799);
        QTest::qWait(0);
        QCOMPARE(rig.server.requestsTo(kConfigPath).size(), 1);
        rig.prefs.scheduler.advance(1);
        QTRY_COMPARE(failures(), 2);
        // The second pause starts afresh after attempt 2: 1599 ms change nothing, and the next one
        // completes 1600.
        rig.prefs.scheduler.advance(1599);
        QTest::qWait(0);
        QCOMPARE(rig.server.requestsTo(kConfigPath).size(), 2);
        rig.prefs.scheduler.advance(1);
        QTRY_COMPARE(failures(), 3);
        // If the doubling went on, the next pause would be 3200 ms. A whole minute is far past
        // that, so a count still at 3 means that the retries have ended.
        rig.prefs.scheduler.advance(60'000);
        QTest::qWait(0);
        QCOMPARE(rig.server.requestsTo(kConfigPath).size(), 3);
        const QString message = ServerException::defaultMessage();
        QCOMPARE(linesWith(log, "全局配置拉取失败"),
                 QStringList({"[会话] 全局配置拉取失败（第 1 次）：" + message,
                              "[会话] 全局配置拉取失败（第 2 次）：" + message,
                              "[会话] 全局配置拉取失败（第 3 次）：" + message}));
        QCOMPARE(rig.session().state().config.sysInfo.name, QStringLiteral("Old"));
        QVERIFY(!rig.service->configFetched());

        // Not fetched yet, so the next "init" tries again.
        rig.server.setReply(kConfigPath, FakeReply::ok(object(R"({"sysInfo":{"name":"New"}})")));
        QVERIFY(rig.hub().waitForConnections(1));
        // This "init" is sent by hand, at a moment when the reply has already been changed to a
        // good one.
        rig.hub().sendInit(0);
        QVERIFY(rig.waitUntil([&] { return rig.service->configFetched(); }));
        QCOMPARE(rig.session().state().config.sysInfo.name, QStringLiteral("New"));
    }

    // ------------------------------------------------------ device binding

    void failedBindingsAreLoggedAndRetriedAfter2And4Seconds()
    {
        SessionRig rig;
        QVERIFY(rig.start());
        rig.server.setReply(kConfigPath, FakeReply::ok(QJsonObject{}));
        rig.server.setReply(kBindPath, serverFailure());
        // Stored before bootstrap() because the binding request reads it: the value comes back as
        // "cid" in the body checked below.
        QVERIFY(rig.run(rig.store->setString("cid", "cid-7")));
        // Signs the user in without a login request. The token given here is the one the WebSocket
        // binding must carry.
        QVERIFY(rig.signInDirectly("u1", "Alice", "token-1"));
        LogCapture log;
        QVERIFY(rig.run(rig.service->bootstrap()));
        const auto failures = [&] { return linesWith(log, "bindUid 失败").size(); };
        // The "init" is handled once its client id is written.
        QTRY_VERIFY(rig.store->clientId().has_value());
        rig.prefs.settle();
        QTRY_COMPARE(failures(), 1);
        // The WebSocket binding went out first, with the stored token.
        QCOMPARE(
            framesOfType(rig.hub().received(0), "bindUid"),
            QList<QJsonObject>({{{"type", "bindUid"}, {"user_id", "u1"}, {"token", "token-1"}}}));
        // Only the HTTP binding is retried and counted below. The test stores no client id itself,
        // so "client-1" is the one that came with the connection's "init".
        QCOMPARE(rig.server.requestsTo(kBindPath).first().jsonObject(),
                 QJsonObject({{"client_id", "client-1"}, {"user_id", "u1"}, {"cid", "cid-7"}}));
        // Same stepping as for the configuration, with longer pauses: 1999 + 1 ms to attempt 2,
        // then 3999 + 1 ms to attempt 3.
        rig.prefs.scheduler.advance(1999);
        QTest::qWait(0);
        QCOMPARE(rig.server.requestsTo(kBindPath).size(), 1);
        rig.prefs.scheduler.advance(1);
        QTRY_COMPARE(failures(), 2);
        rig.prefs.scheduler.advance(3999);
        QTest::qWait(0);
        QCOMPARE(rig.server.requestsTo(kBindPath).size(), 2);
        rig.prefs.scheduler.advance(1);
        QTRY_COMPARE(failures(), 3);
        // Another doubling would give 8 seconds, so 20 seconds without a fourth request show that
        // the service has given up, as "3/3" in the log says.
        rig.prefs.scheduler.advance(20'000);
        QTest::qWait(0);
        QCOMPARE(rig.server.requestsTo(kBindPath).size(), 3);
        const QString message = ServerException::defaultMessage();
        QCOMPARE(linesWith(log, "bindUid 失败"),
                 QStringList({"[会话] bindUid 失败（第 1/3 次）：" + message,
                              "[会话] bindUid 失败（第 2/3 次）：" + message,
                              "[会话] bindUid 失败（第 3/3 次）：" + message}));
        // The connection's id is remembered for the account.
        QCOMPARE(rig.saved().byId("u1")->clientIds, QStringList({"client-1"}));
    }

    // ------------------------------------------------------ server frames

    void offlineFrames_data()
    {
        // "signedOut" tells whether this frame ended the session, not whether somebody is signed
        // in afterwards: the row that starts signed out expects false. "line" is the only log line
        // allowed to mention "offline", and when it is empty there may be none.
        QTest::addColumn<bool>("multipleLogin");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("signedOut");
        QTest::addColumn<QString>("line");

        // Signed in as u1 on the connection "client-self"; this device once
        // used "client-old" for the saved account u2.
        QTest::newRow("kicked")
            << false << true
            << R"({"type":"offline","data":{"id":"u1","client_id":"client-x","isMobile":true}})"
            << true << QString();
        // Without a "data" object the fields are read from the frame itself, and the number 1
        // counts as a true mobile flag.
        QTest::newRow("fields at the top level")
            << false << true
            << R"({"type":"offline","id":"u1","client_id":"client-x","isMobile":1})" << true
            << QString();
        // The frame is the one that kicks the user in the first row; only the configuration
        // differs, and it is enough to have the frame ignored.
        QTest::newRow("multiple sign-ins allowed")
            << true << true
            << R"({"type":"offline","data":{"id":"u1","client_id":"client-x","isMobile":true}})"
            << false << "[WS] offline：服务端允许多端登录，忽略";
        QTest::newRow("signed out already")
            << false << false
            << R"({"type":"offline","data":{"id":"u1","client_id":"client-x","isMobile":true}})"
            << false << QString();
        QTest::newRow("another user")
            << false << true
            << R"({"type":"offline","data":{"id":"u2","client_id":"client-x","isMobile":true}})"
            << false << QString();
        // The outer "u1" would match the signed-in user, but the inner "u2" is the id that counts,
        // so the frame is about somebody else.
        QTest::newRow("data wins over the top level")
            << false << true
            << R"({"type":"offline","id":"u1","data":{"id":"u2","client_id":"client-x","isMobile":true}})"
            << false << QString();
        // An empty client id cannot show that another device signed in, so the frame is dropped
        // without a line.
        QTest::newRow("no client id")
            << false << true
            << R"({"type":"offline","data":{"id":"u1","client_id":"","isMobile":true}})" << false
            << QString();
        // "client-self" is the id the test has stored as the current connection's, so the frame
        // reports this device's own sign-in.
        QTest::newRow("this connection")
            << false << true
            << R"({"type":"offline","data":{"id":"u1","client_id":"client-self","isMobile":true}})"
            << false << QString();
        // The frame names u1, while "client-old" is listed under u2. The lookup therefore covers
        // the ids of all saved accounts and not just those of the current one.
        QTest::newRow("a connection of a saved account")
            << false << true
            << R"({"type":"offline","data":{"id":"u1","client_id":"client-old","isMobile":true}})"
            << false << "[WS] offline：client_id 是本机自己用过的，忽略（不是别的设备）";
        QTest::newRow("not mobile")
            << false << true
            << R"({"type":"offline","data":{"id":"u1","client_id":"client-x","isMobile":false}})"
            << false << "[WS] offline：id 匹配但 isMobile 为假，按老端行为不踢下线";
        // A missing flag is treated like false and gives the same line.
        QTest::newRow("mobile flag missing")
            << false << true << R"({"type":"offline","data":{"id":"u1","client_id":"client-x"}})"
            << false << "[WS] offline：id 匹配但 isMobile 为假，按老端行为不踢下线";
    }

    // Hands the frame straight to the router and waits for the handler to finish, so the checks
    // can follow at once without polling.
    void offlineFrames()
    {
        QFETCH(bool, multipleLogin);
        QFETCH(bool, signedIn);
        QFETCH(QString, json);
        QFETCH(bool, signedOut);
        QFETCH(QString, line);

        SessionRig rig;
        QVERIFY(rig.start());
        // An "init" would write the connection's own client id over "client-self", and the row
        // about this connection would then no longer match.
        rig.hub().setAutoInit(false);
        // The start-up fetch must answer with an empty object, which keeps the multipleLogin
        // setting applied below; a configuration with content would replace it.
        rig.server.setReply(kConfigPath, FakeReply::ok(QJsonObject{}));
        if (multipleLogin)
            rig.session().applyConfig(
                GlobalConfig::fromJson(object(R"({"sysInfo":{"multipleLogin":1}})")));
        QVERIFY(rig.saveAccount("u2", "Bob", "token-2", {"client-old"}));
        if (signedIn)
            QVERIFY(rig.signInDirectly("u1", "Alice", "token-1"));
        // Filled in every row, so that "still full" can be told from "wiped" when a frame is
        // ignored.
        QVERIFY(rig.fillSmallStores());
        QVERIFY(rig.run(rig.store->saveClientId(QStringLiteral("client-self"))));
        QVERIFY(rig.run(rig.service->bootstrap()));
        QVERIFY(rig.hub().waitForConnections(1));

        LogCapture log;
        QVERIFY(rig.run(rig.ws().router().dispatch(frame(json.toUtf8().constData()))));
        QCOMPARE(linesWith(log, "offline"), line.isEmpty() ? QStringList() : QStringList{line});
        // For the row that starts signed out this works out as false && true, which is false:
        // nobody is signed in, yet its connection and stores must remain untouched.
        QCOMPARE(rig.session().state().signedIn(), signedIn && !signedOut);
        QCOMPARE(rig.ws().isStarted(), !signedOut);
        QCOMPARE(rig.smallStoresEmpty(), signedOut);
        QCOMPARE(rig.toasts.contains(QStringLiteral("您的账号在其他设备登录，已被迫下线！")),
                 signedOut);
        if (signedOut) {
            // The active session loses its token and client id, while the saved account keeps its
            // token. A sign-out asked for by the user blanks that one too.
            QVERIFY(!rig.store->authToken());
            QVERIFY(!rig.store->clientId());
            // A forced sign-out leaves the account switchable.
            QCOMPARE(rig.saved().byId("u1")->authToken, QStringLiteral("token-1"));
        }
    }

    void updateConfigFrames_data()
    {
        // The name is "Old" before each frame. A row that expects "Old" is thus one whose frame
        // must be ignored.
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("systemName");

        QTest::newRow("in data") << R"({"type":"updateConfig","data":{"sysInfo":{"name":"New"}}})"
                                 << "New";
        QTest::newRow("at the top level") << R"({"type":"updateConfig","sysInfo":{"name":"New"}})"
                                          << "New";
        // An empty "data" must not reset the configuration to its defaults; the name would turn
        // into "Im" if it did.
        QTest::newRow("empty data") << R"({"type":"updateConfig","data":{}})"
                                    << "Old";
        // The frame still has its "type" field, but that alone does not make it a configuration.
        QTest::newRow("nothing") << R"({"type":"updateConfig"})"
                                 << "Old";
    }

    void updateConfigFrames()
    {
        QFETCH(QString, json);
        QFETCH(QString, systemName);

        SessionRig rig;
        QVERIFY(rig.start());
        rig.hub().setAutoInit(false);
        rig.server.setReply(kConfigPath, FakeReply::ok(QJsonObject{}));
        rig.session().applyConfig(GlobalConfig::fromJson(object(R"({"sysInfo":{"name":"Old"}})")));
        QVERIFY(rig.run(rig.service->bootstrap()));
        // The start-up fetch has to be over before the log is captured and the frame dispatched,
        // so that neither its result nor its lines mix with those of the frame.
        QVERIFY(rig.waitUntil([&] { return rig.service->configFetched(); }));

        LogCapture log;
        QVERIFY(rig.run(rig.ws().router().dispatch(frame(json.toUtf8().constData()))));
        QCOMPARE(rig.session().state().config.sysInfo.name, systemName);
        const bool changed = systemName != QStringLiteral("Old");
        // The update line belongs to an accepted configuration only; an ignored frame must not
        // claim a change.
        QCOMPARE(log.lines().contains(QStringLiteral("[WS] 全局配置已更新")), changed);
    }

    // ------------------------------------------------------------- sign-in

    void signInWithoutTokenOrUserStoresNothing_data()
    {
        QTest::addColumn<QString>("json");

        // Every row lacks a usable token, a usable user, or both: absent, empty, of the wrong
        // type, or without an id.
        QTest::newRow("empty") << "{}";
        QTest::newRow("no user") << R"({"authToken":"t"})";
        QTest::newRow("no token") << R"({"userInfo":{"user_id":"u1"}})";
        QTest::newRow("empty token") << R"({"authToken":"","userInfo":{"user_id":"u1"}})";
        QTest::newRow("user not an object") << R"({"authToken":"t","userInfo":"u1"})";
        QTest::newRow("user without id") << R"({"authToken":"t","userInfo":{"realname":"A"}})";
    }

    // Sends the same incomplete data through both ways of signing in, the login request and the QR
    // push. Each must fail with its own message, and the checks at the end cover what the two
    // attempts together left behind, which must be nothing.
    void signInWithoutTokenOrUserStoresNothing()
    {
        QFETCH(QString, json);
        const QJsonObject data = QJsonDocument::fromJson(json.toUtf8()).object();

        SessionRig rig;
        QVERIFY(rig.start());
        rig.server.setReply(kLoginPath, FakeReply::ok(data));

        TaskProbe<UserInfo> login(rig.service->login("alice", "", "secret", true));
        QVERIFY(rig.finish(login));
        QVERIFY(login.failedWith<UnknownApiException>());
        QCOMPARE(login.errorText(),
                 UnknownApiException(
                     QStringLiteral("登录响应缺少 authToken / userInfo，请检查服务端协议"))
                     .what());

        TaskProbe<UserInfo> qr(rig.service->applyQrLogin(data));
        QVERIFY(rig.finish(qr));
        QVERIFY(qr.failedWith<UnknownApiException>());
        QCOMPARE(qr.errorText(),
                 UnknownApiException(
                     QStringLiteral("扫码登录推送里缺少 authToken / userInfo，请检查服务端协议"))
                     .what());

        QVERIFY(!rig.session().state().signedIn());
        QVERIFY(!rig.store->authToken());
        QVERIFY(!rig.store->userInfo());
        QVERIFY(rig.store->lastUserId().isEmpty());
        QVERIFY(rig.saved().isEmpty());
        // A completed sign-in starts the connection, so a stopped one shows that the refusal came
        // before that step.
        QVERIFY(!rig.ws().isStarted());
        QVERIFY(rig.effects.calls.isEmpty());
    }

    void signInPostsTheFormAndPublishesTheSession()
    {
        SessionRig rig;
        QVERIFY(rig.start());
        rig.server.setReply(kConfigPath, FakeReply::ok(QJsonObject{}));
        rig.server.setReply(kBindPath, FakeReply::ok());
        rig.server.setReply(kLoginPath,
                            FakeReply::ok(QJsonObject{{"authToken", "token-1"},
                                                      {"userInfo", userJson("u1", "Alice")}}));
        // Started, then stopped as a sign-out leaves it.
        QVERIFY(rig.run(rig.service->bootstrap()));
        QVERIFY(rig.hub().waitForConnections(1));
        QVERIFY(rig.run(rig.ws().stop()));
        // Stored only after the connection was stopped, so that this value, and not the id of the
        // first connection, is the one the login posts.
        QVERIFY(rig.run(rig.store->saveClientId(QStringLiteral("client-before"))));

        // The second argument is sent as "code" and the third as "password", as the body below
        // shows. The empty code is still included in the form.
        TaskProbe<UserInfo> login(rig.service->login("alice", "", "secret", true));
        QVERIFY(rig.finish(login));
        QVERIFY(login.succeeded());
        QCOMPARE(login.value().id, QStringLiteral("u1"));
        QCOMPARE(rig.server.requestsTo(kLoginPath).first().jsonObject(),
                 QJsonObject({{"account", "alice"},
                              {"password", "secret"},
                              {"code", ""},
                              {"client_id", "client-before"},
                              {"rememberMe", true}}));
        QVERIFY(rig.session().state().signedIn());
        QCOMPARE(rig.store->authToken(), std::optional<QString>("token-1"));
        QCOMPARE(rig.store->lastUserId(), QStringLiteral("u1"));
        QCOMPARE(rig.saved().byId("u1")->authToken, QStringLiteral("token-1"));
        // A sign-in starts the stopped connection, and its "init" binds the
        // new user.
        QVERIFY(rig.ws().isStarted());
        // Two in total: the one from bootstrap(), since stopped, and the one the sign-in opened.
        QVERIFY(rig.hub().waitForConnections(2));
        // One binding, not two: nobody was signed in during the first connection, so that one
        // posted none.
        QVERIFY(rig.waitUntil([&] { return rig.server.requestsTo(kBindPath).size() == 1; }));
        QCOMPARE(rig.server.requestsTo(kBindPath).first().jsonObject().value("user_id"),
                 QJsonValue("u1"));
    }

    void anotherUsersSignInWipesLocalDataBeforePublishing_data()
    {
        // An empty "lastUser" means that nothing is stored, as on a new device. The wipe needs a
        // stored id that differs from the one signing in: "u9" against "u1" wipes, "u1" against
        // "u1" does not.
        QTest::addColumn<QString>("lastUser");
        QTest::addColumn<bool>("wiped");

        QTest::newRow("first sign-in on the device") << QString() << false;
        QTest::newRow("the same user again") << "u1" << false;
        QTest::newRow("another user") << "u9" << true;
    }

    void anotherUsersSignInWipesLocalDataBeforePublishing()
    {
        QFETCH(QString, lastUser);
        QFETCH(bool, wiped);

        SessionRig rig;
        QVERIFY(rig.start());
        rig.hub().setAutoInit(false);
        rig.server.setReply(kLoginPath,
                            FakeReply::ok(QJsonObject{{"authToken", "token-1"},
                                                      {"userInfo", userJson("u1", "Alice")}}));
        if (!lastUser.isEmpty())
            QVERIFY(rig.run(rig.store->saveLastUserId(lastUser)));
        // Both kinds of local data are filled first, so each row can tell a wipe from data that
        // was never there.
        QVERIFY(rig.fillSmallStores());
        QVERIFY(rig.fillDatabase());

        LogCapture log;
        QVERIFY(rig.run(rig.service->login("alice", "", "secret", false)));
        QCOMPARE(rig.store->lastUserId(), QStringLiteral("u1"));
        QCOMPARE(rig.smallStoresEmpty(), wiped);
        QCOMPARE(rig.databaseCounts(), wiped ? "0/0" : "1/1");
        if (wiped) {
            // The recorder notes who the session's user was at the time of the call. "nobody"
            // proves that the wipe ran before u1 was published; had it come later, the entry would
            // name u1.
            QCOMPARE(rig.effects.calls, QStringList({"backgrounds.clearAll while nobody"}));
            QCOMPARE(linesWith(log, "换账号登录"),
                     QStringList({"[会话] 换账号登录（u9 → u1），清掉本机的会话与消息"}));
        } else {
            QVERIFY(rig.effects.calls.isEmpty());
            QVERIFY(linesWith(log, "换账号登录").isEmpty());
        }
    }

    void signInAsAnotherAccountKeepsThePreviousOneSwitchable()
    {
        SessionRig rig;
        QVERIFY(rig.start());
        rig.hub().setAutoInit(false);
        // Leaves u1 as the device's last user too, which is why the sign-in of u2 below counts as
        // a change of account and wipes.
        QVERIFY(rig.signInDirectly("u1", "Alice", "token-1"));
        rig.server.setReply(kLoginPath,
                            FakeReply::ok(QJsonObject{{"authToken", "token-2"},
                                                      {"userInfo", userJson("u2", "Bob")}}));
        QVERIFY(rig.run(rig.service->login("bob", "1234", "", false)));
        QCOMPARE(rig.session().state().user->id, QStringLiteral("u2"));
        // The wipe covers local data but not the list of saved accounts, so u1 can be switched
        // back to without a new sign-in.
        QCOMPARE(rig.saved().byId("u1")->authToken, QStringLiteral("token-1"));
        QCOMPARE(rig.saved().byId("u2")->authToken, QStringLiteral("token-2"));
        QCOMPARE(rig.effects.calls, QStringList({"backgrounds.clearAll while u1"}));
    }

    // ------------------------------------------------------------ sign-out

    void signOutClearsTheSessionEvenWhenTheServerFails_data()
    {
        // "lines" is the complete list of log lines about a failed logout request; it is empty
        // when the server agrees.
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("server agrees") << FakeReply::ok() << QStringList();
        QTest::newRow("server fails") << serverFailure()
                                      << QStringList{"[会话] 登出接口失败（本地仍会清会话）：" +
                                                     ServerException::defaultMessage()};
    }

    // Checks the order inside logout() as well as its result: the request needs the token and the
    // client id, both of which are gone from the store afterwards. The same local checks run for
    // both replies, since the server's answer must not decide whether the user gets out.
    void signOutClearsTheSessionEvenWhenTheServerFails()
    {
        QFETCH(FakeReply, reply);
        QFETCH(QStringList, lines);

        SessionRig rig;
        QVERIFY(rig.start());
        rig.hub().setAutoInit(false);
        rig.server.setReply(kLogoutPath, reply);
        rig.server.setReply(kConfigPath, FakeReply::ok(QJsonObject{}));
        QVERIFY(rig.signInDirectly("u1", "Alice", "token-1"));
        QVERIFY(rig.run(rig.store->saveClientId(QStringLiteral("client-self"))));
        QVERIFY(rig.fillSmallStores());
        QVERIFY(rig.fillDatabase());
        QVERIFY(rig.run(rig.service->bootstrap()));

        LogCapture log;
        QVERIFY(rig.run(rig.service->logout()));
        const auto posts = rig.server.requestsTo(kLogoutPath);
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().jsonObject(), QJsonObject({{"client_id", "client-self"}}));
        // The token is still sent with the request, so the request has to go out before the
        // session is cleared.
        QCOMPARE(posts.first().header("Authorization"), QByteArray("token-1"));
        QCOMPARE(linesWith(log, "登出接口失败"), lines);
        QVERIFY(!rig.ws().isStarted());
        QVERIFY(rig.smallStoresEmpty());
        QVERIFY(!rig.session().state().signedIn());
        QVERIFY(!rig.store->authToken());
        QVERIFY(!rig.store->userInfo());
        QVERIFY(!rig.store->clientId());
        // Listed, but it needs a new sign-in; the local chats stay for it.
        QCOMPARE(rig.saved().byId("u1")->authToken, QString());
        // Keeping the last user's id is what lets u1 return to these chats: the next sign-in
        // compares against it, and the same id means no wipe.
        QCOMPARE(rig.store->lastUserId(), QStringLiteral("u1"));
        QCOMPARE(rig.databaseCounts(), QStringLiteral("1/1"));
        QVERIFY(rig.effects.calls.isEmpty());
    }

    // bootstrap() is never called here, so no connection has supplied a client id. The request has
    // nothing to name and is skipped, while the local sign-out still happens.
    void signOutWithoutAConnectionIdPostsNothing()
    {
        SessionRig rig;
        QVERIFY(rig.start());
        QVERIFY(rig.signInDirectly("u1", "Alice", "token-1"));
        QVERIFY(rig.run(rig.service->logout()));
        QVERIFY(rig.server.requestsTo(kLogoutPath).isEmpty());
        QVERIFY(!rig.session().state().signedIn());
    }

    // ------------------------------------------------------ account switch

    void switchAccountAnswers_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<AccountSwitchResult>("result");

        // Signed in as u1; u2 is saved with a token, u3 without one.
        QTest::newRow("unknown") << "u9" << AccountSwitchResult::unknown;
        QTest::newRow("already active") << "u1" << AccountSwitchResult::alreadyActive;
        QTest::newRow("needs a sign-in") << "u3" << AccountSwitchResult::needsLogin;
        QTest::newRow("switched") << "u2" << AccountSwitchResult::switched;
    }

    // Builds a running session with filled stores, an open connection and a playing voice message,
    // then switches. A refused switch must leave all of that as it was; a successful one must
    // replace all of it.
    void switchAccountAnswers()
    {
        QFETCH(QString, target);
        QFETCH(AccountSwitchResult, result);

        SessionRig rig;
        QVERIFY(rig.start());
        rig.server.setReply(kConfigPath, FakeReply::ok(QJsonObject{}));
        rig.server.setReply(kBindPath, FakeReply::ok());
        QVERIFY(rig.saveAccount("u2", "Bob", "token-2"));
        QVERIFY(rig.saveAccount("u3", "Carol", ""));
        QVERIFY(rig.signInDirectly("u1", "Alice", "token-1"));
        QVERIFY(rig.fillSmallStores());
        QVERIFY(rig.fillDatabase());
        LogCapture log;
        QVERIFY(rig.run(rig.service->bootstrap()));
        QVERIFY(rig.hub().waitForConnections(1));
        // The start-up's own binding has to arrive first. Otherwise it could be taken for the one
        // the switch causes, and the count of 2 at the end would prove nothing.
        QVERIFY(rig.waitUntil([&] { return rig.server.requestsTo(kBindPath).size() == 1; }));
        // The start-up's configuration answer is in (it logs its empty data),
        // so its line cannot land among the switch's own.
        QVERIFY(rig.waitUntil([&] { return !linesWith(log, "全局配置接口返回空数据").isEmpty(); }));
        // A voice message of the current account is playing.
        const QString voiceUrl = QStringLiteral("https://cdn.example/voice/1.mp3");
        TaskProbe<> playing(rig.voice().toggle(voiceUrl));
        QVERIFY(rig.waitUntil(
            [&] { return rig.audio.created() == 1 && rig.audio.player(0)->isPlaying(); }));

        // Start-up has written lines of its own with the same tag; without clearing them the check
        // that a refused switch logs nothing would fail.
        log.clear();
        TaskProbe<AccountSwitchResult> probe(rig.service->switchAccount(target));
        QVERIFY(rig.finish(probe));
        QVERIFY(probe.succeeded());
        QCOMPARE(probe.value(), result);

        const bool switched = result == AccountSwitchResult::switched;
        QCOMPARE(rig.session().state().user->id, switched ? target : QStringLiteral("u1"));
        QCOMPARE(rig.store->authToken(), std::optional<QString>(switched ? "token-2" : "token-1"));
        QCOMPARE(rig.store->lastUserId(), switched ? target : QStringLiteral("u1"));
        QCOMPARE(rig.smallStoresEmpty(), switched);
        QCOMPARE(rig.databaseCounts(), switched ? "0/0" : "1/1");
        QCOMPARE(rig.voice().state(), switched ? std::nullopt : std::optional(voiceUrl));
        if (!switched) {
            QVERIFY(rig.effects.calls.isEmpty());
            // Still the connection from start-up: a refused switch does not reconnect.
            QCOMPARE(rig.hub().connectionCount(), 1);
            QVERIFY2(linesWith(log, "[会话]").isEmpty(),
                     qPrintable(linesWith(log, "[会话]").join(u'\n')));
            return;
        }
        QVERIFY(!rig.audio.player(0)->isPlaying());
        // Wiped while the previous user was still the session, then the
        // notifications withdrawn.
        QCOMPARE(rig.effects.calls,
                 QStringList({"backgrounds.clearAll while u1", "notifications.cancelAll"}));
        // Switching away keeps the old token, unlike logout(), so the user can switch back.
        QCOMPARE(rig.saved().byId("u1")->authToken, QStringLiteral("token-1"));
        QCOMPARE(rig.saved().accounts().first().user.id, QStringLiteral("u2"));
        QVERIFY(log.lines().contains("[会话] 换账号登录（u1 → u2），清掉本机的会话与消息"));
        QVERIFY(log.lines().contains("[会话] 已切换到 Bob（u2）"));
        // A new connection whose "init" binds the new user.
        QVERIFY(rig.hub().waitForConnections(2));
        // One binding from start-up for u1 and one from the new connection, so the last entry is
        // the one to inspect.
        QVERIFY(rig.waitUntil([&] { return rig.server.requestsTo(kBindPath).size() == 2; }));
        QCOMPARE(rig.server.requestsTo(kBindPath).last().jsonObject().value("user_id"),
                 QJsonValue("u2"));
    }

    // Withdrawing notifications is a side task of the switch: when it throws, the service writes
    // one line with the error's text and carries on to the result "switched".
    void switchGoesOnWhenNotificationsCannotBeWithdrawn()
    {
        SessionRig rig;
        QVERIFY(rig.start());
        rig.hub().setAutoInit(false);
        rig.effects.presenterFails = true;
        QVERIFY(rig.saveAccount("u2", "Bob", "token-2"));
        QVERIFY(rig.signInDirectly("u1", "Alice", "token-1"));
        LogCapture log;
        TaskProbe<AccountSwitchResult> probe(rig.service->switchAccount("u2"));
        QVERIFY(rig.finish(probe));
        QCOMPARE(probe.value(), AccountSwitchResult::switched);
        QCOMPARE(linesWith(log, "清通知栏失败"),
                 QStringList({"[会话] 清通知栏失败：no notification service"}));
        QCOMPARE(rig.session().state().user->id, QStringLiteral("u2"));
    }
};

// Runs on a QCoreApplication, so the tests need no display. The moc include after it is required
// because the class with Q_OBJECT is declared in this source file.
QTEST_GUILESS_MAIN(TestSessionService)
#include "tst_session_service.moc"
