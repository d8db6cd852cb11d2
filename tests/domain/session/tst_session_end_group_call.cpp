// Ending the session during a group call: the call says goodbye first,
// while the old session still holds (one leave post under the old token,
// the user out of the room), and only then is the session cleared or handed
// to another user.
#include "group_call_window_rig.h"
#include "log_capture.h"
#include "task_probe.h"

#include "core/store/credential_store.h"
#include "core/store/saved_accounts_store.h"
#include "core/store/session_store.h"
#include "domain/session/session_service.h"

#include <QTest>
#include <optional>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Bob's account saved beside Ann's, for a switch to go to.
bool saveBobsAccount(GroupCallWindowRig& w)
{
    SavedAccount bob;
    bob.user = UserInfo::fromJson(
        {{QStringLiteral("id"), w.bob}, {QStringLiteral("displayName"), QStringLiteral("Bob")}});
    bob.authToken = w.session.issueToken(w.bob);
    TaskProbe<SavedAccount> saved(w.main->container().read(savedAccountsStoreProvider).upsert(bob));
    return w.runUntil([&] { return saved.done(); }, 20000);
}

// The session goes to Bob: "switch" to his saved account, or signing in as him.
bool handToBob(GroupCallWindowRig& w, const QString& how)
{
    SessionService& sessions = w.main->container().read(sessionServiceProvider);
    if (how == u"switch") {
        TaskProbe<AccountSwitchResult> switched(sessions.switchAccount(w.bob));
        return w.runUntil([&] { return switched.done(); }, 20000) &&
               switched.value() == AccountSwitchResult::switched;
    }
    TaskProbe<UserInfo> signedIn(
        sessions.login(QStringLiteral("bob"), {}, QStringLiteral("pw"), false));
    return w.runUntil([&] { return signedIn.done(); }, 20000) && signedIn.succeeded();
}

// The call's room and the token Ann joined it under.
struct TeamCall {
    QString room;
    QString annsToken;
};

// Ann signed in and in the call of her group "Team" with Bob; with bobSaved,
// Bob's account is saved beside hers before the call. Nothing when a step
// failed.
std::optional<TeamCall> joinTeamCall(GroupCallWindowRig& w, bool bobSaved = false)
{
    w.addPeople();
    TeamCall call;
    call.room = w.chat.addGroup(QStringLiteral("Team"), w.ann, {w.ann, w.bob});
    if (!w.open(500))
        return std::nullopt;
    call.annsToken =
        w.main->container().read(credentialStoreProvider).authToken().value_or(QString());
    if ((bobSaved && !saveBobsAccount(w)) ||
        !w.runCall(QStringLiteral("group-") + call.room, QStringLiteral("Team")))
        return std::nullopt;
    return call;
}

} // namespace

