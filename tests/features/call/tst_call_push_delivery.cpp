/*
 * Hands JSON push payloads to a CallPushDelivery and checks which of them ring. PushRig wires it
 * to fakes that share one clock, so nothing depends on real time. A test calls deliver, which
 * spawns the coroutine and runs the work that is due, then reads three results: the invitations
 * the intake recorded, the phase of the current controller and the journal of the presenter. Tests
 * that need a wait move the scheduler on themselves.
 */
#include "domain/call/call_controller.h"
#include "domain/call/call_sync_service.h"
#include "features/call/call_push_delivery.h"
#include "fake_call_media_engine.h"
#include "fake_scheduler.h"
#include "recording_notification_presenter.h"

#include "core/util/spawn.h"

#include <QJsonDocument>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// A fixed "now" in milliseconds, so that the age of a payload is exact to the millisecond.
constexpr qint64 kNow = 1'700'000'000'000;

// Records the invitations that reach the intake and rings the controller
// with them, as the live intake does.
class RecordingIntake final : public CallSyncService {
public:
    explicit RecordingIntake(CallControllerSlot& slot) : slot_(slot) {}
    QList<QJsonObject> pushed;
    void start() override {}
    QCoro::Task<> handlePushedCalling(QJsonObject signal) override
    {
        // Recorded before the controller hears of it, so the count tells what was delivered even
        // when the controller is already busy with another call.
        pushed << signal;
        co_await slot_.current()->remote(parseCallSignal(signal), false);
    }

private:
    CallControllerSlot& slot_;
};

// Builds the payload as compact JSON text, with sendTime in epoch milliseconds as the clock gives
// it.
QString invitation(const QString& id, const QString& from, qint64 sendTime, bool video = false)
{
    QJsonObject fromUser{{QStringLiteral("id"), from}, {QStringLiteral("displayName"), QStringLiteral("Bob")}};
    // Without a caller the whole fromUser object is emptied, so its id key is missing and the name
    // goes too.
    if (from.isEmpty())
        fromUser = {};
    const QJsonObject map{
        {QStringLiteral("type"), QStringLiteral("webrtc")},
        {QStringLiteral("id"), id},
        {QStringLiteral("msg_id"), QStringLiteral("record-") + id},
        {QStringLiteral("sendTime"), sendTime},
        {QStringLiteral("fromUser"), fromUser},
        {QStringLiteral("extends"),
         QJsonObject{{QStringLiteral("event"), QStringLiteral("calling")},
                     {QStringLiteral("code"), 901},
                     {QStringLiteral("status"), 3},
                     {QStringLiteral("type"), video ? 1 : 0}}}};
    return QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact));
}

// The order of the members matters: the slot's controllers point at the tones, scheduler and
// clock, and the intake refers to the slot. Being declared later, each user is destroyed before
// what it uses, and the delivery goes first of all.
struct PushRig {
    FakeClock clock{kNow};
    FakeScheduler scheduler{clock};
    FakeCallTones tones;
    QStringList journal;
    RecordingNotificationPresenter presenter{journal};
    QString user = QStringLiteral("ann");
    CallControllerSlot slot{[this](const QString& id) {
        CallControllerParts p;
        p.engine = std::make_unique<FakeCallMediaEngine>();
        p.tones = &tones;
        p.scheduler = &scheduler;
        p.clock = &clock;
        p.toast = [](const QString&) {};
        p.settingsToast = [](const QString&) {};
        // The socket counts as ready at once and signals get an empty reply, so a call in these
        // tests does not depend on a server.
        p.waitForSocket = [](qint64) -> QCoro::Task<bool> { co_return true; };
        p.sendSignal = [](QJsonObject) -> QCoro::Task<QJsonObject> { co_return QJsonObject(); };
        return std::make_unique<CallController>(id, std::move(p));
    }, QStringLiteral("ann")};
    RecordingIntake intake{slot};
    CallPushDelivery delivery;

    PushRig()
    {
        CallPushDelivery::Parts parts;
        // Asked through a function rather than copied, so a test can sign the user out or in while
        // a delivery is waiting.
        parts.userId = [this] { return user; };
        parts.sync = &intake;
        parts.calls = &slot;
        parts.presenter = &presenter;
        parts.scheduler = &scheduler;
        parts.clock = &clock;
        delivery.start(std::move(parts));
        scheduler.runDue();
    }

    void deliver(const QString& payload)
    {
        // Spawned, not awaited: when deliver returns, the coroutine may still be waiting for a
        // user, and the test has to advance the scheduler to finish it.
        spawn(delivery.deliver(payload), QStringLiteral("test"));
        scheduler.runDue();
    }
};

} // namespace

