// The window's one running group call: one session per window, a join that
// ends the running call first (racing joins included), the failed call
// nobody looks at, the one-to-one call that ends the group call, the time
// in the call and the host's one notification per turn. Real rooms of the
// fake SFU, one per group.
#include "domain/call/call_machine.h"
#include "domain/group_call/group_call_hub.h"
#include "domain/group_call/group_call_session.h"
#include "domain/group_call/group_call_session_host.h"
#include "group_call_host_rig.h"

#include <QPointer>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;
using Op = FakeSfuState::Operation;

class TestGroupCallSessionHost : public QObject {
    Q_OBJECT

private slots:
    // Joining the call that runs is a no-op: one controller, started once.
    void joiningTwiceMakesOneSession()
    {
        GroupCallHostRig rig;
        QVERIFY(rig.make());
        TaskProbe<GroupCallSession*> first(rig.host->join("group-g1", "Team"));
        TaskProbe<GroupCallSession*> second(rig.host->join("group-g1", "Team"));
        QVERIFY(rig.finish(first) && rig.finish(second));
        QCOMPARE(first.value(), second.value());
        rig.settle();
        QCOMPARE(rig.made.size(), 1);
        QCOMPARE(rig.sfu->callCount(Op::session), 2);
        QCOMPARE(first.value()->view().phase, SfuRoomPhase::joined);
        QCOMPARE(rig.host->sessionFor("group-g1"), first.value());
        QCOMPARE(rig.host->sessionFor("group-g2"), nullptr);
        QCOMPARE(first.value()->name(), QString("Team"));
        QCOMPARE(first.value()->memberCount(), 1);
    }

    // The first call is left, and its record written, before the second
    // one's controller is made.
    void joiningAnotherGroupLeavesFirst()
    {
        GroupCallHostRig rig;
        QVERIFY(rig.make());
        SfuClient& bob = rig.joinOther("g1", "bob");
        QVERIFY(rig.join("g1"));
        rig.settle();
        rig.advance(30'000);
        TaskProbe<SfuLeaveResult> left(bob.api->leave("g1", {}, true));
        QVERIFY(QTest::qWaitFor([&] { return left.done(); }));
        GroupCallSession* second = rig.join("g2");
        QVERIFY(second);
        rig.settle();
        QCOMPARE(rig.events, QStringList({"make g1 leaves 0", "record 2/30", "make g2 leaves 2"}));
        QCOMPARE(rig.host->current(), second);
        QVERIFY(!rig.inRoom("g1"));
        QVERIFY(rig.inRoom("g2"));
        QCOMPARE(rig.running(), 1);
    }

    // Two joins that both wait for the end of the running call: the second
    // finds no call and starts its own while the first still waits; once the
    // first call has left, only one call runs, and every other room was
    // left at the SFU.
    void racingJoins_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("calls");
        QTest::newRow("two other groups") << "g2" << "g3" << 3;
        QTest::newRow("the same other group twice") << "g2" << "g2" << 2;
    }

    void racingJoins()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        GroupCallHostRig rig;
        QVERIFY(rig.make());
        QVERIFY(rig.join("g1"));
        rig.settle();
        // The first call's leave takes a while.
        rig.sfu->failNext(Op::leave, FakeSfuState::Fault::held());
        TaskProbe<GroupCallSession*> a(rig.host->join("group-" + first, first));
        rig.settle();
        QVERIFY(!a.done());
        TaskProbe<GroupCallSession*> b(rig.host->join("group-" + second, second));
        QVERIFY(b.succeeded());
        rig.settle();
        QCOMPARE(b.value()->view().phase, SfuRoomPhase::joined);
        rig.server.releaseHeld();
        QVERIFY(rig.finish(a));
        rig.settle();

