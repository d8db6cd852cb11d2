/*
 * Drives GroupCallPushDelivery with hand-built notification payloads and checks which page route
 * it pushes, which toast it shows, what it asks of the notification presenter and what it logs.
 * Each test builds a PushRig, adjusts its state, calls start() and then feeds in invitations. Time
 * comes from a fake clock and scheduler, so ages and waits are exact and nothing sleeps. The rig's
 * callbacks append to plain lists that the tests compare afterwards.
 */
#include "features/group_call/group_call_push_delivery.h"
#include "fake_scheduler.h"
#include "log_capture.h"
#include "recording_notification_presenter.h"

#include "core/util/spawn.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Fixed current time in milliseconds; send times are given relative to it, so an invitation's age
// is the same on every run.
constexpr qint64 kNow = 1'700'000'000'000;

// Builds the JSON text of a group call frame. The conversation id travels in toContactId and the
// call id inside extends; passing an empty string keeps the field but leaves it blank, which the
// missing-id cases rely on.
QString invitation(const QString& callId, const QString& conversationId, qint64 sendTime,
                   const QString& event = QStringLiteral("groupCalling"))
{
    const QJsonObject frame{
        {QStringLiteral("type"), QStringLiteral("group_call")},
        {QStringLiteral("toContactId"), conversationId},
        {QStringLiteral("sendTime"), sendTime},
        {QStringLiteral("fromUser"), QJsonObject{{QStringLiteral("displayName"), QStringLiteral("Bob")}}},
        {QStringLiteral("extends"), QJsonObject{{QStringLiteral("event"), event},
                                                {QStringLiteral("name"), QStringLiteral("Team & Co")},
                                                {QStringLiteral("call_id"), callId}}}};
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

// The name "Team & Co" must arrive percent-encoded: a bare & would end the name parameter early
// and cut it to "Team ".
const QString kTeamRoute = QStringLiteral("/message/group/call?id=group-7&name=Team%20%26%20Co");

// Member order matters: the scheduler is built from the clock and the presenter from the journal,
// so those come first. The delivery is declared last and is therefore destroyed first, while
// everything it points to still exists.
struct PushRig {
    FakeClock clock{kNow};
    FakeScheduler scheduler{clock};
    QStringList journal;
    RecordingNotificationPresenter presenter{journal};
    QString user = QStringLiteral("ann");
    bool busy = false;
    QStringList pushed;
    QStringList toasts;
    // Held by pointer so that a test can destroy it in the middle of a wait.
    std::unique_ptr<GroupCallPushDelivery> delivery = std::make_unique<GroupCallPushDelivery>();

    void start()
    {
        GroupCallPushDelivery::Parts parts;
        // The callbacks capture the rig and read its fields when called, so a test can change user
        // or busy after start(). The rig must stay at the same address from here on.
        parts.userId = [this] { return user; };
        parts.presenter = &presenter;
        parts.scheduler = &scheduler;
        parts.clock = &clock;
        parts.callBusy = [this] { return busy; };
        parts.push = [this](const QString& route) { pushed << route; };
        parts.toast = [this](const QString& key) { toasts << key; };
        delivery->start(std::move(parts));
        // Runs work that start() has queued, so a launch payload is already handled when this
        // returns.
        scheduler.runDue();
    }

    void deliver(const QString& payload)
    {
        // Runs what is due without moving the clock; a delivery still waiting for a user stays
        // pending until the test advances the scheduler.
        spawn(delivery->deliver(payload), QStringLiteral("test"));
        scheduler.runDue();
    }
};

} // namespace

