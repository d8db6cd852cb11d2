// Ending the session during a one-to-one call: before the session is cleared
// or handed to another user, the call ends as its user would end it at that
// moment (the caller cancels, the callee refuses, a call under way hangs
// up), under the old session, so the peer's call ends on that signal and
// the service keeps the record of a cancelled, refused or finished call.
#include "call_network.h"
#include "log_capture.h"
#include "task_probe.h"

#include "core/platform/window_context.h"
#include "core/router/app_router.h"
#include "core/store/saved_accounts_store.h"
#include "core/store/session_store.h"
#include "core/util/spawn.h"
#include "domain/session/session_service.h"

#include <QTest>

#include <optional>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The call records the service keeps for the two.
QStringList recordsBetween(const CallNetwork& net, const QString& a, const QString& b)
{
    QStringList out;
    for (const FakeChatState::Message& m : net.chat.messages())
        if (m.type == u"webrtc" && ((m.fromUserId == a && m.toContactId == b) ||
                                    (m.fromUserId == b && m.toContactId == a)))
            out << m.content;
    return out;
}

// Ann and Bob on the server, each home and bound; Carol is a user without a
// client, the account the session goes to.
struct Pair {
    CallNetwork net;
    CallClient* ann = nullptr;
    CallClient* bob = nullptr;
    QString carol;

    bool start()
    {
        if (!net.startServer())
            return false;
        ann = &net.add(QStringLiteral("ann"), QStringLiteral("Ann"));
        bob = &net.add(QStringLiteral("bob"), QStringLiteral("Bob"));
        carol = net.sessions.addUser(QStringLiteral("carol"), QStringLiteral("pw"), QStringLiteral("Carol"));
        if (!ann->start(net.server.origin(), net.sessions, ann->userId, QStringLiteral("Ann")) ||
            !bob->start(net.server.origin(), net.sessions, bob->userId, QStringLiteral("Bob")))
            return false;
        return net.waitAllHome();
    }

    // Carol's account saved on the client, ready for a switch.
    bool saveCarol(CallClient& client)
    {
        SavedAccount account;
        account.user = UserInfo::fromJson(
            {{QStringLiteral("id"), carol}, {QStringLiteral("displayName"), QStringLiteral("Carol")}});
        account.authToken = net.sessions.issueToken(carol);
        TaskProbe<SavedAccount> saved(
            client.main->container().read(savedAccountsStoreProvider).upsert(account));
        return net.waitFor([&] { return saved.done(); });
    }

    bool ringing()
    {
        callFromChat(*ann, *bob, QStringLiteral("Bob"));
        return net.waitFor([&] {
            return ann->phase() == CallPhase::outgoing && bob->phase() == CallPhase::incoming &&
                   !postedBy(net, ann->userId, QStringLiteral("calling")).isEmpty();
        });
    }

    // The session of client ends that way; true once it has.
    bool endSession(CallClient& client, const QString& how)
    {
        SessionService& sessions = client.main->container().read(sessionServiceProvider);
        if (how == u"sign-out") {
            TaskProbe<> out(sessions.logout());
            return net.waitFor([&] { return out.done(); }) && out.succeeded();
        }
        if (how == u"switch") {
            TaskProbe<AccountSwitchResult> switched(sessions.switchAccount(carol));
            return net.waitFor([&] { return switched.done(); }) &&
                   switched.value() == AccountSwitchResult::switched;
        }
        TaskProbe<UserInfo> signedIn(
            sessions.login(QStringLiteral("carol"), {}, QStringLiteral("pw"), false));
        return net.waitFor([&] { return signedIn.done(); }) && signedIn.succeeded();
    }
};

} // namespace

class TestSessionEndCall : public QObject {
    Q_OBJECT

private slots:
    void theCallEndsAsItsUserWouldBeforeTheSessionGoes_data()
    {
        QTest::addColumn<QString>("how");
        // The caller's session ends, else the callee's.
        QTest::addColumn<bool>("callerLeaves");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("code");
        // How the service's record of the call ends.
        QTest::addColumn<QString>("record");
        QTest::newRow("the caller signs out while it rings")
            << "sign-out" << true << false << 902 << "Voice call cancelled";
        QTest::newRow("the callee signs out while it rings")
            << "sign-out" << false << false << 903 << "Voice call declined";
        QTest::newRow("the caller switches accounts while it rings")
            << "switch" << true << false << 902 << "Voice call cancelled";
        QTest::newRow("the callee signs in as another user while it rings")
            << "sign-in" << false << false << 903 << "Voice call declined";
        QTest::newRow("the callee switches accounts in a connected call")
            << "switch" << false << true << 906 << "Voice call, duration 00:0";
    }