        // The first join wins: it asked first.
        GroupCallSession* running = rig.host->current();
        QVERIFY(running);
        QCOMPARE(running->conversationId(), "group-" + first);
        QCOMPARE(a.value(), running);
        QCOMPARE(running->view().phase, SfuRoomPhase::joined);
        QCOMPARE(rig.running(), 1);
        QTEST(int(rig.made.size()), "calls");
        for (const QString& group : {QString("g1"), QString("g2"), QString("g3")})
            QCOMPARE(rig.inRoom(group), group == first);
    }

    // A failed call stays while its page shows it (for a retry) and ends
    // once nobody looks at it.
    void aFailedCall_data()
    {
        QTest::addColumn<bool>("pageOpen");
        QTest::newRow("page closed") << false;
        QTest::newRow("page open") << true;
    }

    void aFailedCall()
    {
        QFETCH(bool, pageOpen);
        GroupCallHostRig rig;
        QVERIFY(rig.make());
        rig.sfu->failNext(Op::session, FakeSfuState::Fault::business(4001, "no room for you"));
        TaskProbe<GroupCallSession*> opened(pageOpen ? rig.host->openPage("group-g1", "Team")
                                                     : rig.host->join("group-g1", "Team"));
        QVERIFY(rig.finish(opened));
        rig.settle();
        QCOMPARE(rig.made.size(), 1);
        QCOMPARE(rig.host->current() != nullptr, pageOpen);
        QCOMPARE(rig.host->pageOpen(), pageOpen);
        if (!pageOpen)
            return;
        QVERIFY(rig.host->current()->failed());
        rig.host->closePage("group-g1");
        rig.settle();
        QCOMPARE(rig.host->current(), nullptr);
        QCOMPARE(rig.running(), 0);
    }

    // With the user's call in g1 and its page open, g2's page opens (the
    // banner's join): g1's call ends and the mark stays with g2's page all
    // along, so no pill covers it; g2's call fails and stays, failed, for a
    // retry until g2's page goes. g1's page, leaving after g2's came, takes
    // nothing of g2's with it.
    void anotherGroupsPageKeepsTheMark()
    {
        GroupCallHostRig rig;
        QVERIFY(rig.make());
        int pillShownAt = 0;
        QObject::connect(rig.host.get(), &GroupCallSessionHost::changed, [&] {
            if (rig.host->current() && !rig.host->pageOpen())
                ++pillShownAt;
        });
        TaskProbe<GroupCallSession*> first(rig.host->openPage("group-g1", "Team g1"));
        QVERIFY(rig.finish(first));
        rig.settle();
        QVERIFY(rig.inRoom("g1"));

        rig.sfu->failNext(Op::session, FakeSfuState::Fault::business(4001, "no room for you"));
        TaskProbe<GroupCallSession*> second(rig.host->openPage("group-g2", "Team g2"));
        QVERIFY(rig.finish(second));
        rig.settle();
        QVERIFY(!rig.inRoom("g1"));
        // Watched: it must not go while its page is open.
        const QPointer<GroupCallSession> failed = rig.host->current();
        QVERIFY(failed && failed->conversationId() == "group-g2");
        QVERIFY(failed->failed());
        QVERIFY(rig.host->pageOpen());

        rig.host->closePage("group-g1");
        rig.advance(60'000);
        QVERIFY(failed && rig.host->current() == failed);
        QVERIFY(rig.host->pageOpen());
        QCOMPARE(pillShownAt, 0);

        // The retry finds a room this time.
        TaskProbe<> retried(failed->controller().start());
        QVERIFY(rig.finish(retried));
        rig.settle();
        QCOMPARE(failed->view().phase, SfuRoomPhase::joined);
        QVERIFY(rig.inRoom("g2"));
        QCOMPARE(pillShownAt, 0);
        rig.host->closePage("group-g2");
        rig.settle();
        QVERIFY(!rig.host->pageOpen());
        QVERIFY(failed && rig.host->current() == failed);
        QVERIFY(pillShownAt > 0);
    }

    // Only a one-to-one call that is under way ends the group call.
    void aOneToOneCall_data()
    {
        QTest::addColumn<CallPhase>("phase");
        QTest::addColumn<bool>("ends");
        QTest::newRow("idle") << CallPhase::idle << false;
        QTest::newRow("outgoing") << CallPhase::outgoing << true;
        QTest::newRow("incoming") << CallPhase::incoming << true;
        QTest::newRow("connecting") << CallPhase::connecting << true;
        QTest::newRow("connected") << CallPhase::connected << true;
        QTest::newRow("ended") << CallPhase::ended << false;
    }

    void aOneToOneCall()
    {
        QFETCH(CallPhase, phase);
        QFETCH(bool, ends);
        GroupCallHostRig rig;
        QVERIFY(rig.make());
        QVERIFY(rig.join("g1"));
        rig.settle();
        CallSession call;
        call.phase = phase;
        rig.oneToOne(call.isActive());
        rig.settle();
        QCOMPARE(rig.host->current() == nullptr, ends);
        QCOMPARE(rig.inRoom("g1"), !ends);
        // With no group call, nothing to end.
        rig.oneToOne(true);
    }

    // Her hang-up's leave is refused, so the SFU still lists what this
    // client held in the room. That makes no running call of the group; a
    // member still talking there does, and so does another client of her
    // own account.
    void aRefusedLeaveLeavesNoCallOfItsOwn_data()
    {
        QTest::addColumn<QString>("stillThere");
        QTest::addColumn<bool>("live");
        QTest::newRow("she was alone") << "" << false;
        QTest::newRow("another member talks on") << "bob" << true;
        QTest::newRow("her other client is in the call") << "her other client" << true;
    }

    void aRefusedLeaveLeavesNoCallOfItsOwn()
    {
        QFETCH(QString, stillThere);
        GroupCallHostRig rig;
        QVERIFY(rig.make(true));
        QVERIFY(rig.join("g1"));
        rig.settle();
        std::optional<SfuClient> other;
        if (stillThere == u"bob") {
            rig.joinOther("g1", "bob");
        } else if (!stillThere.isEmpty()) {
            other.emplace(rig.server.origin(), rig.prefs.scheduler, *rig.sessions->user(rig.me),
                          rig.sessions->issueToken(rig.me));
            TaskProbe<QString> session(other->api->createSession("publish", "g1"));
            QVERIFY(QTest::qWaitFor([&] { return session.done(); }, 10000) && session.succeeded());
        }
        rig.sfu->failNext(Op::leave, FakeSfuState::Fault::serverError());
        TaskProbe<> ended(rig.host->end());
        QVERIFY(rig.finish(ended));
        rig.settle();
        QVERIFY(rig.inRoom("g1"));
        QTEST(rig.presence->liveIn("group-g1").has_value(), "live");
        QVERIFY(!rig.presence->pendingInvite());
    }

    // Zero while joining, then the time since the first joined phase; a
    // rebuild does not restart it.
    void elapsedTime()
    {
        GroupCallHostRig rig;
        QVERIFY(rig.make());
        TaskProbe<GroupCallSession*> joining(rig.host->join("group-g1", "Team"));
        QVERIFY(joining.succeeded());
        GroupCallSession* session = joining.value();
        // Time passes before the SFU answered anything.
        rig.prefs.scheduler.advance(4'000);
        QCOMPARE(session->view().phase, SfuRoomPhase::joining);
        QCOMPARE(session->elapsedMs(), qint64(0));
        QCOMPARE(session->startedAtMs(), std::nullopt);
        rig.settle();
        QCOMPARE(session->view().phase, SfuRoomPhase::joined);
        const qint64 joinedAt = rig.prefs.clock.nowMs();
        QCOMPARE(session->startedAtMs(), joinedAt);
        rig.advance(7'000);
        QCOMPARE(session->elapsedMs(), qint64(7'000));

        // The SFU lost the receive session: a new member's subscription
        // rebuilds that side.
        QList<SfuRoomPhase> phases;
        connect(session, &GroupCallSession::changed,
                [&] { phases << session->view().phase; });
        rig.sfu->failNext(Op::subscribe, FakeSfuState::Fault::business(4002, "no such session"));
        rig.sfu->seedPublisher("g1", rig.sessions->addUser("bob", "pw", "Bob"), {"mic"});
        rig.advance(5'000);
        QVERIFY(phases.contains(SfuRoomPhase::rebuilding));
        QCOMPARE(session->view().phase, SfuRoomPhase::joined);
        QCOMPARE(session->startedAtMs(), joinedAt);
        QCOMPARE(session->elapsedMs(), rig.prefs.clock.nowMs() - joinedAt);
    }

    // The screens watch the host alone: every change of the running call's
    // view, not only of its phase, reaches them, and what they read then is
    // the new view.
    void notifiesOnEveryViewChange()
    {
        GroupCallHostRig rig;
        QVERIFY(rig.make());
        GroupCallSession* session = rig.join("g1");
        QVERIFY(session);
        rig.settle();
        QCOMPARE(session->view().phase, SfuRoomPhase::joined);
        QStringList seen;
        connect(rig.host.get(), &GroupCallSessionHost::changed, [&] {
            const GroupCallSession* s = rig.host->current();
            seen << QStringLiteral("%1 mic %2 members %3")
                        .arg(sfuRoomPhaseName(s->view().phase))
                        .arg(s->view().micOn ? "on" : "off")
                        .arg(s->memberCount());
        });
        const auto changedOnce = [&](const QString& expected) {
            rig.settle();
            return !seen.isEmpty() && seen.last() == expected;
        };

        TaskProbe<> off(session->controller().toggleMicrophone());
        QVERIFY(rig.finish(off));
        QVERIFY2(changedOnce(QStringLiteral("joined mic off members 1")), qPrintable(seen.join(u'|')));
        const qsizetype afterMute = seen.size();

        rig.joinOther("g1", "bob");
        rig.advance(5'000);
        QVERIFY2(changedOnce(QStringLiteral("joined mic off members 2")), qPrintable(seen.join(u'|')));
        QVERIFY(seen.size() > afterMute);

        TaskProbe<> on(session->controller().toggleMicrophone());
        QVERIFY(rig.finish(on));
        QVERIFY2(changedOnce(QStringLiteral("joined mic on members 2")), qPrintable(seen.join(u'|')));
        // Not a phase among them changed.
        for (const QString& line : seen)
            QVERIFY(line.startsWith(u"joined "));
    }

    // Busy from the join until the end begins; however many changes one
    // turn makes, the host tells its listeners once.
    void busyAndOneNotificationPerTurn()
    {
        GroupCallHostRig rig;
        QVERIFY(rig.make());
        GroupCallBusyNotifier busy(*rig.host);
        QList<bool> told;
        connect(&busy, &GroupCallBusyNotifier::busyChanged, [&](bool now) { told << now; });
        QVERIFY(!busy.busy());

        TaskProbe<GroupCallSession*> opened(rig.host->openPage("group-g1", "Team"));
        QVERIFY(opened.succeeded());
        rig.host->closePage("group-g1");
        QVERIFY(busy.busy());
        QCOMPARE(rig.changes, 0);
        rig.prefs.scheduler.runDue();
        QCOMPARE(rig.changes, 1);
        QCOMPARE(told, QList<bool>{true});
        rig.settle();

        TaskProbe<> ending(rig.host->end());
        // Forgotten at once, while it still leaves.
        QVERIFY(!busy.busy());
        QCOMPARE(rig.host->current(), nullptr);
        QVERIFY(rig.finish(ending));
        rig.settle();
        QCOMPARE(told, QList<bool>({true, false}));
        QVERIFY(!rig.inRoom("g1"));
        QCOMPARE(rig.running(), 0);
        // Nothing left to end.
        TaskProbe<> again(rig.host->end());
        QVERIFY(again.succeeded());
    }
};

QTEST_GUILESS_MAIN(TestGroupCallSessionHost)
#include "tst_group_call_session_host.moc"