class GroupCallPushDeliveryTest : public QObject {
    Q_OBJECT

private slots:
    void payloads_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("log");
        QTest::newRow("fresh") << invitation("c1", "group-7", kNow - 1000) << kTeamRoute
                               << "[群通话] 推送来的邀请进群通话页：group-7";
        // The limit is inclusive: an age of 120,000 ms still opens, while 120,001 ms in the next
        // row does not.
        QTest::newRow("exactly 120 s old") << invitation("c1", "group-7", kNow - 120'000) << kTeamRoute << "";
        QTest::newRow("stale") << invitation("c1", "group-7", kNow - 120'001) << ""
                               << "[群通话] 通知里的这条邀请已超龄：c1";
        // Taken literally, a send time of 0 would be far past the limit; it counts as unknown age
        // instead.
        QTest::newRow("no send time is fresh") << invitation("c1", "group-7", 0) << kTeamRoute << "";
        QTest::newRow("no conversation") << invitation("c1", "", kNow) << ""
                                         << "[群通话] 邀请里没有群会话 id，无法进群通话页";
        QTest::newRow("a call that ended") << invitation("c1", "group-7", kNow, "groupCallEnded") << ""
                                           << "[群通话] 通知里的 payload 不是一条群通话邀请，忽略";
        QTest::newRow("not json") << "{\"type\": group_call" << ""
                                  << "[群通话] 通知里的 payload 不是一条群通话邀请，忽略";
        // Valid JSON, but not an object, so it ends in the same log line as broken JSON.
        QTest::newRow("a json list") << "[1, 2]" << ""
                                     << "[群通话] 通知里的 payload 不是一条群通话邀请，忽略";
    }
    void payloads()
    {
        QFETCH(QString, payload);
        QFETCH(QString, route);
        QFETCH(QString, log);
        LogCapture logs;
        PushRig rig;
        rig.start();
        rig.deliver(payload);
        QCOMPARE(rig.pushed, route.isEmpty() ? QStringList() : QStringList{route});
        // Only an invitation that is opened has its notification withdrawn.
        QCOMPARE(rig.journal.contains(QStringLiteral("cancelGroupCallRing")), !route.isEmpty());
        // An empty log column means the row makes no claim about logging, not that nothing is
        // logged.
        if (!log.isEmpty())
            QVERIFY2(logs.lines().contains(log), qPrintable(logs.lines().join(u'\n')));
    }

    void anInvitationOpensOnceEvenWhenStale()
    {
        LogCapture logs;
        PushRig rig;
        rig.start();
        const QString fresh = invitation("c1", "group-7", kNow);
        rig.deliver(fresh);
        rig.deliver(fresh);
        QCOMPARE(rig.pushed, QStringList{kTeamRoute});
        QVERIFY(logs.lines().contains(QStringLiteral("[群通话] 同一条邀请已经处理过：c1")));

        // A stale one is remembered too: a later, fresh copy does not open it.
        rig.deliver(invitation("c2", "group-7", kNow - 200'000));
        rig.deliver(invitation("c2", "group-7", kNow));
        QCOMPARE(rig.pushed.size(), 1);
        QVERIFY(logs.lines().contains(QStringLiteral("[群通话] 同一条邀请已经处理过：c2")));

        // Without a call id the conversation is the key.
        rig.deliver(invitation("", "group-8", kNow));
        rig.deliver(invitation("", "group-8", kNow));
        // The count goes from 1 to 2: the first group-8 invitation opens and its repeat is
        // dropped.
        QCOMPARE(rig.pushed.size(), 2);
        QVERIFY(logs.lines().contains(QStringLiteral("[群通话] 同一条邀请已经处理过：group-8")));
    }

    // While a call is busy the notification is still withdrawn, but the user gets a toast instead
    // of the page.
    void aOneToOneCallRefusesAfterWithdrawing()
    {
        PushRig rig;
        rig.busy = true;
        rig.start();
        rig.deliver(invitation("c1", "group-7", kNow));
        QVERIFY(rig.pushed.isEmpty());
        QCOMPARE(rig.toasts, QStringList{QStringLiteral("group.callBusy")});
        QVERIFY(rig.journal.contains(QStringLiteral("cancelGroupCallRing")));
    }

    void aFailingWithdrawalStillOpens()
    {
        LogCapture logs;
        PushRig rig;
        rig.presenter.failsOn = [](const QString& op) { return op == u"cancelGroupCallRing"; };
        rig.start();
        rig.deliver(invitation("c1", "group-7", kNow));
        QCOMPARE(rig.pushed, QStringList{kTeamRoute});
        // Matches only the start of the line, since the error text follows it.
        QVERIFY(!logs.linesContaining(QStringLiteral("[群通话] 收掉邀请通知失败：")).isEmpty());
    }

    void waitsForTheSignedInUser()
    {
        LogCapture logs;
        PushRig rig;
        rig.user.clear();
        rig.start();
        rig.deliver(invitation("c1", "group-7", kNow));
        QVERIFY(rig.pushed.isEmpty());
        rig.scheduler.advance(500);
        QVERIFY(rig.pushed.isEmpty());
        rig.user = QStringLiteral("ann");
        // The user appears at 500 ms and the page is open by 600 ms, so the wait ends soon after
        // sign-in rather than running its full 2 seconds.
        rig.scheduler.advance(100);
        QCOMPARE(rig.pushed, QStringList{kTeamRoute});
        QVERIFY(logs.linesContaining(QStringLiteral("等了 2 秒")).isEmpty());

        // Nobody after 2 s: one line, and the page opens all the same.
        rig.user.clear();
        // Needs a new call id, because c1 has been handled and would be dropped as a repeat.
        rig.deliver(invitation("c2", "group-7", kNow));
        // At 1,900 ms the delivery is still waiting; the next 100 ms reach the 2,000 ms limit.
        rig.scheduler.advance(1900);
        QCOMPARE(rig.pushed.size(), 1);
        rig.scheduler.advance(100);
        QCOMPARE(rig.pushed.size(), 2);
        QVERIFY(logs.lines().contains(
            QStringLiteral("[群通话] 等了 2 秒还没恢复出登录用户，仍然试着进那个群通话页")));
    }

    void aHostThatGoesWhileWaitingOpensNothing()
    {
        PushRig rig;
        rig.user.clear();
        rig.start();
        rig.deliver(invitation("c1", "group-7", kNow));
        rig.delivery.reset();
        // Goes well past the 2 second limit, at which a living delivery would have opened the page
        // even without a user.
        rig.scheduler.advance(3000);
        QVERIFY(rig.pushed.isEmpty());
        // Destruction must also clear the tap handler, or a later tap would call into a destroyed
        // object.
        QVERIFY(!rig.presenter.onGroupCallTap());
    }

    void tapsAndTheLaunchPayloadAreDelivered()
    {
        PushRig rig;
        // Set before start(), which is what picks up the launch payload.
        rig.presenter.launchGroupCall = invitation("c1", "group-7", kNow);
        rig.start();
        QCOMPARE(rig.pushed, QStringList{kTeamRoute});
        QVERIFY(rig.presenter.onGroupCallTap());
        // Calls the installed handler as a tap would, bypassing deliver(), so the due work has to
        // be run by hand.
        rig.presenter.onGroupCallTap()(invitation("c2", "group-9", kNow));
        rig.scheduler.runDue();
        QCOMPARE(rig.pushed.size(), 2);
        QVERIFY(rig.pushed.at(1).startsWith(QStringLiteral("/message/group/call?id=group-9&name=")));
    }
};

// The tests need no GUI application. The .moc include below is required because the Q_OBJECT class
// is defined in a .cpp file.
QTEST_GUILESS_MAIN(GroupCallPushDeliveryTest)
#include "tst_group_call_push_delivery.moc"