class TestCallPushDelivery : public QObject {
    Q_OBJECT

private slots:
    void payloads_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<bool>("delivered");
        QTest::newRow("fresh invitation") << invitation(QStringLiteral("c1"), QStringLiteral("bob"), kNow - 1000) << true;
        // The age limit is inclusive: 50,000 ms still rings, while one millisecond more in the
        // next row does not.
        QTest::newRow("exactly 50 s old") << invitation(QStringLiteral("c1"), QStringLiteral("bob"), kNow - 50'000) << true;
        QTest::newRow("stale") << invitation(QStringLiteral("c1"), QStringLiteral("bob"), kNow - 50'001) << false;
        // The rig's user is ann, so an invitation from ann is her own call.
        QTest::newRow("own call") << invitation(QStringLiteral("c1"), QStringLiteral("ann"), kNow) << false;
        QTest::newRow("no caller") << invitation(QStringLiteral("c1"), QString(), kNow) << false;
        QTest::newRow("not json") << QStringLiteral("{\"type\": webrtc") << false;
        QTest::newRow("json list") << QStringLiteral("[1, 2]") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("a hangup") << invitation(QStringLiteral("c1"), QStringLiteral("bob"), kNow)
                                         .replace(QStringLiteral("calling"), QStringLiteral("hangup"))
                                  << false;
    }

    void payloads()
    {
        QFETCH(QString, payload);
        QFETCH(bool, delivered);
        PushRig rig;
        rig.deliver(payload);
        QCOMPARE(rig.intake.pushed.size(), delivered ? 1 : 0);
        QCOMPARE(rig.slot.current()->state().session.phase, delivered ? CallPhase::incoming : CallPhase::idle);
    }

    void aCallIsDeliveredOnceAndItsNoticeWithdrawn()
    {
        PushRig rig;
        // The video flag sets type 1 in the payload, which the controller must then show as a
        // video call.
        const QString payload = invitation(QStringLiteral("c7"), QStringLiteral("bob"), kNow, true);
        rig.deliver(payload);
        rig.deliver(payload);
        QCOMPARE(rig.intake.pushed.size(), 1);
        QVERIFY(rig.slot.current()->state().isVideo());
        QVERIFY(!rig.journal.contains(QStringLiteral("cancelIncomingCall")));
        // Refused: the ringing notification goes.
        spawn(rig.slot.current()->hangup(), QStringLiteral("test"));
        // Lets the spawned hangup run to its end before the journal is counted.
        rig.scheduler.runDue();
        QCOMPARE(rig.journal.count(QStringLiteral("cancelIncomingCall")), 1);
        // A payload without an id is never taken for a repeat.
        QJsonObject noId = QJsonDocument::fromJson(invitation(QString(), QStringLiteral("bob"), kNow).toUtf8()).object();
        // The key itself is taken out, so the two deliveries below are identical texts with no id
        // to compare. Both get through: 1 from before plus 2 makes 3.
        noId.remove(QStringLiteral("id"));
        const QString bare = QString::fromUtf8(QJsonDocument(noId).toJson(QJsonDocument::Compact));
        rig.deliver(bare);
        rig.deliver(bare);
        QCOMPARE(rig.intake.pushed.size(), 3);
    }

    void waitsTwoSecondsForTheUser()
    {
        PushRig rig;
        rig.user.clear();
        rig.deliver(invitation(QStringLiteral("c2"), QStringLiteral("bob"), kNow));
        QVERIFY(rig.intake.pushed.isEmpty());
        rig.scheduler.advance(1'000);
        rig.user = QStringLiteral("ann");
        // The user appears 1,000 ms into the wait and has to be noticed within the next 100 ms,
        // not at the end of the 2 s.
        rig.scheduler.advance(100);
        QCOMPARE(rig.intake.pushed.size(), 1);
        // Without a user it still goes on after 2 s.
        rig.user.clear();
        // A new id, so this cannot be dropped as a repeat of c2.
        rig.deliver(invitation(QStringLiteral("c3"), QStringLiteral("carol"), kNow));
        rig.scheduler.advance(1'900);
        QCOMPARE(rig.intake.pushed.size(), 1);
        // Brackets the limit: at 1,900 ms nothing more was pushed, at 2,100 ms the invitation has
        // gone through with the user still empty.
        rig.scheduler.advance(200);
        QCOMPARE(rig.intake.pushed.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestCallPushDelivery)
#include "tst_call_push_delivery.moc"
