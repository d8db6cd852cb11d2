#include "core/util/clock.h"
#include "fake_messaging_server.h"
#include "fake_scheduler.h"
#include "features/login/qr_login_session.h"
#include "log_capture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace tessaro;
using namespace tessaro::test;
using namespace Qt::StringLiterals;

namespace {

const QString kQrRequest = u"{\"isQrLogin\":true,\"type\":\"pong\"}"_s;

// One QR session over the fake server's socket, on fake time.
struct QrRig {
    FakeMessagingServer server;
    FakeClock clock;
    FakeScheduler scheduler{clock};
    QList<QJsonObject> applied;
    // Throws this text instead of signing in, when set.
    QString refuse;
    std::unique_ptr<QrLoginSession> session;

    QrRig()
    {
        if (!server.start())
            qFatal("no port");
        session = std::make_unique<QrLoginSession>(
            server.wsUrl().toString(), scheduler, clock, [this](QJsonObject data) -> QCoro::Task<> {
                applied.append(data);
                if (!refuse.isEmpty())
                    throw std::runtime_error(refuse.toStdString());
                co_return;
            });
    }
    [[nodiscard]] FakeWsHub& ws() { return server.ws(); }
    [[nodiscard]] const QrLoginState& state() const { return session->state(); }
    bool waitFor(const std::function<bool()>& done)
    {
        return QTest::qWaitFor(done, 5000);
    }
    // Frames the connection received from the client, heartbeats left out.
    [[nodiscard]] QStringList requests(int id)
    {
        QStringList out;
        for (const QString& frame : server.ws().received(id))
            if (frame != u"{\"type\":\"ping\"}")
                out.append(frame);
        return out;
    }
    bool code(int id, const QString& url)
    {
        server.ws().pushFrame(id, u"codeLoginQr"_s, QJsonValue::Undefined,
                              QJsonObject{{u"qrurl"_s, url}});
        return waitFor([&] { return state().qrUrl == url; });
    }
    [[nodiscard]] static QJsonObject loginData()
    {
        return QJsonObject{{u"authToken"_s, u"tok-secret-1"_s},
                           {u"userInfo"_s, QJsonObject{{u"id"_s, u"7"_s}}}};
    }
};

} // namespace

class QrLoginSessionTest : public QObject {
    Q_OBJECT

private slots:
    // The server's "init" and "ping" and every refresh tick ask for a code,
    // always as the QR request, never as a plain pong.
    void asksForACodeOnInitPingAndEveryTick()
    {
        QrRig rig;
        QCOMPARE(rig.state().phase, QrLoginPhase::connecting);
        rig.session->start();
        rig.session->start();
        QVERIFY(rig.ws().waitForFrames(0, 1));
        QCOMPARE(rig.ws().connectionCount(), 1);
        QCOMPARE(rig.requests(0), QStringList{kQrRequest});

        rig.ws().pushFrame(0, u"ping"_s);
        QVERIFY(rig.waitFor([&] { return rig.requests(0).size() == 2; }));
        rig.scheduler.advance(QrLoginSession::kRefreshMs);
        QVERIFY(rig.waitFor([&] { return rig.requests(0).size() == 3; }));
        // Any frame keeps the connection from counting as silent, even one
        // that cannot be read; its log line shows that it arrived before the
        // clock moves on.
        LogCapture log;
        rig.ws().push(0, u"news that is not json"_s);
        QVERIFY(rig.waitFor([&] { return !log.linesContaining(u"news that is not json"_s).isEmpty(); }));
        rig.scheduler.advance(QrLoginSession::kRefreshMs);
        QVERIFY(rig.waitFor([&] { return rig.requests(0).size() == 4; }));
        QCOMPARE(rig.requests(0), QStringList(4, kQrRequest));
    }

    // Only a non-empty top-level "qrurl" is a code; everything else that
    // arrives leaves the state alone.
    void takesTheCodeFromTheTopLevelOnly()
    {
        QrRig rig;
        LogCapture log;
        rig.session->start();
        QVERIFY(rig.ws().waitForFrames(0, 1));
        rig.ws().pushFrame(0, u"codeLoginQr"_s, QJsonObject{{u"qrurl"_s, u"inside"_s}});
        rig.ws().pushFrame(0, u"codeLoginQr"_s, QJsonValue::Undefined,
                           QJsonObject{{u"qrurl"_s, u""_s}});
        rig.ws().push(0, u"not json"_s);
        rig.ws().push(0, u"{\"data\":{}}"_s);
        rig.ws().pushFrame(0, u"tokenLogin"_s, QJsonObject{});
        rig.ws().pushFrame(0, u"somethingElse"_s);
        QVERIFY(rig.code(0, u"http://127.0.0.1/qrlogin/abc"_s));
        QCOMPARE(rig.state().phase, QrLoginPhase::waiting);
        QVERIFY(rig.applied.isEmpty());
        // A number is taken as its text.
        rig.ws().pushFrame(0, u"codeLoginQr"_s, QJsonValue::Undefined,
                           QJsonObject{{u"qrurl"_s, 12}});
        QVERIFY(rig.waitFor([&] { return rig.state().qrUrl == u"12"; }));
        QCOMPARE(log.linesContaining(u"[扫码登录] 二维码已就绪："_s).size(), 2);
    }

