#include "domain/call/call_controller.h"
#include "call_relay.h"
#include "fake_call_media_engine.h"
#include "fake_scheduler.h"
#include "gate.h"

#include "core/util/spawn.h"
#include "domain/call/call_signal.h"
#include "features/call/call_page_texts.h"

#include <QJsonArray>
#include <QTest>

#include <stdexcept>

using namespace tessaro;
using namespace tessaro::test;

namespace {

const QString kPeer = QStringLiteral("bob");
const QString kMe = QStringLiteral("ann");
const QString kHostLine = QStringLiteral("candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host");

CallSignal signalFromPeer(const QString& event, const QString& callId, qint64 code = 0,
                          qint64 type = 0)
{
    CallSignal s;
    s.event = event;
    s.id = callId;
    s.msgId = QStringLiteral("record-1");
    s.fromId = kPeer;
    s.fromName = QStringLiteral("Bob");
    s.code = code;
    s.type = type;
    if (event == u"calling")
        s.status = 3;
    return s;
}

// One controller over fakes on fake time.
struct Rig {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakeCallTones tones;
    FakeCallMediaEngine* engine = nullptr;
    QList<QJsonObject> sent;
    // Event -> how many of its next sends fail.
    QHash<QString, int> failNext;
    // Event -> the gate its next send waits at before the server answers.
    QHash<QString, Gate*> holdNext;
    QJsonObject reply{{QStringLiteral("msg_id"), QStringLiteral("record-1")}};
    // Set: the server's side of a post that gets through; it answers in
    // place of `reply`.
    std::function<QJsonObject(const QJsonObject&)> server;
    QStringList toasts;
    QStringList settingsToasts;
    QList<qint64> socketWaits;
    bool socketConnects = true;
    std::unique_ptr<CallController> controller;

    CallControllerParts parts()
    {
        CallControllerParts p;
        auto fake = std::make_unique<FakeCallMediaEngine>();
        engine = fake.get();
        p.engine = std::move(fake);
        p.tones = &tones;
        p.scheduler = &scheduler;
        p.clock = &clock;
        p.toast = [this](const QString& key) { toasts << key; };
        p.settingsToast = [this](const QString& key) { settingsToasts << key; };
        p.waitForSocket = [this](qint64 ms) -> QCoro::Task<bool> {
            socketWaits << ms;
            co_return socketConnects;
        };
        p.sendSignal = [this](QJsonObject request) -> QCoro::Task<QJsonObject> {
            sent << request;
            const QString event = request.value(u"event").toString();
            if (Gate* gate = holdNext.take(event))
                co_await gate->wait();
            if (failNext.value(event) > 0) {
                --failNext[event];
                throw std::runtime_error("network down");
            }
            co_return server ? server(request) : reply;
        };
        return p;
    }

    explicit Rig(bool ownController = true, const QString& me = kMe)
    {
        if (ownController)
            controller = std::make_unique<CallController>(me, parts());
    }

    CallController& c() { return *controller; }

    void run(QCoro::Task<> task)
    {
        spawn(std::move(task), QStringLiteral("test"));
        scheduler.runDue();
    }

    void advance(qint64 ms)
    {
        scheduler.advance(ms);
        scheduler.runDue();
    }

    [[nodiscard]] QStringList events() const
    {
        QStringList out;
        for (const QJsonObject& r : sent)
            out << r.value(u"event").toString();
        return out;
    }

    [[nodiscard]] QJsonObject lastSent(const QString& event) const
    {
        for (auto it = sent.crbegin(); it != sent.crend(); ++it)
            if (it->value(u"event").toString() == event)
                return *it;
        return {};
    }

    [[nodiscard]] CallPhase phase() const { return controller->state().session.phase; }

    [[nodiscard]] bool timelineHas(const QString& text) const
    {
        for (const CallDiagnosticsEvent& e : controller->diagnostics().events)
            if (e.text.contains(text))
                return true;
        return false;
    }

    void call(qint64 type = 0)
    {
        CallStart start;
        start.peerId = kPeer;
        start.peerName = QStringLiteral("Bob");
        start.type = type;
        run(controller->start(start));
    }

    // As the caller, up to the peer's acceptance (an offer went out).
    void callAndGetAccepted(qint64 type = 0)
    {
        call(type);
        run(controller->remote(signalFromPeer(QStringLiteral("acceptRtc"), c().session().id, 904, type),
                               false));
    }

    void ringAndAccept(qint64 type = 0)
    {
        run(controller->remote(signalFromPeer(QStringLiteral("calling"), QStringLiteral("call-9"), 901, type),
                               false));
        run(controller->accept());
    }
};

} // namespace

// Ann and Bob on one server: a post that gets through is relayed to the
// other side at once, before it is answered, as the server does. Their
// media are one connection: closing Ann's breaks Bob's that moment.
struct Pair {
    Rig ann;
    Rig bob{true, kPeer};
    CallRelay relay{[](const QString& user) { return QList<int>{user == kMe ? 0 : 1}; },
                    [](const QString& user) {
                        return QJsonObject{{QStringLiteral("id"), user},
                                           {QStringLiteral("displayName"), user}};
                    }};

    Pair()
    {
        ann.server = [this](const QJsonObject& request) { return pass(ann, request); };
        bob.server = [this](const QJsonObject& request) { return pass(bob, request); };
        ann.engine->peer = bob.engine;
        bob.engine->peer = ann.engine;
    }

    QJsonObject pass(Rig& from, const QJsonObject& request)
    {
        const CallRelay::Result result =
            relay.relay(from.c().ownUserId(), &from == &ann ? 0 : 1, request, 1'700'000'000'000);
        for (const CallRelay::Delivery& delivery : result.deliveries) {
            Rig& to = delivery.device == 0 ? ann : bob;
            spawn(to.c().remote(parseCallSignal(delivery.data), false), QStringLiteral("test relay"));
        }
        return result.reply;
    }