    void theCallEndsAsItsUserWouldBeforeTheSessionGoes()
    {
        QFETCH(QString, how);
        QFETCH(bool, callerLeaves);
        QFETCH(bool, connected);
        QFETCH(int, code);
        QFETCH(QString, record);
        Pair pair;
        QVERIFY(pair.start());
        CallClient& leaving = callerLeaves ? *pair.ann : *pair.bob;
        CallClient& staying = callerLeaves ? *pair.bob : *pair.ann;
        if (how == u"switch")
            QVERIFY(pair.saveCarol(leaving));
        QVERIFY(pair.ringing());
        if (connected) {
            spawn(pair.bob->controller().accept(), QStringLiteral("test accept"));
            QVERIFY(pair.net.waitFor([&] {
                return pair.ann->phase() == CallPhase::connected &&
                       pair.bob->phase() == CallPhase::connected &&
                       pair.ann->controller().state().session.callTime >= 1 &&
                       pair.bob->controller().state().session.callTime >= 1;
            }));
        }
        const QString leaver = leaving.userId;

        QVERIFY(pair.endSession(leaving, how));
        QCOMPARE(leaving.main->container().read(sessionStoreProvider).state().signedIn(),
                 how != u"sign-out");

        // One end signal, posted as the old user before the session went.
        const QList<QJsonObject> hangups = postedBy(pair.net, leaver, QStringLiteral("hangup"));
        QCOMPARE(hangups.size(), 1);
        QCOMPARE(hangups.first().value(u"code").toInt(), code);
        QVERIFY(postedBy(pair.net, pair.carol).isEmpty());
        // The peer's call ends on it, long before its own ring or dial runs out.
        QVERIFY(pair.net.waitFor([&] {
            return timelineHas(staying, QStringLiteral("收到信令：hangup（code=%1）").arg(code)) &&
                   (staying.phase() == CallPhase::ended || staying.phase() == CallPhase::idle);
        }));
        QVERIFY(postedBy(pair.net, staying.userId, QStringLiteral("hangup")).isEmpty());
        QVERIFY(pair.net.waitFor([&] {
            const QStringList records = recordsBetween(pair.net, pair.ann->userId, pair.bob->userId);
            return records.size() == 1 && records.first().startsWith(record);
        }));
    }

    // A hang-up whose answer never comes holds the sign-out for the
    // goodbye's bound only; its late answer sends nothing more.
    void aHangupThatHangsHoldsTheSignOutForTheBoundOnly()
    {
        Pair pair;
        QVERIFY(pair.start());
        QVERIFY(pair.ringing());
        pair.net.server.holdNext(FakeCallState::signalPath.toString());
        LogCapture logs;
        const FakeClock& clock = pair.ann->harness.clock();
        const qint64 began = clock.nowMs();
        TaskProbe<> out(pair.ann->main->container().read(sessionServiceProvider).logout());
        QVERIFY(pair.net.waitFor([&] { return pair.net.server.heldCount() == 1; }));
        // Bob hears the cancel at once; the sign-out waits for its answer.
        QVERIFY(pair.net.waitFor([&] { return timelineHas(*pair.bob, QStringLiteral("收到信令：hangup（code=902）")); }));
        pair.net.pass(began + CallController::goodbyeBoundMs - 200 - clock.nowMs());
        QVERIFY(!out.done());
        QVERIFY(pair.ann->main->container().read(sessionStoreProvider).state().signedIn());
        QVERIFY(pair.net.runUntil([&] { return out.done(); }));
        QVERIFY(!pair.ann->main->container().read(sessionStoreProvider).state().signedIn());
        QCOMPARE(logs.linesContaining("[通话] 挂断没在 3000 毫秒内发出，不再等").size(), 1);
        const qsizetype posted = pair.net.calls.posted().size();
        pair.net.server.releaseHeld();
        pair.net.pass(5000);
        QCOMPARE(pair.net.calls.posted().size(), posted);
        QCOMPARE(postedBy(pair.net, pair.ann->userId, QStringLiteral("hangup")).size(), 1);
    }

