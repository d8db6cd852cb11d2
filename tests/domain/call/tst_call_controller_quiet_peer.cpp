// What the call controller makes of a peer its engine stops hearing: the
// call shows that it reconnects, and one given up ends as a failed
// connection does.
#include "domain/call/call_controller.h"
#include "fake_call_media_engine.h"
#include "fake_scheduler.h"

#include "core/util/spawn.h"
#include "domain/call/call_signal.h"

#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// Each signal carries the same id, msgId and sender, so a later offer belongs to the call that the
// earlier calling signal opened. Only a calling signal gets a status and only an offer gets an
// sdp; other events leave both at their defaults.
CallSignal fromBob(const QString& event, qint64 code = 0)
{
    CallSignal s;
    s.event = event;
    s.id = QStringLiteral("call-7");
    s.msgId = QStringLiteral("record-7");
    s.fromId = QStringLiteral("bob");
    s.fromName = QStringLiteral("Bob");
    s.code = code;
    s.type = 1;
    if (event == u"calling")
        s.status = 3;
    if (event == u"offer")
        s.sdp = QStringLiteral("v=0 bob");
    return s;
}

// Ann's controller over a recording engine on fake time; Bob calls her.
struct QuietRig {
    FakeClock clock;
    // Built from clock, so clock must stay declared above it: members are initialised in
    // declaration order.
    FakeScheduler scheduler{clock};
    FakeCallTones tones;
    // Not owned here. The engine itself is moved into the parts handed to the controller, and this
    // pointer lets a test play the engine's side.
    FakeCallMediaEngine* engine = nullptr;
    QList<QJsonObject> sent;
    QStringList toasts;
    // Declared last so that it is destroyed first, while the clock, scheduler, tones and lists
    // that its parts point into still exist.
    std::unique_ptr<CallController> controller;

    QuietRig()
    {
        CallControllerParts parts;
        auto owned = std::make_unique<FakeCallMediaEngine>();
        // Taken before the move, because owned is null afterwards.
        engine = owned.get();
        parts.engine = std::move(owned);
        parts.tones = &tones;
        parts.scheduler = &scheduler;
        parts.clock = &clock;
        parts.toast = [this](const QString& key) { toasts << key; };
        parts.settingsToast = [](const QString&) {};
        parts.waitForSocket = [](qint64) -> QCoro::Task<bool> { co_return true; };
        // Records the request before replying, with the same msg_id that fromBob puts in its
        // signals, so both sides name one record.
        parts.sendSignal = [this](QJsonObject request) -> QCoro::Task<QJsonObject> {
            sent << request;
            co_return QJsonObject{{QStringLiteral("msg_id"), QStringLiteral("record-7")}};
        };
        controller = std::make_unique<CallController>(QStringLiteral("ann"), std::move(parts));
    }

    // Starting the task may leave work queued on the fake scheduler; running what is due lets a
    // test check the state right after this returns.
    void run(QCoro::Task<> task)
    {
        spawn(std::move(task), QStringLiteral("test"));
        scheduler.runDue();
    }

    void ring() { run(controller->remote(fromBob(QStringLiteral("calling"), 901), false)); }

    // The order follows a real incoming call: it rings, Ann accepts, Bob's offer arrives, and then
    // the engine reports the connection by hand.
    void connect()
    {
        ring();
        run(controller->accept());
        run(controller->remote(fromBob(QStringLiteral("offer")), false));
        engine->onConnected();
        scheduler.runDue();
    }

    // True means the engine has stopped hearing the peer, false that it hears the peer again.
    void quiet(bool on)
    {
        engine->onReconnecting(on);
        scheduler.runDue();
    }

    [[nodiscard]] const CallViewState& state() const { return controller->state(); }

    // Counts events, not occurrences: an event that holds the text twice still adds one.
    [[nodiscard]] int timelineCount(const QString& text) const
    {
        int n = 0;
        for (const CallDiagnosticsEvent& e : controller->diagnostics().events)
            n += e.text.contains(text) ? 1 : 0;
        return n;
    }

    // Codes come in sending order, so comparing with a one-element list also proves that no second
    // hangup went out.
    [[nodiscard]] QList<qint64> hangupCodes() const
    {
        QList<qint64> codes;
        for (const QJsonObject& r : sent)
            if (r.value(u"event").toString() == u"hangup")
                codes << r.value(u"code").toInteger();
        return codes;
    }
};

} // namespace

class TestCallControllerQuietPeer : public QObject {
    Q_OBJECT

private slots:
    // The engine's word on a quiet peer in each turn of a call.
    void aQuietPeer_data()
    {
        QTest::addColumn<QString>("course");
        QTest::newRow("heard again: the call goes on") << QStringLiteral("back");
        QTest::newRow("given up: ended as a failed connection") << QStringLiteral("lost");
        QTest::newRow("while it rings: nothing to show") << QStringLiteral("ringing");
    }

    // Runs once per data row with a fresh rig. Any course other than ringing or back falls through
    // to the given-up path.
    void aQuietPeer()
    {
        QFETCH(QString, course);
        QuietRig rig;
        if (course == u"ringing") {
            rig.ring();
            rig.quiet(true);
            QCOMPARE(rig.state().session.phase, CallPhase::incoming);
            QVERIFY(!rig.state().reconnecting);
            QCOMPARE(rig.timelineCount(QStringLiteral("对方没有回应了")), 0);
            return;
        }

        rig.connect();
        QCOMPARE(rig.state().session.phase, CallPhase::connected);
        QVERIFY(!rig.state().reconnecting);
        rig.quiet(true);
        QVERIFY(rig.state().reconnecting);
        // Reconnecting is a flag beside the phase, so the call still counts as connected while the
        // peer is quiet.
        QCOMPARE(rig.state().session.phase, CallPhase::connected);
        QCOMPARE(rig.timelineCount(QStringLiteral("对方没有回应了")), 1);

        if (course == u"back") {
            rig.quiet(false);
            QVERIFY(!rig.state().reconnecting);
            QCOMPARE(rig.state().session.phase, CallPhase::connected);
            QCOMPARE(rig.timelineCount(QStringLiteral("对方又有回应了")), 1);
            QVERIFY(rig.toasts.isEmpty());
            QVERIFY(rig.hangupCodes().isEmpty());
            return;
        }

        // Fails without a quiet(false) first, so the reconnecting flag checked below has to be
        // cleared by the ending itself.
        rig.engine->onConnectionFailed(
            CallMediaException(QStringLiteral("对方一直没有回应（连通检查也没有应答），连接已断")));
        rig.scheduler.runDue();
        QCOMPARE(rig.state().session.phase, CallPhase::ended);
        QVERIFY(!rig.state().reconnecting);
        QCOMPARE(rig.toasts, QStringList{QStringLiteral("network.disconnect")});
        QCOMPARE(rig.hangupCodes(), QList<qint64>{906});
        // What the engine says of the call it gave up changes nothing.
        rig.quiet(true);
        // The count stays at 1, from the quiet spell before the failure: a late true adds no
        // event, and neither report sends another hangup.
        rig.quiet(false);
        QVERIFY(!rig.state().reconnecting);
        QCOMPARE(rig.timelineCount(QStringLiteral("对方没有回应了")), 1);
        QCOMPARE(rig.hangupCodes(), QList<qint64>{906});
    }
};

QTEST_MAIN(TestCallControllerQuietPeer)
#include "tst_call_controller_quiet_peer.moc"