    // Ann calls, Bob answers, and the connection comes up on both sides.
    void connect()
    {
        CallStart start;
        start.peerId = kPeer;
        start.peerName = QStringLiteral("Bob");
        ann.run(ann.c().start(start));
        bob.run(bob.c().accept());
        ann.scheduler.runDue();
        ann.engine->onConnected();
        bob.engine->onConnected();
        ann.scheduler.runDue();
        bob.scheduler.runDue();
    }
};

class TestCallController : public QObject {
    Q_OBJECT

private slots:
    void dialGivesUpAtTheSixtiethTick()
    {
        Rig rig;
        rig.call();
        QCOMPARE(rig.events(), QStringList{QStringLiteral("calling")});
        QCOMPARE(rig.tones.calls, QStringList{QStringLiteral("ring")});
        rig.advance(59'000);
        QCOMPARE(rig.phase(), CallPhase::outgoing);
        QCOMPARE(rig.events(), QStringList{QStringLiteral("calling")});
        rig.advance(1'000);
        QCOMPARE(rig.events(), (QStringList{QStringLiteral("calling"), QStringLiteral("hangup")}));
        QCOMPARE(rig.lastSent(QStringLiteral("hangup")).value(u"code").toInteger(), 902);
        QCOMPARE(rig.phase(), CallPhase::ended);
        QCOMPARE(rig.tones.calls.last(), QStringLiteral("hangup"));
        rig.advance(120'000);
        QCOMPARE(rig.sent.size(), 2);
        QVERIFY(rig.timelineHas(QStringLiteral("通话结束：902 取消或拨号超时")));
    }

    void unansweredRingStopsAfterFortyFiveSecondsWithoutSignal()
    {
        Rig rig;
        rig.run(rig.c().remote(signalFromPeer(QStringLiteral("calling"), QStringLiteral("call-9"), 901),
                               false));
        QCOMPARE(rig.phase(), CallPhase::incoming);
        QVERIFY(rig.tones.ringing);
        rig.advance(44'999);
        QCOMPARE(rig.phase(), CallPhase::incoming);
        rig.advance(1);
        QCOMPARE(rig.phase(), CallPhase::ended);
        QVERIFY(!rig.tones.ringing);
        QVERIFY(rig.sent.isEmpty());
        // The ended session stays on show until the page resets it.
        rig.advance(60'000);
        QCOMPARE(rig.phase(), CallPhase::ended);
        rig.run(rig.c().reset());
        QCOMPARE(rig.phase(), CallPhase::idle);
        QVERIFY(rig.engine->calls.contains(QStringLiteral("close")));
    }

    void candidateSendsAreRetriedThreeTimesAtMost_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<int>("retryEvents");
        QTest::addColumn<int>("failed");
        QTest::newRow("first try") << 0 << 1 << 0 << 0;
        QTest::newRow("second try") << 1 << 2 << 1 << 0;
        QTest::newRow("third try") << 2 << 3 << 2 << 0;
        QTest::newRow("never") << 5 << 3 << 2 << 1;
    }

    void candidateSendsAreRetriedThreeTimesAtMost()
    {
        QFETCH(int, failures);
        QFETCH(int, attempts);
        QFETCH(int, retryEvents);
        QFETCH(int, failed);
        Rig rig;
        rig.callAndGetAccepted();
        QCOMPARE(rig.phase(), CallPhase::connecting);
        rig.failNext.insert(QStringLiteral("iceCandidate"), failures);
        rig.engine->gather(kHostLine);
        rig.scheduler.runDue();
        QCOMPARE(rig.events().count(QStringLiteral("iceCandidate")), attempts);
        int retries = 0;
        for (const CallDiagnosticsEvent& e : rig.c().diagnostics().events)
            retries += e.text.contains(QStringLiteral("次未发出，重试")) ? 1 : 0;
        QCOMPARE(retries, retryEvents);
        int failedCount = 0;
        for (const auto& [event, count] : rig.c().diagnostics().signalsFailed)
            failedCount += event == u"iceCandidate" ? count : 0;
        QCOMPARE(failedCount, failed);
        // The candidate line and its kind are in the record either way.
        QCOMPARE(rig.c().diagnostics().localCandidateCount(), 1);
    }

    void candidatesKeepTheirOrder()
    {
        Rig rig;
        rig.callAndGetAccepted();
        for (int i = 1; i <= 3; ++i)
            rig.engine->gather(QStringLiteral("candidate:%1 1 udp 1 127.0.0.1 5000%1 typ host").arg(i));
        rig.scheduler.runDue();
        QStringList lines;
        for (const QJsonObject& r : rig.sent)
            if (r.value(u"event").toString() == u"iceCandidate")
                lines << r.value(u"iceCandidate").toString().section(QStringLiteral("candidate:"), 1).left(1);
        QCOMPARE(lines, (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    }

    void nothingGoesOutAfterTheEnd()
    {
        Rig rig;
        rig.callAndGetAccepted();
        rig.run(rig.c().hangup());
        QCOMPARE(rig.lastSent(QStringLiteral("hangup")).value(u"code").toInteger(), 906);
        const qsizetype before = rig.sent.size();
        rig.engine->gather(kHostLine);
        CallSignal answer = signalFromPeer(QStringLiteral("answer"), rig.c().session().id);
        answer.sdp = QStringLiteral("v=0 late");
        rig.run(rig.c().remote(answer, false));
        rig.run(rig.c().hangup());
        rig.advance(120'000);
        QCOMPARE(rig.sent.size(), before);
        // After dispose not even a new call goes out.
        rig.run(rig.c().dispose());
        rig.call();
        rig.run(rig.c().hangup());
        QCOMPARE(rig.sent.size(), before);
    }

    // The page goes (reset) or the user changes (dispose) while the media
    // are still opening: when the open ends later, the old call must neither
    // invite, answer nor hang up, and nothing of it may reach a next call.
    void aStopDuringTheMediaOpenLeavesNothingBehind_data()
    {
        QTest::addColumn<bool>("caller");
        QTest::addColumn<bool>("dispose");
        QTest::newRow("caller, page removed") << true << false;
        QTest::newRow("callee, page removed") << false << false;
        QTest::newRow("caller, user changed") << true << true;
        QTest::newRow("callee, user changed") << false << true;
    }

    void aStopDuringTheMediaOpenLeavesNothingBehind()
    {
        QFETCH(bool, caller);
        QFETCH(bool, dispose);
        Rig rig;
        Gate opening;
        rig.engine->openGate = &opening;
        if (caller)
            rig.call();
        else
            rig.ringAndAccept();
        QCOMPARE(rig.engine->calls.last(), QStringLiteral("open(voice)"));
        QVERIFY(rig.sent.isEmpty());

        rig.run(dispose ? rig.c().dispose() : rig.c().reset());
        QVERIFY(!rig.tones.ringing);
        if (!dispose)
            QCOMPARE(rig.phase(), CallPhase::idle);
        // A caller's next call starts before the old open ends (a callee's
        // line stays held by its caller after a reset).
        const bool next = caller && !dispose;
        if (next) {
            rig.call();
            QCOMPARE(rig.events(), QStringList{QStringLiteral("calling")});
        }
        const QList<QJsonObject> before = rig.sent;
        const QString nextCall = next ? rig.c().session().id : QString();

        opening.release();
        rig.scheduler.runDue();
        rig.advance(30'000);
        QCOMPARE(rig.sent, before);
        QVERIFY(rig.toasts.isEmpty());
        QVERIFY(rig.settingsToasts.isEmpty());
        QVERIFY(!rig.timelineHas(QStringLiteral("取本机媒体失败")));
        if (!next) {
            QVERIFY(!rig.engine->open_);
            rig.advance(120'000);
            QVERIFY(rig.sent.isEmpty());
            if (!dispose)
                QCOMPARE(rig.phase(), CallPhase::idle);
            return;
        }
        // The next call goes on as if the old one never was.
        QCOMPARE(rig.phase(), CallPhase::outgoing);
        QCOMPARE(rig.c().session().id, nextCall);
        QVERIFY(rig.engine->open_);
        QVERIFY(rig.tones.ringing);
        // Its own dial still gives up on its own time, once.
        rig.advance(30'000);
        QCOMPARE(rig.events(), (QStringList{QStringLiteral("calling"), QStringLiteral("hangup")}));
        QCOMPARE(rig.lastSent(QStringLiteral("hangup")).value(u"id").toString(), nextCall);
    }

    // The page of a call that ended goes at once, while the end's effects
    // still wait for the hang-up to reach the server: the hang-up tone
    // still comes, once, unless a next call began meanwhile.
    void theEndOfACallOutlivesItsPage_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("nextCall");
        QTest::addColumn<int>("tones");
        QTest::newRow("cancelled dial") << false << false << 1;
        QTest::newRow("hung up in the call") << true << false << 1;
        QTest::newRow("a next call began") << true << true << 0;
    }

    void theEndOfACallOutlivesItsPage()
    {
        QFETCH(bool, connected);
        QFETCH(bool, nextCall);
        QFETCH(int, tones);
        Rig rig;
        if (connected)
            rig.callAndGetAccepted();
        else
            rig.call();
        Gate server;
        rig.holdNext.insert(QStringLiteral("hangup"), &server);
        rig.run(rig.c().hangup());
        QCOMPARE(rig.phase(), CallPhase::ended);
        QCOMPARE(rig.lastSent(QStringLiteral("hangup")).value(u"code").toInteger(), connected ? 906 : 902);
        rig.run(rig.c().reset());
        QCOMPARE(rig.phase(), CallPhase::idle);
        QVERIFY(!rig.tones.ringing);
        // The media stay until the hang-up reached the server; a next call
        // closes them before it opens its own.
        QVERIFY(!rig.engine->calls.contains(QStringLiteral("close")));
        if (nextCall) {
            rig.call();
            const qsizetype close = rig.engine->calls.indexOf(QStringLiteral("close"));
            QVERIFY(close >= 0);
            QCOMPARE(rig.engine->calls.lastIndexOf(QStringLiteral("open(voice)")), close + 1);
        }
        const QStringList events = rig.events();
        server.release();
        rig.scheduler.runDue();
        QCOMPARE(rig.engine->calls.count(QStringLiteral("close")), 1);
        QCOMPARE(rig.engine->open_, nextCall);
        QCOMPARE(rig.tones.calls.count(QStringLiteral("hangup")), tones);
        QCOMPARE(rig.events(), events);
        if (nextCall) {
            // The old end touches nothing of the new call.
            QCOMPARE(rig.phase(), CallPhase::outgoing);
            QVERIFY(rig.tones.ringing);
            rig.advance(59'000);
            QCOMPARE(rig.phase(), CallPhase::outgoing);
            return;
        }
        rig.advance(5'000);
        QCOMPARE(rig.tones.calls.count(QStringLiteral("hangup")), 1);
        // A page closed after a fully ended call adds no second tone, and
        // a page closed during a live call sounds none.
        rig.call();
        rig.run(rig.c().hangup());
        rig.run(rig.c().reset());
        QCOMPARE(rig.tones.calls.count(QStringLiteral("hangup")), 2);
        rig.call();
        rig.run(rig.c().reset());
        QCOMPARE(rig.tones.calls.count(QStringLiteral("hangup")), 2);
    }

    // A call ends and its page goes; the reset still waits for the ring to
    // stop or for the media to close when the call back comes, from the peer
    // or from the user. The call back rings, never answered busy; the old
    // reset finishing later neither wipes it nor closes its media, and it
    // connects.
    void aCallBackDuringTheResetRingsAndConnects_data()
    {
        QTest::addColumn<bool>("closeHeld");
        QTest::addColumn<bool>("peerCallsBack");
        QTest::newRow("ring stop held, peer calls back") << false << true;
        QTest::newRow("ring stop held, user calls back") << false << false;
        QTest::newRow("media close held, peer calls back") << true << true;
        QTest::newRow("media close held, user calls back") << true << false;
    }

    void aCallBackDuringTheResetRingsAndConnects()
    {
        QFETCH(bool, closeHeld);
        QFETCH(bool, peerCallsBack);
        Rig rig;
        rig.callAndGetAccepted();
        rig.engine->onConnected();
        rig.scheduler.runDue();
        QCOMPARE(rig.phase(), CallPhase::connected);
        // The one who does not call back hangs up.
        if (peerCallsBack)
            rig.run(rig.c().hangup());
        else
            rig.run(rig.c().remote(signalFromPeer(QStringLiteral("hangup"), rig.c().session().id, 906),
                                   false));
        QCOMPARE(rig.phase(), CallPhase::ended);

        Gate held;
        if (closeHeld)
            rig.engine->closeGate = &held;
        else
            rig.tones.stopGate = &held;
        rig.run(rig.c().reset());

        if (peerCallsBack)
            rig.run(rig.c().remote(signalFromPeer(QStringLiteral("calling"), QStringLiteral("call-10"), 901),
                                   false));
        else
            rig.call();
        const CallPhase ringing = peerCallsBack ? CallPhase::incoming : CallPhase::outgoing;
        QCOMPARE(rig.phase(), ringing);
        const QString callBack = rig.c().session().id;
        QVERIFY(!callBack.isEmpty());
        // An incoming call rings at once; the user's own dials once its media
        // are open, which waits for the old media's close.
        if (peerCallsBack)
            QVERIFY(rig.tones.ringing);

        held.release();
        rig.scheduler.runDue();
        QCOMPARE(rig.phase(), ringing);
        QCOMPARE(rig.c().session().id, callBack);
        QVERIFY(rig.tones.ringing);
        QVERIFY(!rig.events().contains(QStringLiteral("busy")));
        QVERIFY(rig.toasts.isEmpty());
        if (!peerCallsBack) {
            QCOMPARE(rig.events().last(), QStringLiteral("calling"));
            QCOMPARE(rig.lastSent(QStringLiteral("calling")).value(u"id").toString(), callBack);
        }

        if (peerCallsBack)
            rig.run(rig.c().accept());
        else
            rig.run(rig.c().remote(signalFromPeer(QStringLiteral("acceptRtc"), callBack, 904), false));
        rig.engine->onConnected();
        rig.scheduler.runDue();
        QCOMPARE(rig.phase(), CallPhase::connected);
        QCOMPARE(rig.c().session().id, callBack);
        // The old call's media closed once, before the call back opened its own.
        QVERIFY(rig.engine->open_);
        QCOMPARE(rig.engine->calls.count(QStringLiteral("close")), 1);
        QVERIFY(rig.engine->calls.indexOf(QStringLiteral("close")) <
                rig.engine->calls.lastIndexOf(QStringLiteral("open(voice)")));
        rig.advance(60'000);
        QCOMPARE(rig.phase(), CallPhase::connected);
    }

    // The user dials again while the old call's media still close, and
    // cancels before they did: the cancelled dial opens no media of its own.
    void aDialCancelledWhileTheOldMediaCloseOpensNothing()
    {
        Rig rig;
        rig.callAndGetAccepted();
        rig.run(rig.c().hangup());
        Gate closing;
        rig.engine->closeGate = &closing;
        rig.run(rig.c().reset());
        rig.call();
        QCOMPARE(rig.phase(), CallPhase::outgoing);
        rig.run(rig.c().hangup());
        QCOMPARE(rig.phase(), CallPhase::ended);

        closing.release();
        rig.scheduler.runDue();
        QVERIFY(!rig.engine->open_);
        QCOMPARE(rig.engine->calls.count(QStringLiteral("open(voice)")), 1);
        QVERIFY(!rig.tones.ringing);
        QCOMPARE(rig.events().count(QStringLiteral("calling")), 1);
        rig.advance(60'000);
        QCOMPARE(rig.phase(), CallPhase::ended);
        QVERIFY(!rig.engine->open_);
    }

    // Ann hangs up and her page goes at once, whether in the same turn as
    // the end shows or while her hang-up is still being posted. Bob's
    // connection breaks the moment her media close: he must still end on
    // her hang-up, not on a failed connection with a hang-up of his own.
    void theCalleeEndsOnTheHangupBeforeTheMediaGo_data()
    {
        QTest::addColumn<bool>("pageAsTheEndShows");
        QTest::newRow("page goes as the end shows") << true;
        QTest::newRow("page goes while the hang-up is posted") << false;
    }

    void theCalleeEndsOnTheHangupBeforeTheMediaGo()
    {
        QFETCH(bool, pageAsTheEndShows);
        Pair pair;
        pair.connect();
        QCOMPARE(pair.ann.phase(), CallPhase::connected);
        QCOMPARE(pair.bob.phase(), CallPhase::connected);
        // The page closes when it sees the call end, as the call host does.
        QObject::connect(&pair.ann.c(), &CallController::stateChanged, &pair.ann.c(),
                         [&pair, pageAsTheEndShows](const CallViewState& state) {
                             if (pageAsTheEndShows && state.session.phase == CallPhase::ended)
                                 spawn(pair.ann.c().reset(), QStringLiteral("test page"));
                         });
        Gate posting;
        if (!pageAsTheEndShows)
            pair.ann.holdNext.insert(QStringLiteral("hangup"), &posting);
        pair.ann.run(pair.ann.c().hangup());
        if (!pageAsTheEndShows) {
            pair.ann.run(pair.ann.c().reset());
            posting.release();
        }
        pair.ann.scheduler.runDue();
        pair.bob.scheduler.runDue();

        QCOMPARE(pair.ann.phase(), CallPhase::idle);
        QVERIFY(!pair.ann.engine->open_);
        QCOMPARE(pair.ann.events().count(QStringLiteral("hangup")), 1);
        QCOMPARE(pair.bob.phase(), CallPhase::ended);
        QCOMPARE(pair.bob.c().session().code, 906);
        // His call ended on her hang-up; the broken connection came after.
        QStringList timeline;
        for (const CallDiagnosticsEvent& e : pair.bob.c().diagnostics().events)
            timeline << e.text;
        const auto lineOf = [&timeline](const QString& text) {
            for (qsizetype i = 0; i < timeline.size(); ++i)
                if (timeline[i].contains(text))
                    return i;
            return qsizetype(-1);
        };
        const qsizetype told = lineOf(QStringLiteral("收到信令：hangup（code=906）"));
        QVERIFY2(told >= 0, qPrintable(timeline.join(u" | ")));
        QVERIFY2(told < lineOf(QStringLiteral("通话结束：906")), qPrintable(timeline.join(u" | ")));
        QVERIFY2(told < lineOf(QStringLiteral("连接失败")), qPrintable(timeline.join(u" | ")));
        QVERIFY(!pair.bob.events().contains(QStringLiteral("hangup")));
        QVERIFY(pair.bob.toasts.isEmpty());
        QCOMPARE(pair.bob.tones.calls.count(QStringLiteral("hangup")), 1);
    }

    // The media of an ended call whose page went wait for its hang-up's
    // post, whichever way that ends, but never past the bound.
    void anEndedCallsMediaWaitForItsHangupAtMostTheBound_data()
    {
        QTest::addColumn<QString>("post");
        QTest::newRow("answered") << QStringLiteral("answered");
        QTest::newRow("failed") << QStringLiteral("failed");
        QTest::newRow("never answered") << QStringLiteral("never");
    }

    void anEndedCallsMediaWaitForItsHangupAtMostTheBound()
    {
        QFETCH(QString, post);
        Rig rig;
        rig.callAndGetAccepted();
        Gate server;
        rig.holdNext.insert(QStringLiteral("hangup"), &server);
        if (post == u"failed")
            rig.failNext.insert(QStringLiteral("hangup"), 1);
        rig.run(rig.c().hangup());
        rig.run(rig.c().reset());
        QCOMPARE(rig.phase(), CallPhase::idle);
        QVERIFY(rig.engine->open_);
        QVERIFY(!rig.engine->calls.contains(QStringLiteral("close")));
        rig.advance(CallController::endSignalBoundMs - 1);
        QVERIFY(rig.engine->open_);
        if (post == u"never") {
            rig.advance(1);
        } else {
            server.release();
            rig.scheduler.runDue();
        }
        QVERIFY(!rig.engine->open_);
        QCOMPARE(rig.engine->calls.count(QStringLiteral("close")), 1);
        // A late answer, or the bound after an answer, closes nothing twice.
        if (post == u"never")
            server.release();
        rig.advance(CallController::endSignalBoundMs);
        QCOMPARE(rig.engine->calls.count(QStringLiteral("close")), 1);
        QCOMPARE(rig.events().count(QStringLiteral("hangup")), 1);
    }

    // A callee whose microphone or camera cannot open ends the call for
    // both: the caller, still ringing, hears the hang-up of a live call.
    void calleeMediaFailureEndsTheCallForBoth_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<QString>("settingsToast");
        QTest::newRow("microphone") << int(CallMediaFailure::microphone) << QString()
                                    << QStringLiteral("call.micAuth");
        QTest::newRow("camera") << int(CallMediaFailure::camera) << QString()
                                << QStringLiteral("call.cameraAuth");
        QTest::newRow("both") << int(CallMediaFailure::both) << QString()
                              << QStringLiteral("call.micCameraAuth");
        QTest::newRow("device") << int(CallMediaFailure::device)
                                << QStringLiteral("call.deviceMissing") << QString();
        QTest::newRow("unknown") << int(CallMediaFailure::unknown) << QString() << QString();
    }

    void calleeMediaFailureEndsTheCallForBoth()
    {
        QFETCH(int, failure);
        QFETCH(QString, toast);
        QFETCH(QString, settingsToast);
        Rig callee;
        callee.engine->failing.insert(
            QStringLiteral("open"),
            CallMediaException(QStringLiteral("打开本机媒体失败"), QStringLiteral("no device"),
                               CallMediaFailure(failure)));
        callee.ringAndAccept();
        QCOMPARE(callee.phase(), CallPhase::ended);
        QCOMPARE(callee.events(), QStringList{QStringLiteral("hangup")});
        QCOMPARE(callee.lastSent(QStringLiteral("hangup")).value(u"code").toInteger(), 906);
        QStringList toasts{QStringLiteral("message.checkWebtc")};
        if (!toast.isEmpty())
            toasts << toast;
        QCOMPARE(callee.toasts, toasts);
        QCOMPARE(callee.settingsToasts, settingsToast.isEmpty() ? QStringList() : QStringList{settingsToast});
        QVERIFY(!callee.tones.ringing);
        QVERIFY(callee.timelineHas(QStringLiteral("取本机媒体失败：")));
        // Its line is free again: a new invitation rings.
        callee.run(callee.c().reset());
        callee.run(callee.c().remote(signalFromPeer(QStringLiteral("calling"), QStringLiteral("call-10"), 901),
                                     false));
        QCOMPARE(callee.phase(), CallPhase::incoming);
    }

    void acceptGoesOnWhenTheSocketIsLate()
    {
        Rig rig;
        rig.socketConnects = false;
        rig.ringAndAccept();
        QCOMPARE(rig.socketWaits, QList<qint64>{5'000});
        QVERIFY(rig.timelineHas(QStringLiteral("接听时信令通道还没就绪，仍然继续")));
        QCOMPARE(rig.events(), QStringList{QStringLiteral("acceptRtc")});
        QCOMPARE(rig.phase(), CallPhase::connecting);
    }

    void calleeAnswersTheOfferAndTicks()
    {
        Rig rig;
        rig.ringAndAccept(1);
        CallSignal offer = signalFromPeer(QStringLiteral("offer"), QStringLiteral("call-9"), 0, 1);
        offer.sdp = QStringLiteral("v=0 remote");
        rig.run(rig.c().remote(offer, false));
        QVERIFY(rig.engine->calls.contains(QStringLiteral("acceptOffer(v=0 remote)")));
        QCOMPARE(rig.events(), (QStringList{QStringLiteral("acceptRtc"), QStringLiteral("answer")}));
        rig.engine->onConnected();
        rig.scheduler.runDue();
        QCOMPARE(rig.phase(), CallPhase::connected);
        QVERIFY(rig.c().diagnostics().connected);
        rig.advance(9'000);
        QCOMPARE(rig.c().state().session.callTime, 9);
        QCOMPARE(rig.engine->calls.count(QStringLiteral("sampleStats")), 3);
        QCOMPARE(rig.c().diagnostics().sampleCount, 3);
    }

    // A call's time is the time since it was answered, counted through a
    // sleep of either machine (a sleeping process gets no ticks): both sides
    // show the same time, and the hang-up carries it whoever hangs up, also
    // the moment a machine wakes, before its first tick.
    void theCallTimeCountsThroughASleep_data()
    {
        QTest::addColumn<bool>("annSleeps");
        QTest::addColumn<bool>("annHangsUp");
        QTest::addColumn<qint64>("awakeAfterMs");
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("the caller sleeps and hangs up") << true << true << qint64(30'000) << qint64(660);
        QTest::newRow("the caller sleeps, the callee hangs up") << true << false << qint64(30'000) << qint64(660);
        QTest::newRow("the callee sleeps and hangs up") << false << false << qint64(30'000) << qint64(660);
        QTest::newRow("the callee sleeps, the caller hangs up") << false << true << qint64(30'000) << qint64(660);
        QTest::newRow("hung up on waking") << true << true << qint64(0) << qint64(630);
    }

    void theCallTimeCountsThroughASleep()
    {
        QFETCH(bool, annSleeps);
        QFETCH(bool, annHangsUp);
        QFETCH(qint64, awakeAfterMs);
        QFETCH(qint64, seconds);
        Pair pair;
        pair.connect();
        QCOMPARE(pair.ann.phase(), CallPhase::connected);
        QCOMPARE(pair.bob.phase(), CallPhase::connected);
        Rig& sleeper = annSleeps ? pair.ann : pair.bob;
        Rig& awake = annSleeps ? pair.bob : pair.ann;
        Rig& hanger = annHangsUp ? pair.ann : pair.bob;
        Rig& other = annHangsUp ? pair.bob : pair.ann;

        for (Rig* side : {&pair.ann, &pair.bob})
            side->advance(30'000);
        sleeper.scheduler.sleep(10 * 60'000);
        awake.advance(10 * 60'000);
        for (Rig* side : {&pair.ann, &pair.bob})
            side->advance(awakeAfterMs);
        if (awakeAfterMs > 0) {
            for (Rig* side : {&pair.ann, &pair.bob})
                QCOMPARE(callDurationLabel(side->c().state()), QStringLiteral("00:11:00"));
        }

        hanger.run(hanger.c().hangup());
        other.scheduler.runDue();
        QCOMPARE(hanger.lastSent(QStringLiteral("hangup")).value(u"callTime").toInteger(), seconds);
        QCOMPARE(other.phase(), CallPhase::ended);
        for (Rig* side : {&hanger, &other})
            QCOMPARE(side->c().state().session.callTime, seconds);
    }

    // A call's time is read from a clock nobody sets: Ann's wall clock set
    // an hour either way 20 s into the call (a time server's correction,
    // or Ann herself) changes neither the time her page shows nor the one
    // her hang-up carries.
    void theCallTimeIgnoresTheWallClock_data()
    {
        QTest::addColumn<qint64>("setByMs");
        QTest::newRow("set an hour forward") << qint64(3'600'000);
        QTest::newRow("set an hour back") << qint64(-3'600'000);
    }

    void theCallTimeIgnoresTheWallClock()
    {
        QFETCH(qint64, setByMs);
        Pair pair;
        pair.connect();
        QCOMPARE(pair.ann.phase(), CallPhase::connected);
        for (Rig* side : {&pair.ann, &pair.bob})
            side->advance(20'000);
        pair.ann.clock.setWallMs(pair.ann.clock.nowMs() + setByMs);
        for (Rig* side : {&pair.ann, &pair.bob})
            side->advance(20'000);
        for (Rig* side : {&pair.ann, &pair.bob})
            QCOMPARE(callDurationLabel(side->c().state()), QStringLiteral("00:00:40"));

        pair.ann.run(pair.ann.c().hangup());
        pair.bob.scheduler.runDue();
        QCOMPARE(pair.ann.lastSent(QStringLiteral("hangup")).value(u"callTime").toInteger(), 40);
        for (Rig* side : {&pair.ann, &pair.bob})
            QCOMPARE(side->c().state().session.callTime, 40);
    }

    void aSendFailureIsRecordedAndNotRetried()
    {
        Rig rig;
        rig.failNext.insert(QStringLiteral("calling"), 1);
        rig.call();
        QCOMPARE(rig.events(), QStringList{QStringLiteral("calling")});
        const auto& failedSignals = rig.c().diagnostics().signalsFailed;
        QCOMPARE(failedSignals.size(), 1);
        QCOMPARE(failedSignals.first().first, QStringLiteral("calling"));
        // The dial goes on: the peer may still come online.
        QCOMPARE(rig.phase(), CallPhase::outgoing);
    }

    void unreachablePeerEndsWithNotOnline()
    {
        Rig rig;
        rig.reply = QJsonObject{{QStringLiteral("msg_id"), QStringLiteral("record-1")},
                                {QStringLiteral("extends"), QJsonObject{{QStringLiteral("code"), 907}}}};
        rig.call();
        QCOMPARE(rig.phase(), CallPhase::ended);
        QVERIFY(rig.toasts.contains(QStringLiteral("message.notOnline")));
        QCOMPARE(rig.events(), QStringList{QStringLiteral("calling")});
    }

    void screenSharing_data()
    {
        QTest::addColumn<qint64>("type");
        QTest::addColumn<bool>("canShare");
        QTest::addColumn<int>("route");
        QTest::addColumn<bool>("shares");
        QTest::addColumn<QString>("toast");
        QTest::newRow("voice") << qint64(0) << true << int(ScreenShareAudioRoute::separate) << false
                               << QString();
        QTest::newRow("engine cannot") << qint64(1) << false << int(ScreenShareAudioRoute::separate)
                                       << false << QString();
        QTest::newRow("separate") << qint64(1) << true << int(ScreenShareAudioRoute::separate) << true
                                  << QString();
        QTest::newRow("microphone") << qint64(1) << true << int(ScreenShareAudioRoute::microphone)
                                    << true << QStringLiteral("call.shareAudioFallback");
        QTest::newRow("unavailable") << qint64(1) << true << int(ScreenShareAudioRoute::unavailable)
                                     << true << QStringLiteral("call.shareAudioNone");
    }

    void screenSharing()
    {
        QFETCH(qint64, type);
        QFETCH(bool, canShare);
        QFETCH(int, route);
        QFETCH(bool, shares);
        QFETCH(QString, toast);
        Rig rig;
        rig.engine->canShare = canShare;
        rig.engine->shareRoute = ScreenShareAudioRoute(route);
        rig.callAndGetAccepted(type);
        const qsizetype before = rig.engine->calls.size();
        rig.run(rig.c().toggleScreenShare(QStringLiteral("42"), true));
        QCOMPARE(rig.c().state().screenSharing, shares);
        QCOMPARE(rig.toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
        if (!shares) {
            QCOMPARE(rig.engine->calls.size(), before);
            return;
        }
        QVERIFY(rig.engine->calls.contains(QStringLiteral("startScreenShare(42,1)")));
        // Ending the call stops the share.
        rig.run(rig.c().hangup());
        QVERIFY(rig.engine->calls.contains(QStringLiteral("stopScreenShare")));
        QVERIFY(!rig.c().state().screenSharing);
    }

    void refusedShareToasts()
    {
        Rig rig;
        rig.engine->sharePermission = false;
        rig.callAndGetAccepted(1);
        rig.run(rig.c().toggleScreenShare(std::nullopt, false));
        QCOMPARE(rig.toasts, QStringList{QStringLiteral("call.shareRefused")});
        QVERIFY(!rig.c().state().screenSharing);
    }

    void togglesPublish()
    {
        Rig rig;
        rig.callAndGetAccepted(1);
        rig.c().toggleMicrophone();
        rig.c().toggleCamera();
        rig.c().toggleLayout();
        QVERIFY(!rig.c().state().microphoneEnabled);
        QVERIFY(!rig.c().state().cameraEnabled);
        QVERIFY(rig.c().state().remoteBig);
        QVERIFY(rig.engine->calls.contains(QStringLiteral("mic(0)")));
        QVERIFY(rig.engine->calls.contains(QStringLiteral("camera(0)")));
        // A speaker switch that fails keeps the old value.
        rig.engine->failing.insert(QStringLiteral("speaker"), CallMediaException(QStringLiteral("no route")));
        rig.run(rig.c().toggleSpeaker());
        QVERIFY(rig.c().state().speakerEnabled);
        QCOMPARE(rig.toasts, QStringList{QStringLiteral("message.checkWebtc")});
        // reset brings every switch back.
        rig.run(rig.c().hangup());
        rig.run(rig.c().reset());
        QVERIFY(rig.c().state().microphoneEnabled);
        QVERIFY(rig.c().state().cameraEnabled);
        QVERIFY(!rig.c().state().remoteBig);
    }

    void negotiationFailureHangsUp()
    {
        Rig rig;
        rig.engine->failing.insert(QStringLiteral("createOffer"), CallMediaException(QStringLiteral("no sdp")));
        rig.callAndGetAccepted();
        QCOMPARE(rig.phase(), CallPhase::ended);
        QCOMPARE(rig.lastSent(QStringLiteral("hangup")).value(u"code").toInteger(), 906);
        QVERIFY(rig.toasts.contains(QStringLiteral("message.checkWebtc")));
    }

    void connectionFailureHangsUp()
    {
        Rig rig;
        rig.callAndGetAccepted();
        rig.engine->onConnectionFailed(CallMediaException(QStringLiteral("ICE 连接失败（可能要 TURN）")));
        rig.scheduler.runDue();
        QCOMPARE(rig.phase(), CallPhase::ended);
        QCOMPARE(rig.toasts, QStringList{QStringLiteral("network.disconnect")});
        QCOMPARE(rig.lastSent(QStringLiteral("hangup")).value(u"code").toInteger(), 906);
        // The ended call says why to the screens that still show it; the
        // next call starts without it.
        QCOMPARE(rig.c().state().endReason, QStringLiteral("network.disconnect"));
        rig.run(rig.c().reset());
        QCOMPARE(rig.c().state().endReason, QString());
        rig.callAndGetAccepted();
        rig.run(rig.c().hangup());
        QCOMPARE(rig.phase(), CallPhase::ended);
        QCOMPARE(rig.c().state().endReason, QString());
    }

    // A peer's hang-up is said as a lost connection only when it ends this
    // call while this side waits for the peer to come back (the peer's own
    // watch most likely gave up first). Nothing of it is left for the
    // user's own hang-up or the next call.
    void aPeerHangUpIsALostConnectionOnlyWhileWaitingForIt_data()
    {
        QTest::addColumn<QList<bool>>("quietReports");
        QTest::addColumn<bool>("thisCall");
        QTest::addColumn<bool>("lost");
        QTest::newRow("while waiting") << QList<bool>{true} << true << true;
        QTest::newRow("on a healthy call") << QList<bool>{} << true << false;
        QTest::newRow("heard again before it") << QList<bool>{true, false} << true << false;
        QTest::newRow("of another call, while waiting") << QList<bool>{true} << false << false;
    }

    void aPeerHangUpIsALostConnectionOnlyWhileWaitingForIt()
    {
        QFETCH(QList<bool>, quietReports);
        QFETCH(bool, thisCall);
        QFETCH(bool, lost);
        Rig rig;
        rig.callAndGetAccepted();
        rig.engine->onConnected();
        rig.scheduler.runDue();
        QCOMPARE(rig.phase(), CallPhase::connected);
        for (const bool quiet : quietReports)
            rig.engine->onReconnecting(quiet);
        const QString id = thisCall ? rig.c().session().id : QStringLiteral("call-old");
        rig.run(rig.c().remote(signalFromPeer(QStringLiteral("hangup"), id, 906), false));
        const QString reason = lost ? QStringLiteral("network.disconnect") : QString();
        if (thisCall) {
            QCOMPARE(rig.phase(), CallPhase::ended);
            QCOMPARE(rig.c().state().endReason, reason);
        } else {
            QCOMPARE(rig.phase(), CallPhase::connected);
            rig.run(rig.c().hangup());
            QCOMPARE(rig.phase(), CallPhase::ended);
            QCOMPARE(rig.c().state().endReason, QString());
        }
        QCOMPARE(rig.toasts, lost ? QStringList{reason} : QStringList());
        rig.run(rig.c().reset());
        rig.callAndGetAccepted();
        rig.run(rig.c().hangup());
        QCOMPARE(rig.c().state().endReason, QString());
    }

    // The callee's "acceptRtc" or "answer" that cannot be posted ends its
    // call as a lost connection does: the toast, a hang-up, and no timer
    // running on; the caller's call ends on that hang-up.
    void aCalleeSignalThatCannotBePostedEndsTheCall_data()
    {
        QTest::addColumn<QString>("lost");
        QTest::newRow("acceptRtc") << QStringLiteral("acceptRtc");
        QTest::newRow("answer") << QStringLiteral("answer");
    }

    void aCalleeSignalThatCannotBePostedEndsTheCall()
    {
        QFETCH(QString, lost);
        Pair pair;
        pair.bob.failNext.insert(lost, 1);
        CallStart start;
        start.peerId = kPeer;
        start.peerName = QStringLiteral("Bob");
        pair.ann.run(pair.ann.c().start(start));
        QCOMPARE(pair.bob.phase(), CallPhase::incoming);
        pair.bob.run(pair.bob.c().accept());
        pair.ann.scheduler.runDue();
        QCOMPARE(pair.bob.events().count(lost), 1);
        QCOMPARE(pair.bob.phase(), CallPhase::ended);
        QCOMPARE(pair.bob.toasts, QStringList{QStringLiteral("network.disconnect")});
        QCOMPARE(pair.bob.lastSent(QStringLiteral("hangup")).value(u"code").toInteger(), 906);
        const qint64 callTime = pair.bob.c().state().session.callTime;
        pair.bob.advance(5'000);
        QCOMPARE(pair.bob.c().state().session.callTime, callTime);
        QCOMPARE(pair.ann.phase(), CallPhase::ended);
        QVERIFY(pair.ann.timelineHas(QStringLiteral("收到信令：hangup（code=906）")));
    }

    void aNewUserGetsAFreshController()
    {
        QList<Rig*> rigs;
        std::vector<std::unique_ptr<Rig>> owners;
        CallControllerSlot slot(
            [&](const QString& user) {
                owners.push_back(std::make_unique<Rig>(false));
                Rig* r = owners.back().get();
                rigs << r;
                return std::make_unique<CallController>(user, r->parts());
            },
            kMe);
        CallBusyNotifier busy(slot);
        QList<bool> busyChanges;
        connect(&busy, &CallBusyNotifier::busyChanged, this, [&](bool b) { busyChanges << b; });
        QList<CallController*> changes;
        connect(&slot, &CallControllerSlot::currentChanged, this,
                [&](CallController* c) { changes << c; });

        QPointer<CallController> first = slot.current();
        Rig& one = *rigs.first();
        // The old controller owns its engine and takes it along when it goes.
        QStringList oldEngineCalls;
        one.engine->journal = &oldEngineCalls;
        CallStart start;
        start.peerId = kPeer;
        start.type = 1;
        spawn(first->start(start), QStringLiteral("test"));
        one.scheduler.runDue();
        QVERIFY(busy.busy());

        slot.setUser(kMe); // same user: nothing happens
        QVERIFY(changes.isEmpty());
        slot.setUser(QStringLiteral("carol"));
        QCOMPARE(changes.size(), 1);
        QVERIFY(slot.current() != first);
        QCOMPARE(slot.current()->ownUserId(), QStringLiteral("carol"));
        QCOMPARE(slot.current()->state().session.phase, CallPhase::idle);
        QVERIFY(!busy.busy());
        QCOMPARE(busyChanges, (QList<bool>{true, false}));
        QTRY_VERIFY(first.isNull());
        // The old call's media closed and its dial stopped; nothing more left.
        QVERIFY(oldEngineCalls.contains(QStringLiteral("close")));
        const qsizetype sent = one.sent.size();
        one.advance(120'000);
        QCOMPARE(one.sent.size(), sent);
    }
};

QTEST_GUILESS_MAIN(TestCallController)
#include "tst_call_controller.moc"