    // Ann rings Bob and her session ends, the answer to her cancel held, so
    // the end waits; Dave calls her meanwhile. He hears busy at once, as
    // from a callee in a call, refused under Ann's old token; nothing goes
    // out under the account that comes next, and Ann's window never rings.
    void anInvitationWhileTheSessionEndsIsRefusedUnderIt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("sign-out") << "sign-out";
        QTest::newRow("account switch") << "switch";
    }

    void anInvitationWhileTheSessionEndsIsRefusedUnderIt()
    {
        QFETCH(QString, how);
        Pair pair;
        CallNetwork& net = pair.net;
        QVERIFY(net.startServer());
        CallClient& ann = net.add(QStringLiteral("ann"), QStringLiteral("Ann"));
        CallClient& bob = net.add(QStringLiteral("bob"), QStringLiteral("Bob"));
        CallClient& dave = net.add(QStringLiteral("dave"), QStringLiteral("Dave"));
        pair.ann = &ann;
        pair.bob = &bob;
        pair.carol = net.sessions.addUser(QStringLiteral("carol"), QStringLiteral("pw"), QStringLiteral("Carol"));
        QVERIFY(ann.start(net.server.origin(), net.sessions, ann.userId, QStringLiteral("Ann")));
        QVERIFY(bob.start(net.server.origin(), net.sessions, bob.userId, QStringLiteral("Bob")));
        QVERIFY(dave.start(net.server.origin(), net.sessions, dave.userId, QStringLiteral("Dave")));
        QVERIFY(net.waitAllHome());
        if (how == u"switch")
            QVERIFY(pair.saveCarol(ann));
        QVERIFY(pair.ringing());
        net.server.holdNext(FakeCallState::signalPath.toString());
        SessionService& sessions = ann.main->container().read(sessionServiceProvider);
        std::optional<TaskProbe<>> out;
        std::optional<TaskProbe<AccountSwitchResult>> switched;
        if (how == u"sign-out")
            out.emplace(sessions.logout());
        else
            switched.emplace(sessions.switchAccount(pair.carol));
        const auto ended = [&] { return out ? out->done() : switched->done(); };
        // Held with no time passing: the goodbye's bound cannot run out
        // before Dave calls, however slow the machine.
        QVERIFY(QTest::qWaitFor(
            [&] {
                net.advanceAll(0);
                return net.server.heldCount() == 1;
            },
            20000));
        const qsizetype rings = ann.tones.calls.count(QStringLiteral("ring"));

        callFromChat(dave, ann, QStringLiteral("Ann"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                net.advanceAll(0);
                return !postedBy(net, dave.userId, QStringLiteral("calling")).isEmpty();
            },
            20000));
        // At once: no time passes for anyone while Dave's call ends (only
        // the signals travel), so neither Ann's goodbye nor his ring's own
        // limit can be what ends it.
        const FakeClock& clock = dave.harness.clock();
        const qint64 called = clock.nowMs();
        QVERIFY(QTest::qWaitFor(
            [&] {
                net.advanceAll(0);
                return dave.phase() == CallPhase::ended || dave.phase() == CallPhase::idle;
            },
            20000));
        QCOMPARE(clock.nowMs(), called);
        QVERIFY(timelineHas(dave, QStringLiteral("收到信令：busy")));
        QVERIFY(!ended());
        QVERIFY(ann.phase() != CallPhase::incoming);
        QCOMPARE(ann.tones.calls.count(QStringLiteral("ring")), rings);

        QVERIFY(net.runUntil([&] { return ended(); }));
        net.pass(2000);
        const QList<QJsonObject> refusals = postedBy(net, ann.userId, QStringLiteral("busy"));
        QCOMPARE(refusals.size(), 1);
        QCOMPARE(refusals.first().value(u"code").toInt(), 907);
        QVERIFY(postedBy(net, pair.carol).isEmpty());
        net.server.releaseHeld();
    }
};

QTEST_MAIN(TestSessionEndCall)
#include "tst_session_end_call.moc"
