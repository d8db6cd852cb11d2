/*
 * Runs a main window's sign-in, sign-out and account switch against a fake server that keeps its
 * own tokens and device bindings, and compares what both sides hold afterwards. EndToEnd joins the
 * client rig, the server state and the notice handler. Its start() must succeed before a test
 * signs in, and it leaves the first connection open as number 0. The tests then drive the session
 * service, wait for HTTPS requests and socket frames to arrive, and check the client's stores
 * against the server's records.
 */
#include "core/net/api_client.h"
#include "core/ui/notice_handler.h"
#include "fake_session_state.h"
#include "log_capture.h"
#include "session_rig.h"

#include <QTest>

using namespace tessaro;
using tessaro::test::FakeReply;
using tessaro::test::FakeSessionState;
using tessaro::test::SessionRig;
using tessaro::test::TaskProbe;

namespace {

// The main window's session against the fake server's real session state,
// with the window's notice handler ending sessions that the server refuses.
struct EndToEnd {
    // Declared first so that it is destroyed last: the server state is built on rig.server, and
    // the handler uses the rig's container, session and socket service.
    SessionRig rig;
    std::unique_ptr<FakeSessionState> server;
    std::unique_ptr<WindowNoticeHandler> notices;
    QString alice;
    QString bob;

    // Sets up in dependency order and stops at the first failure. The handler is started before
    // bootstrap, so it is already listening when the first connection opens. Waiting for one
    // connection lets the tests number from there: 0 is this one, 1 the next one opened.
    [[nodiscard]] bool start()
    {
        if (!rig.start())
            return false;
        server = std::make_unique<FakeSessionState>(rig.server);
        alice = server->addUser("alice", "alice-pw", "Alice");
        bob = server->addUser("bob", "bob-pw", "Bob");
        WsService& ws = rig.ws();
        // The empty callback drops whatever notice would be shown, as there is no window here; the
        // last one lets the handler stop the socket.
        notices = std::make_unique<WindowNoticeHandler>(
            rig.container->read(noticeBusProvider),
            [](const QString&, const QString&, const std::function<void()>&) {}, rig.session(),
            [&ws] { return ws.stop(); });
        notices->start();
        return rig.run(rig.service->bootstrap()) && rig.hub().waitForConnections(1);
    }

    // The handler goes first, since its stop callback holds a reference to the rig's socket
    // service. After a failed start() both pointers may be null, and reset() then does nothing.
    ~EndToEnd()
    {
        notices.reset();
        server.reset();
    }

    [[nodiscard]] bool signIn(const QString& account, const QString& password)
    {
        TaskProbe<UserInfo> login(rig.service->login(account, QString(), password, true));
        return rig.finish(login) && login.succeeded();
    }

    // The open connection, once its "init" bound the user over HTTPS.
    [[nodiscard]] bool boundOver(int connection, const QString& userId)
    {
        // The count is checked first so that a connection not yet opened is never looked up: for
        // connection 1 with one open, 1 > 1 is false and the wait goes on.
        return rig.waitUntil([&] {
            return rig.hub().connectionCount() > connection &&
                   server->userOfClientId(rig.hub().connection(connection).clientId) == userId;
        });
    }
};

} // namespace

class TestSessionEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void signInThenInitBindsTheDeviceOverBothChannels()
    {
        EndToEnd e;
        // Must come before start(), which opens the connection; otherwise "init" could arrive
        // before the sign-in and the order under test would be lost.
        e.rig.hub().setAutoInit(false);
        QVERIFY(e.start());
        QVERIFY(e.signIn("alice", "alice-pw"));
        const QString token = *e.rig.store->authToken();
        QVERIFY(e.server->isTokenValid(token));

        e.rig.hub().sendInit(0);
        QVERIFY(e.boundOver(0, e.alice));
        // One binding only: the sign-in came before "init" and had no client id to bind over
        // HTTPS.
        const auto http = e.server->httpBindings();
        QCOMPARE(http.size(), 1);
        QCOMPARE(http.first().userId, e.alice);
        QCOMPARE(http.first().clientId, e.rig.hub().connection(0).clientId);
        QCOMPARE(http.first().cid, QString());
        // The sign-in's own frame and the one after "init", both accepted.
        QTRY_COMPARE(e.server->wsBindings(0).size(), 2);
        for (const auto& binding : e.server->wsBindings(0)) {
            QVERIFY(binding.accepted);
            QCOMPARE(binding.userId, e.alice);
            QCOMPARE(binding.token, token);
        }
        QCOMPARE(e.server->userOfConnection(0), e.alice);
    }

    // The usual case: the connection opened, and had its "init", before the
    // password was typed. The sign-in binds that connection over both
    // channels at once, without waiting for a reconnect.
    void signInOnAnOpenConnectionBindsItOverBothChannels()
    {
        EndToEnd e;
        QVERIFY(e.start());
        // Waiting for the client id, not just the connection, makes sure "init" has been handled
        // before the sign-in.
        QVERIFY(e.rig.waitUntil(
            [&] { return e.rig.ws().isConnected() && e.rig.ws().clientId().has_value(); }));
        QVERIFY(e.server->httpBindings().isEmpty());

        QVERIFY(e.signIn("alice", "alice-pw"));
        const QString token = *e.rig.store->authToken();
        QVERIFY(e.boundOver(0, e.alice));
        const auto http = e.server->httpBindings();
        QCOMPARE(http.size(), 1);
        QCOMPARE(http.first().userId, e.alice);
        QCOMPARE(http.first().clientId, e.rig.hub().connection(0).clientId);
        // One frame, against two in the test above: "init" came while nobody was signed in, so
        // only the sign-in sends one.
        QTRY_COMPARE(e.server->wsBindings(0).size(), 1);
        QVERIFY(e.server->wsBindings(0).first().accepted);
        QCOMPARE(e.server->wsBindings(0).first().token, token);
        QCOMPARE(e.rig.hub().connectionCount(), 1);
        QCOMPARE(e.server->userOfConnection(0), e.alice);
    }

    void signOutEndsTheSessionOnBothSides()
    {
        EndToEnd e;
        QVERIFY(e.start());
        QVERIFY(e.signIn("alice", "alice-pw"));
        // Copied now because sign-out empties the store, and the server is asked about this token
        // afterwards.
        const QString token = *e.rig.store->authToken();
        // The restart opens connection 1, so the sign-out has to name the current client id rather
        // than the first one it was given.
        QVERIFY(e.rig.run(e.rig.ws().restart()));
        QVERIFY(e.boundOver(1, e.alice));

        QVERIFY(e.rig.run(e.rig.service->logout()));
        const auto posts = e.rig.server.requestsTo(FakeSessionState::logoutPath.toString());
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().jsonObject().value("client_id").toString(),
                 e.rig.hub().connection(1).clientId);
        QVERIFY(!e.server->isTokenValid(token));
        QVERIFY(!e.rig.session().state().signedIn());
        QVERIFY(!e.rig.store->authToken());
        QVERIFY(!e.rig.store->clientId());
        QVERIFY(e.rig.hub().waitForClosed(1));
    }

    void signInAfterSignOutReceivesFramesAgain()
    {
        EndToEnd e;
        QVERIFY(e.start());
        QVERIFY(e.signIn("alice", "alice-pw"));
        QVERIFY(e.rig.run(e.rig.service->logout()));
        QVERIFY(!e.rig.ws().isStarted());

        QVERIFY(e.signIn("alice", "alice-pw"));
        // The count includes the connection that sign-out closed: one from start() and one from
        // this sign-in make 2, so the new one is number 1.
        QVERIFY(e.rig.hub().waitForConnections(2));
        QVERIFY(e.boundOver(1, e.alice));
        QTRY_COMPARE(e.server->connectionsOf(e.alice), QList<int>({1}));
        QJsonObject config = FakeSessionState::defaultConfig();
        // value() returns a copy, so the changed sysInfo has to be inserted back into config
        // before the push.
        QJsonObject sysInfo = config.value("sysInfo").toObject();
        sysInfo.insert("name", "Pushed");
        config.insert("sysInfo", sysInfo);
        QCOMPARE(e.server->pushToUser(e.alice, "updateConfig", config), 1);
        QTRY_COMPARE(e.rig.session().state().config.sysInfo.name, QStringLiteral("Pushed"));
    }

    void aLateRefusalOfThePreviousSessionLeavesTheNewOneAlone()
    {
        EndToEnd e;
        QVERIFY(e.start());
        QVERIFY(e.signIn("alice", "alice-pw"));
        // A request of Alice's session whose refusal arrives late: after the
        // switch to Bob, however long that takes. The rig's time moves on
        // every quiet turn, and on a busy machine a sign-in has many, so
        // the request's time limit is one the switch cannot reach.
        FakeReply refusal = e.server->expiredReply();
        refusal.held = true;
        e.rig.server.setReply("/enterprise/im/late", refusal);
        ApiCallOptions unhurried;
        // 24 × 3600 × 1000 is 86,400,000 ms, one day of the rig's time.
        unhurried.timeoutMs = 24LL * 3600 * 1000;
        TaskProbe<QJsonObject> late(e.rig.container->read(apiClientProvider)
                                        .postMap("/enterprise/im/late", std::nullopt, unhurried));
        QVERIFY(e.rig.server.waitForRequests(1));
        // Once the reply is held, the request has reached the server, so it belongs to Alice's
        // session and not to the one that follows.
        QTRY_COMPARE(e.rig.server.heldCount(), 1);

        QVERIFY(e.rig.run(e.rig.service->logout()));
        QVERIFY(e.signIn("bob", "bob-pw"));
        QCOMPARE(e.rig.server.releaseHeld(), 1);
        QTRY_VERIFY(late.done());
        QVERIFY2(late.failedWith<SessionExpiredException>(), qPrintable(late.errorText()));
        // Nothing signals that a session was left alone, so two turns of the event loop give any
        // queued reaction to the refusal its chance to run before the check.
        QTest::qWait(0);
        QTest::qWait(0);
        QCOMPARE(e.rig.session().state().user->id, e.bob);
        QVERIFY(e.rig.session().state().signedIn());

        // The same refusal within Bob's session does end it.
        e.rig.server.setReply("/enterprise/im/now", e.server->expiredReply());
        // The counterpart to the check above, which would also pass if refusals never ended a
        // session at all.
        TaskProbe<QJsonObject> now(
            e.rig.container->read(apiClientProvider).postMap("/enterprise/im/now"));
        QTRY_VERIFY(now.done());
        QTRY_VERIFY(!e.rig.session().state().signedIn());
    }

    void switchingAccountsWipesAndSignsInAsTheOther()
    {
        EndToEnd e;
        QVERIFY(e.start());
        QVERIFY(e.signIn("alice", "alice-pw"));
        // Kept to show that the switch goes back to this same token, with no password and no new
        // one issued.
        const QString aliceToken = *e.rig.store->authToken();
        QVERIFY(e.signIn("bob", "bob-pw"));
        QVERIFY(e.rig.fillSmallStores());
        // Drops the effects recorded during the sign-ins, so the list compared below holds the
        // switch's own calls only.
        e.rig.effects.calls.clear();

        TaskProbe<AccountSwitchResult> probe(e.rig.service->switchAccount(e.alice));
        QVERIFY(e.rig.finish(probe));
        QCOMPARE(probe.value(), AccountSwitchResult::switched);
        QCOMPARE(e.rig.session().state().user->id, e.alice);
        QCOMPARE(*e.rig.store->authToken(), aliceToken);
        QVERIFY(e.rig.smallStoresEmpty());
        // The recorded text carries Bob's id, so the backgrounds are cleared while he is still the
        // signed-in user, and the notifications are cancelled after that.
        QCOMPARE(e.rig.effects.calls,
                 QStringList({"backgrounds.clearAll while " + e.bob, "notifications.cancelAll"}));
        // Bob stays switchable; the new connection is Alice's.
        QVERIFY(!e.rig.saved().byId(e.bob)->authToken.isEmpty());
        QVERIFY(e.rig.hub().waitForConnections(2));
        QVERIFY(e.boundOver(1, e.alice));
        QTRY_COMPARE(e.server->userOfConnection(1), e.alice);
    }
};

QTEST_GUILESS_MAIN(TestSessionEndToEnd)
#include "tst_session_end_to_end.moc"