    // Two pushes apply the login once; afterwards the connection ends
    // without a close frame and the panel stays confirmed.
    void appliesTheLoginOnceAndCloses()
    {
        QrRig rig;
        LogCapture log;
        rig.session->start();
        QVERIFY(rig.ws().waitForFrames(0, 1));
        QVERIFY(rig.code(0, u"http://127.0.0.1/qrlogin/abc"_s));
        rig.ws().pushFrame(0, u"tokenLogin"_s, QrRig::loginData());
        rig.ws().pushFrame(0, u"tokenLogin"_s, QrRig::loginData());
        QVERIFY(rig.ws().waitForClosed(0));
        QCOMPARE(rig.applied.size(), 1);
        QCOMPARE(rig.state().phase, QrLoginPhase::confirmed);
        QVERIFY(!rig.ws().received(0).join(u' ').contains(u"close"));
        QVERIFY(rig.session->done());

        // Nothing more: no restart, no tick, no second connection.
        rig.session->restart();
        rig.session->start();
        rig.scheduler.advance(QrLoginSession::kRefreshMs * 2);
        QTest::qWait(50);
        QCOMPARE(rig.ws().connectionCount(), 1);
        QCOMPARE(rig.state().phase, QrLoginPhase::confirmed);
        QVERIFY(log.linesContaining(u"tok-secret-1"_s).isEmpty());
    }

    // A login that cannot be applied shows its failure; the connection stays
    // and the next ping brings a new code.
    void aFailedLoginLeavesTheSessionUsable()
    {
        QrRig rig;
        LogCapture log;
        rig.refuse = u"扫码登录推送里缺少 authToken / userInfo，请检查服务端协议"_s;
        rig.session->start();
        QVERIFY(rig.ws().waitForFrames(0, 1));
        QVERIFY(rig.code(0, u"http://127.0.0.1/qrlogin/abc"_s));
        rig.ws().pushFrame(0, u"tokenLogin"_s, QJsonObject{{u"authToken"_s, u"x"_s}});
        QVERIFY(rig.waitFor([&] { return rig.state().phase == QrLoginPhase::failed; }));
        QCOMPARE(rig.state().message, rig.refuse);
        QVERIFY(!rig.session->done());
        QCOMPARE(log.linesContaining(u"[扫码登录] 登录态落盘失败："_s).size(), 1);

        rig.ws().pushFrame(0, u"ping"_s);
        QVERIFY(rig.waitFor([&] { return rig.requests(0).size() == 2; }));
        QVERIFY(rig.code(0, u"http://127.0.0.1/qrlogin/def"_s));
        QCOMPARE(rig.state().phase, QrLoginPhase::waiting);
    }

    // A dropped connection before any code keeps the spinner; after a code
    // it shows the reconnect text until the new connection's code arrives.
    void reconnectPhasesFollowTheCode()
    {
        QrRig rig;
        rig.ws().setAutoInit(false);
        rig.session->start();
        QVERIFY(rig.ws().waitForConnections(1));
        LogCapture log;
        rig.ws().drop(0);
        // The client has seen the drop once it plans its reconnection.
        QVERIFY(rig.waitFor([&] { return !log.linesContaining(u"次重连"_s).isEmpty(); }));
        QCOMPARE(rig.state().phase, QrLoginPhase::connecting);

        rig.ws().setAutoInit(true);
        rig.scheduler.advance(WsClient::backoffCeilingMs + 1000);
        QVERIFY(rig.ws().waitForFrames(1, 1));
        QVERIFY(rig.code(1, u"http://127.0.0.1/qrlogin/one"_s));
        rig.ws().drop(1);
        QVERIFY(rig.waitFor([&] { return rig.state().phase == QrLoginPhase::failed; }));
        QCOMPARE(rig.state().message, u"与服务端的连接已断开，正在重连…"_s);
        QCOMPARE(rig.state().qrUrl, u"http://127.0.0.1/qrlogin/one"_s);

        rig.scheduler.advance(WsClient::backoffCeilingMs + 1000);
        QVERIFY(rig.ws().waitForFrames(2, 1));
        QVERIFY(rig.code(2, u"http://127.0.0.1/qrlogin/two"_s));
        QCOMPARE(rig.state().phase, QrLoginPhase::waiting);
    }

    // A restart is a fresh connection and the spinner until its code.
    void restartStartsOver()
    {
        QrRig rig;
        rig.session->start();
        QVERIFY(rig.ws().waitForFrames(0, 1));
        QVERIFY(rig.code(0, u"http://127.0.0.1/qrlogin/abc"_s));
        rig.session->restart();
        QCOMPARE(rig.state(), QrLoginState{});
        QVERIFY(rig.ws().waitForClosed(0));
        QVERIFY(rig.ws().waitForFrames(1, 1));
        QVERIFY(rig.code(1, u"http://127.0.0.1/qrlogin/new"_s));
    }
};

QTEST_MAIN(QrLoginSessionTest)
#include "tst_qr_login_session.moc"