class TestSessionEndGroupCall : public QObject {
    Q_OBJECT

private slots:
    void theCallLeavesUnderTheOldSession_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("sign-out") << "sign-out";
        QTest::newRow("account switch") << "switch";
        QTest::newRow("sign-in as another user") << "sign-in";
    }
    void theCallLeavesUnderTheOldSession()
    {
        QFETCH(QString, how);
        GroupCallWindowRig w;
        const std::optional<TeamCall> call = joinTeamCall(w, how == u"switch");
        QVERIFY(call);
        const QString room = call->room;
        const QString oldToken = call->annsToken;
        QVERIFY(!oldToken.isEmpty());
        WindowContainer& c = w.main->container();
        QVERIFY(w.inRoom(room));
        w.pass(5000);

        SessionService& sessions = c.read(sessionServiceProvider);
        if (how == u"sign-out") {
            TaskProbe<> out(sessions.logout());
            QVERIFY(w.runUntil([&] { return out.done(); }, 20000));
        } else {
            QVERIFY(handToBob(w, how));
        }
        QVERIFY(w.runUntil([&] { return !w.host().current(); }, 20000));
        w.settle();

        QStringList leaves;
        for (const RecordedRequest& r : w.server.requests())
            if (r.path == FakeSfuState::leavePath)
                leaves << QString::fromUtf8(r.header("Authorization")).trimmed();
        QCOMPARE(leaves, QStringList{oldToken});
        QVERIFY(!w.inRoom(room));
        const SessionState& now = c.read(sessionStoreProvider).state();
        QCOMPARE(now.signedIn(), how != u"sign-out");
    }

    // The leave's answer comes after the bound, when the session is
    // another account's already: the call's record (the user was the last
    // one out) is not written, and nothing of the call reaches the server
    // under the new account.
    void aLateLeaveSendsNothingUnderTheNextAccount_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("account switch") << "switch";
        QTest::newRow("sign-in as another user") << "sign-in";
    }
    void aLateLeaveSendsNothingUnderTheNextAccount()
    {
        QFETCH(QString, how);
        GroupCallWindowRig w;
        const std::optional<TeamCall> call = joinTeamCall(w, how == u"switch");
        QVERIFY(call);
        const QString room = call->room;
        const QString oldToken = call->annsToken;
        WindowContainer& c = w.main->container();
        // Bob was in the call and went silent: Ann's leave closes the room
        // and is the one to announce it, with two participants.
        w.sfu.watchHeartbeats(w.harness.scheduler());
        w.sfu.seedPublisher(room, w.bob, {QStringLiteral("mic")});
        w.pass(FakeSfuState::silentAfterMs + 5000);
        w.sfu.failNext(FakeSfuState::Operation::leave, FakeSfuState::Fault::held());
        const int before = int(w.server.requests().size());
        LogCapture logs;

        QVERIFY(handToBob(w, how));
        QCOMPARE(c.read(sessionStoreProvider).state().user->id, w.bob);
        w.pass(4000);
        QCOMPARE(w.server.releaseHeld(), 1);
        w.pass(5000);
        w.settle();

        // Ann's leave went under her token (a side the room rebuilt may
        // have left before it); nothing of the call went under Bob's.
        int closingLeaves = 0;
        for (const RecordedRequest& r : w.server.requests()) {
            if (r.path != FakeSfuState::leavePath)
                continue;
            QCOMPARE(QString::fromUtf8(r.header("Authorization")).trimmed(), oldToken);
            closingLeaves += r.jsonObject().value(u"closing").toBool() ? 1 : 0;
        }
        QCOMPARE(closingLeaves, 1);
        for (const RecordedRequest& r : w.server.requests().mid(before)) {
            const bool ofTheCall = r.path.startsWith(u"/enterprise/sfu/") ||
                                   r.path == FakeSendState::sendPath;
            QVERIFY2(!ofTheCall || QString::fromUtf8(r.header("Authorization")).trimmed() == oldToken,
                     qPrintable(r.path));
        }
        for (const FakeChatState::Message& m : w.chat.messages())
            QVERIFY2(m.ext.value(u"group_call").toInt() != 1, qPrintable(m.content));
        QVERIFY2(logs.linesContaining("[群通话] 落通话记录失败（忽略）：").size() == 1,
                 qPrintable(logs.lines().filter(QStringLiteral("群通话")).join(u'\n')));
    }

    // An SFU that never answers the leave holds the sign-out for the
    // goodbye's bound only, as a quit is held.
    void aGoodbyeThatHangsHoldsTheSignOutForItsBoundOnly()
    {
        GroupCallWindowRig w;
        QVERIFY(joinTeamCall(w));
        w.sfu.failNext(FakeSfuState::Operation::leave, FakeSfuState::Fault::held());
        LogCapture logs;
        TaskProbe<> out(w.main->container().read(sessionServiceProvider).logout());
        w.pass(GroupCallSessionHost::farewellBoundMs - 100);
        QVERIFY(!out.done());
        QVERIFY(w.main->container().read(sessionStoreProvider).state().signedIn());
        QVERIFY(w.runUntil([&] { return out.done(); }, 20000));
        QVERIFY(!w.main->container().read(sessionStoreProvider).state().signedIn());
        QCOMPARE(logs.linesContaining("[群通话] 挂断没在 3000 毫秒内结束，不再等").size(), 1);
        w.server.releaseHeld();
        w.settle();
    }
};

QTEST_MAIN(TestSessionEndGroupCall)
#include "tst_session_end_group_call.moc"
