#include "call_network.h"
#include "log_capture.h"
#include "call_screen_fixture.h"
#include "qml_harness.h"

#include "core/i18n/app_i18n.h"
#include "core/platform/time_providers.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/router/app_router.h"
#include "core/ui/velic_toast_layer.h"
#include "data/db/app_database.h"
#include "data/db/message_dao.h"
#include "domain/call/call_window_transport.h"
#include "features/call/call_window_host.h"
#include "features/call/desktop_call_window_model.h"
#include "task_probe.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

const QString kCallPath = QStringLiteral("/message/call");

QList<Message> storedWith(CallClient& client, const QString& conversationId)
{
    TaskProbe<QList<Message>> probe(MessageDao::messagesFor(
        client.main->container().read(appDatabaseProvider), conversationId, 1000));
    if (!QTest::qWaitFor([&] { return probe.done(); }, 5000) || !probe.succeeded())
        return {};
    return probe.value();
}

QString timelineText(const CallClient& client)
{
    QStringList lines;
    for (const CallDiagnosticsEvent& e : client.controller().diagnostics().events)
        lines << e.text;
    return lines.join(u" | ");
}

// The first line of the timeline that holds text, -1 when none does.
qsizetype timelineLine(const CallClient& client, const QString& text)
{
    const QList<CallDiagnosticsEvent>& events = client.controller().diagnostics().events;
    for (qsizetype i = 0; i < events.size(); ++i)
        if (events[i].text.contains(text))
            return i;
    return -1;
}

QString translated(const CallClient& client, const QString& key)
{
    return client.main->container().read(appI18nProvider).t(key);
}

// Three clients bound on the server; callers of each test pick theirs.
struct Calls {
    CallNetwork net;
    CallClient* ann = nullptr;
    CallClient* bob = nullptr;
    CallClient* carol = nullptr;

    // prepare runs on each client before it starts.
    bool start(int count, bool bobBroken = false, const std::function<bool(CallClient&)>& prepare = {})
    {
        if (!net.startServer())
            return false;
        ann = &net.add(QStringLiteral("ann"), QStringLiteral("Ann"));
        bob = &net.add(QStringLiteral("bob"), QStringLiteral("Bob"), bobBroken);
        if (count > 2)
            carol = &net.add(QStringLiteral("carol"), QStringLiteral("Carol"));
        for (const auto& client : net.clients) {
            if (prepare && !prepare(*client))
                return false;
            const QString name = client.get() == ann ? QStringLiteral("Ann")
                               : client.get() == bob ? QStringLiteral("Bob")
                                                     : QStringLiteral("Carol");
            if (!client->start(net.server.origin(), net.sessions, client->userId, name))
                return false;
        }
        // Each window is home and bound before anyone calls.
        return net.waitAllHome();
    }

    bool phases(CallPhase a, CallPhase b)
    {
        return net.waitFor([&] { return ann->phase() == a && bob->phase() == b; });
    }
};

// Every call window of the client, the one of the last call and the one of
// the next while the last still closes.
QList<WindowContext*> callWindowsOf(CallClient& client)
{
    QList<WindowContext*> windows;
    for (const WindowInfo& info : client.harness.hub().list())
        if (WindowContext* w = client.harness.hub().window(info.id); w && !w->isMain())
            windows << w;
    return windows;
}

// Waits for done() as CallNetwork::waitFor does, but the client's clock
// stands still: for it, all that happens meanwhile happens at one moment.
bool waitWhileStill(CallNetwork& net, const CallClient& still, const std::function<bool()>& done)
{
    return QTest::qWaitFor(
        [&] {
            net.serverClock->setNowMs(net.serverClock->nowMs() + 10);
            for (const auto& client : net.clients)
                if (client.get() != &still && client->main)
                    client->harness.scheduler().advance(10);
            return done();
        },
        30000);
}

QQuickItem* inCallWindow(CallClient& client, const QString& name)
{
    QQuickWindow* window = callWindowOf(client);
    return window && window->isVisible() ? findItem(window, name) : nullptr;
}

void saveCallWindowShot(CallClient& client, const QString& name)
{
    const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR");
    if (QQuickWindow* window = callWindowOf(client); window && !folder.isEmpty()) {
        QDir().mkpath(folder);
        window->grabWindow().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
}

// Ann calls Bob from their chat and Bob answers in his call window: both
// connected.
bool connectInCallWindows(Calls& calls, bool video)
{
    CallClient& ann = *calls.ann;
    CallClient& bob = *calls.bob;
    callFromChat(ann, bob, QStringLiteral("Bob"), video);
    return calls.phases(CallPhase::outgoing, CallPhase::incoming) &&
           calls.net.waitFor([&] { return inCallWindow(bob, QStringLiteral("callButton_answer")); }) &&
           tapItem(inCallWindow(bob, QStringLiteral("callButton_answer"))) &&
           calls.phases(CallPhase::connected, CallPhase::connected);
}

// Ann ended the call with one hang-up (code 906): Bob's call ended on that
// signal, and he posted no hang-up back.
void checkBobsCallEndedOnAnnsHangup(Calls& calls)
{
    CallClient& bob = *calls.bob;
    const QList<QJsonObject> hangups =
        postedBy(calls.net, calls.ann->userId, QStringLiteral("hangup"));
    QCOMPARE(hangups.size(), 1);
    QCOMPARE(hangups.first().value(u"code").toInteger(), 906);
    QVERIFY2(calls.net.waitFor([&] { return timelineHas(bob, QStringLiteral("通话结束")); }),
             qPrintable(timelineText(bob)));
    const qsizetype told = timelineLine(bob, QStringLiteral("收到信令：hangup（code=906）"));
    QVERIFY2(told >= 0 && told < timelineLine(bob, QStringLiteral("通话结束")),
             qPrintable(timelineText(bob)));
    QVERIFY(postedBy(calls.net, bob.userId, QStringLiteral("hangup")).isEmpty());
}

// The model behind a client's call window, or null.
DesktopCallWindowModel* callWindowModelOf(CallClient& client)
{
    QQuickItem* root = findItem(callWindowOf(client), QStringLiteral("desktopCallWindow"));
    return root ? root->property("model").value<DesktopCallWindowModel*>() : nullptr;
}

// The status line of a client's call window, empty when none shows.
QString callStatusOf(CallClient& client)
{
    QQuickItem* item = inCallWindow(client, QStringLiteral("callStatusText"));
    return item && item->isVisible() ? item->property("text").toString() : QString();
}

// Every status a client's call window showed until it closed, each once.
QStringList statusesUntilClosed(Calls& calls, CallClient& client)
{
    QStringList shown;
    if (!calls.net.waitFor([&] {
            if (!callWindowOf(client))
                return true;
            shown << callStatusOf(client);
            return false;
        }))
        shown << QStringLiteral("(still open)");
    shown.removeDuplicates();
    return shown;
}

} // namespace

class TestCallEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void annCallsBobWhoAnswersThenAnnHangsUp()
    {
        Calls calls;
        QVERIFY(calls.start(2));
        CallClient& ann = *calls.ann;
        CallClient& bob = *calls.bob;

        callFromChat(ann, bob, QStringLiteral("Bob"), true);
        QVERIFY(calls.phases(CallPhase::outgoing, CallPhase::incoming));
        QVERIFY(calls.net.waitFor([&] { return bob.router().currentPath() == kCallPath; }));
        QCOMPARE(ann.router().currentPath(), kCallPath);
        QVERIFY(bob.tones.ringing);
        QCOMPARE(bob.controller().state().session.peerId, ann.userId);
        // The invitation is stored once, as the call record of the chat with Ann.
        QList<Message> stored = storedWith(bob, ann.userId);
        QCOMPARE(stored.size(), 1);
        QVERIFY(calls.net.waitFor([&] { return bob.inTop(QStringLiteral("callControl_answer")); }));
        bob.saveShot(QStringLiteral("call_incoming_500"));

        QVERIFY(tapItem(bob.inTop(QStringLiteral("callControl_answer"))));
        QVERIFY(calls.phases(CallPhase::connected, CallPhase::connected));
        QVERIFY(!bob.tones.ringing);
        // The timer ticks and statistics come every third tick. A sample
        // taken before the connection named its chosen pair has no
        // candidate type yet: wait for one that has.
        QVERIFY(calls.net.waitFor([&] {
            const CallDiagnostics annDiag = ann.controller().diagnostics();
            return ann.controller().state().session.callTime >= 4 && annDiag.sampleCount >= 1 &&
                   annDiag.lastSample && !annDiag.lastSample->localCandidateType.isEmpty() &&
                   bob.controller().diagnostics().sampleCount >= 1;
        }));
        const CallDiagnostics diag = ann.controller().diagnostics();
        QVERIFY(diag.connected);
        QCOMPARE(diag.hint, QStringLiteral("已连通：局域网内直连（没拿到公网地址）"));
        QVERIFY(diag.lastSample);
        // Both ends on loopback: a host pair (webrtcbin may name the first
        // side it learns from a check peer-reflexive).
        QVERIFY(QStringList({QStringLiteral("host"), QStringLiteral("prflx")})
                    .contains(diag.lastSample->localCandidateType));
        QCOMPARE(diag.localCandidates.isEmpty(), false);
        for (const auto& [kind, count] : diag.localCandidates)
            QCOMPARE(kind, IceCandidateKind::host);
        QVERIFY(calls.net.waitFor([&] { return ann.controller().state().hasRemoteStream; }));
        ann.saveShot(QStringLiteral("call_connected_500"));
        // The running time over the peer's light bars lies on a shade.
        QQuickItem* duration = ann.inTop(QStringLiteral("callPhoneDuration"));
        QVERIFY(duration && duration->isVisible());
        const QColor besideDuration =
            colourAt(ann.window()->grabWindow(), duration, QPointF(-12, duration->height() / 2));
        QVERIFY2(besideDuration.value() < 160, qPrintable(besideDuration.name()));

        // The diagnostics sheet after a real loopback call.
        QQuickItem* peer = ann.inTop(QStringLiteral("callPhonePeer"));
        QVERIFY(peer);
        QVERIFY(tapItem(peer, Qt::RightButton));
        QVERIFY(calls.net.waitFor([&] { return findItem(ann.window(), QStringLiteral("callDiagnosticsSheet")); }));
        QVERIFY(calls.net.waitFor([&] {
            QQuickItem* candidates = findItem(ann.window(), QStringLiteral("callDiagnosticsCandidates"));
            return candidates && candidates->property("text").toString().contains(u"host");
        }));
        ann.saveShot(QStringLiteral("call_diagnostics_500"));
        ann.window()->resize(1200, 800);
        calls.net.pass(200);
        ann.saveShot(QStringLiteral("call_diagnostics_1200"));
        // A tap beside the sheet closes it.
        QTest::mouseClick(ann.window(), Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(calls.net.waitFor([&] { return !findItem(ann.window(), QStringLiteral("callDiagnosticsSheet")); }));
        ann.window()->resize(500, 800);
        int settled = 0;
        QVERIFY(calls.net.waitFor([&] { return ++settled > 20; }));

        QVERIFY(tapItem(ann.inTop(QStringLiteral("callControl_hangup"))));
        // Both end and the pages go: the controllers are back to idle.
        QVERIFY(calls.phases(CallPhase::idle, CallPhase::idle));
        QVERIFY(calls.net.waitFor([&] {
            return ann.router().currentPath() != kCallPath && bob.router().currentPath() != kCallPath;
        }));
        // The page goes before the hang-up's post reaches the server.
        QVERIFY(calls.net.waitFor(
            [&] { return !postedBy(calls.net, ann.userId, QStringLiteral("hangup")).isEmpty(); }));
        const QList<QJsonObject> hangups = postedBy(calls.net, ann.userId, QStringLiteral("hangup"));
        QCOMPARE(hangups.size(), 1);
        QCOMPARE(hangups.first().value(u"code").toInteger(), 906);
        QVERIFY(hangups.first().value(u"callTime").toInteger() >= 4);
        // Bob's call ends on her hang-up, with its code: her media stay
        // until the hang-up reached the server, so his connection cannot
        // fail first. He sends nothing back.
        QVERIFY2(calls.net.waitFor([&] { return timelineHas(bob, QStringLiteral("通话结束：906 通话中挂断")); }),
                 qPrintable(timelineText(bob)));
        const qsizetype told = timelineLine(bob, QStringLiteral("收到信令：hangup（code=906）"));
        QVERIFY2(told >= 0 && told < timelineLine(bob, QStringLiteral("通话结束：906")), qPrintable(timelineText(bob)));
        QVERIFY(!bob.toasts().contains(translated(bob, QStringLiteral("network.disconnect"))));
        QVERIFY(postedBy(calls.net, bob.userId, QStringLiteral("hangup")).isEmpty());
        // Ann's page went before her hang-up's answer came; her tone still sounds.
        QVERIFY(calls.net.waitFor([&] { return ann.tones.calls.contains(QStringLiteral("hangup")); }));
        QVERIFY(calls.net.waitFor([&] { return bob.tones.calls.contains(QStringLiteral("hangup")); }));
        // Still one stored message: the later signals are no chat messages.
        QCOMPARE(storedWith(bob, ann.userId).size(), 1);

        // Nothing goes out after the end.
        const qsizetype posted = calls.net.calls.posted().size();
        calls.net.pass(5'000);
        QCOMPARE(calls.net.calls.posted().size(), posted);
    }

    void busyRefusedAndOffline()
    {
        Calls calls;
        QVERIFY(calls.start(3));
        CallClient& ann = *calls.ann;
        CallClient& bob = *calls.bob;
        CallClient& carol = *calls.carol;

        callFromChat(ann, bob, QStringLiteral("Bob"), false);
        QVERIFY(calls.phases(CallPhase::outgoing, CallPhase::incoming));
        // Bob's line is taken: Carol hears busy.
        callFromChat(carol, bob, QStringLiteral("Bob"), false);
        QVERIFY(calls.net.waitFor([&] { return carol.phase() == CallPhase::ended || carol.phase() == CallPhase::idle; }));
        QVERIFY(calls.net.waitFor([&] { return carol.toasts().contains(translated(carol, QStringLiteral("message.toBusy"))); }));
        QCOMPARE(bob.phase(), CallPhase::incoming);
        QCOMPARE(bob.controller().state().session.peerId, ann.userId);

        // Bob refuses: Ann's dial ends with his 903.
        QVERIFY(calls.net.waitFor([&] { return bob.inTop(QStringLiteral("callControl_hangup")); }));
        QVERIFY(tapItem(bob.inTop(QStringLiteral("callControl_hangup"))));
        QVERIFY(calls.phases(CallPhase::idle, CallPhase::idle));
        const QList<QJsonObject> refusal = postedBy(calls.net, bob.userId, QStringLiteral("hangup"));
        QCOMPARE(refusal.size(), 1);
        QCOMPARE(refusal.first().value(u"code").toInteger(), 903);
        QVERIFY(timelineHas(ann, QStringLiteral("收到信令：hangup（code=903）")));

        // A user without a connection cannot be reached.
        const QString dave = calls.net.sessions.addUser(QStringLiteral("dave"), QStringLiteral("pw"),
                                                        QStringLiteral("Dave"));
        CallClient offline;
        offline.userId = dave;
        callFromChat(ann, offline, QStringLiteral("Dave"), false);
        QVERIFY(calls.net.waitFor([&] { return ann.toasts().contains(translated(ann, QStringLiteral("message.notOnline"))); }));
        QVERIFY(calls.net.waitFor([&] { return ann.phase() == CallPhase::idle; }));
    }

    void unansweredCallTimesOutOnBothSides()
    {
        Calls calls;
        QVERIFY(calls.start(2));
        CallClient& ann = *calls.ann;
        CallClient& bob = *calls.bob;

        callFromChat(ann, bob, QStringLiteral("Bob"), false);
        QVERIFY(calls.phases(CallPhase::outgoing, CallPhase::incoming));
        // Bob's ring stops after 45 s without a word to Ann.
        calls.net.pass(44'000);
        QCOMPARE(bob.phase(), CallPhase::incoming);
        QVERIFY(calls.net.runUntil([&] { return bob.phase() == CallPhase::idle; }, 100, 40));
        QVERIFY(postedBy(calls.net, bob.userId).isEmpty());
        QCOMPARE(ann.phase(), CallPhase::outgoing);
        // Ann dials on until her own sixty ticks.
        QVERIFY(calls.net.runUntil([&] { return ann.phase() == CallPhase::idle; }, 100, 300));
        // Her page goes at once; the hang-up is still on its way then.
        QVERIFY(calls.net.waitFor([&] { return !postedBy(calls.net, ann.userId, QStringLiteral("hangup")).isEmpty(); }));
        calls.net.pass(1'000);
        const QList<QJsonObject> hangups = postedBy(calls.net, ann.userId, QStringLiteral("hangup"));
        QCOMPARE(hangups.size(), 1);
        QCOMPARE(hangups.first().value(u"code").toInteger(), 902);
        QVERIFY(calls.net.waitFor([&] { return ann.tones.calls.contains(QStringLiteral("hangup")); }));
    }

    // Two clients whose settings files ask for test media call each other
    // through their call windows, as two clients of one machine do.
    void callWindowsOnTestMediaConnect()
    {
        Calls calls;
        QVERIFY(calls.start(2, false, useCallWindowsOnTestMedia));
        CallClient& ann = *calls.ann;
        CallClient& bob = *calls.bob;

        QVERIFY(connectInCallWindows(calls, true));
        // Each window draws the other side's test pattern.
        for (CallClient* client : {&ann, &bob}) {
            QVERIFY(calls.net.waitFor([&] {
                QQuickItem* big = inCallWindow(*client, QStringLiteral("callBigVideo"));
                return big && big->property("frameSize").toSize().width() > 0;
            }));
        }
        QCOMPARE(ann.router().currentPath(), QStringLiteral("/"));
        saveCallWindowShot(ann, QStringLiteral("call_window_connected_ann"));
        saveCallWindowShot(bob, QStringLiteral("call_window_connected_bob"));

        QVERIFY(tapItem(inCallWindow(ann, QStringLiteral("callButton_hangup"))));
        QVERIFY(calls.phases(CallPhase::idle, CallPhase::idle));
        QVERIFY(calls.net.waitFor([&] { return !callWindowOf(ann) && !callWindowOf(bob); }));
    }

    // However a call in the call windows ends, from either side or by the
    // window's own close, each window goes on its "bye" and no bye is
    // reported lost: a failure line there means a real failure.
    void aCallEndReportsNoLostBye_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("the caller hangs up") << "caller";
        QTest::newRow("the callee hangs up") << "callee";
        QTest::newRow("the caller closes her call window") << "close";
    }

    void aCallEndReportsNoLostBye()
    {
        QFETCH(QString, how);
        Calls calls;
        QVERIFY(calls.start(2, false, useCallWindowsOnTestMedia));
        CallClient& ann = *calls.ann;
        CallClient& bob = *calls.bob;
        LogCapture log;
        QVERIFY(connectInCallWindows(calls, false));

        if (how == u"close")
            callWindowOf(ann)->close();
        else
            QVERIFY(tapItem(inCallWindow(how == u"caller" ? ann : bob, QStringLiteral("callButton_hangup"))));
        QVERIFY(calls.phases(CallPhase::idle, CallPhase::idle));
        QVERIFY(calls.net.waitFor([&] { return !callWindowOf(ann) && !callWindowOf(bob); }));
        // Past every bye's time-out.
        calls.net.pass(MultiWindowCallWindowTransport::kByeMs + 500);
        QCOMPARE(log.linesContaining(QStringLiteral("说再见没送到")), QStringList{});
        QVERIFY(log.linesContaining(QStringLiteral("主窗口没说再见")).isEmpty());
    }

    // Ann closes her call window by its close button mid-call: one hang-up
    // goes out, Bob's call ends on it and he posts nothing back, and her
    // window goes on the bye her main window sends once the post went out,
    // not on the window's own time limit.
    void aCallWindowClosedByItsUserEndsTheCallForBoth()
    {
        Calls calls;
        QVERIFY(calls.start(2, false, useCallWindowsOnTestMedia));
        CallClient& ann = *calls.ann;
        CallClient& bob = *calls.bob;
        LogCapture log;
        QVERIFY(connectInCallWindows(calls, false));

        callWindowOf(ann)->close();
        QVERIFY(calls.phases(CallPhase::idle, CallPhase::idle));
        QVERIFY(calls.net.waitFor([&] { return !callWindowOf(ann) && !callWindowOf(bob); }));
        checkBobsCallEndedOnAnnsHangup(calls);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(log.linesContaining(QStringLiteral("主窗口没说再见")).isEmpty());
    }

    // Ann's network goes during a call she holds in her call window. The
    // window she looks at says the connection was lost, in place of
    // "reconnecting", for as long as it stays (her hang-up cannot be
    // posted, so it waits its whole bound for it); once it closed, her main
    // window says it for at least 3 s more.
    void aLostConnectionIsSaidWhereTheUserLooks()
    {
        Calls calls;
        QVERIFY(calls.start(2, false, useCallWindowsOnTestMedia));
        CallClient& ann = *calls.ann;
        QVERIFY(connectInCallWindows(calls, false));
        DesktopCallWindowModel* model = callWindowModelOf(ann);
        QVERIFY(model && model->engine());
        const QString lost = translated(ann, QStringLiteral("network.disconnect"));
        const QString reconnecting = ann.main->container().read(appI18nProvider).t(
            QStringLiteral("call.reconnecting"), {{QStringLiteral("name"), QStringLiteral("Bob")}});
        const auto status = [&] { return callStatusOf(ann); };

        // The peer goes quiet, then the connection is lost, as the window's
        // engine reports them.
        calls.net.calls.holdNextAnswerTo(QStringLiteral("hangup"));
        model->engine()->onReconnecting(true);
        QVERIFY(calls.net.waitFor([&] { return status() == reconnecting; }));
        model->engine()->onConnectionFailed(CallMediaException(QStringLiteral("ICE 连接失败")));
        QVERIFY2(calls.net.waitFor([&] { return status() == lost; }), qPrintable(status()));
        saveCallWindowShot(ann, QStringLiteral("call_window_connection_lost"));
        FakeClock& clock = ann.harness.clock();
        const qint64 lostAt = clock.monotonicMs();
        QCOMPARE(statusesUntilClosed(calls, ann), QStringList{lost});
        const qint64 closedAt = clock.monotonicMs();
        QVERIFY(closedAt - lostAt >= CallController::endSignalBoundMs - 100);

        // The main window, in front now, says it from the close on.
        const VelicToastLayer& toasts = ann.main->container().read(velicToastLayerProvider);
        calls.net.pass(CallWindowHost::kEndReasonShownMs - 10, 10);
        QCOMPARE(toasts.message(), lost);
        QVERIFY(!toasts.isFading());
        QCOMPARE(calls.net.server.releaseHeld(), 1);
        QVERIFY(calls.phases(CallPhase::idle, CallPhase::idle));
    }

    // Ann's side waits for Bob to come back when Bob hangs up (his own
    // watch gave up first): her window says the connection was lost until
    // it closes, and her main window says it after. Bob, who hung up on a
    // healthy call of his own, is told nothing.
    void aHangUpWhileWaitingForThePeerIsSaidAsLost()
    {
        Calls calls;
        QVERIFY(calls.start(2, false, useCallWindowsOnTestMedia));
        CallClient& ann = *calls.ann;
        CallClient& bob = *calls.bob;
        QVERIFY(connectInCallWindows(calls, false));
        DesktopCallWindowModel* model = callWindowModelOf(ann);
        QVERIFY(model && model->engine());
        const QString lost = translated(ann, QStringLiteral("network.disconnect"));

        model->engine()->onReconnecting(true);
        QVERIFY(calls.net.waitFor([&] { return !callStatusOf(ann).isEmpty(); }));
        QVERIFY(tapItem(inCallWindow(bob, QStringLiteral("callButton_hangup"))));
        QVERIFY2(calls.net.waitFor([&] { return callStatusOf(ann) == lost || !callWindowOf(ann); }),
                 qPrintable(callStatusOf(ann)));
        QCOMPARE(statusesUntilClosed(calls, ann), QStringList{lost});
        // Her main window said it from the hang-up on, not only once the
        // window's close came through.
        const VelicToastLayer& toasts = ann.main->container().read(velicToastLayerProvider);
        QCOMPARE(toasts.message(), lost);
        QVERIFY(calls.phases(CallPhase::idle, CallPhase::idle));
        QVERIFY(!bob.toasts().contains(translated(bob, QStringLiteral("network.disconnect"))));
    }

    // Ann closes her main window mid-call: the close waits until her call
    // ended as a hang-up would end it and her call window heard "bye"; one
    // hang-up goes out, Bob's call ends on it (not on a lost connection),
    // and her call window goes with its media, then her main window.
    void closingTheMainWindowMidCallEndsTheCall_data()
    {
        QTest::addColumn<bool>("video");
        QTest::newRow("voice") << false;
        QTest::newRow("video") << true;
    }
    void closingTheMainWindowMidCallEndsTheCall()
    {
        QFETCH(bool, video);
        Calls calls;
        QVERIFY(calls.start(2, false, useCallWindowsOnTestMedia));
        CallClient& ann = *calls.ann;
        CallClient& bob = *calls.bob;
        QVERIFY(connectInCallWindows(calls, video));
        QVERIFY(callWindowOf(ann));
        WindowHub& annWindows = ann.harness.hub();

        ann.window()->close();
        QVERIFY(calls.net.waitFor([&] { return annWindows.list().isEmpty(); }));
        checkBobsCallEndedOnAnnsHangup(calls);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!bob.toasts().contains(translated(bob, QStringLiteral("network.disconnect"))));
        QVERIFY(calls.net.waitFor([&] { return bob.phase() == CallPhase::idle && !callWindowOf(bob); }));
    }

    // A call that rings while the window of the last one still closes gets
    // a window of its own and connects in it, and the closing window closes
    // only itself. Ann's hang-up is posted slowly, so her last window waits
    // for its "bye": she ended the call with the window's Hang up, or closed
    // the window, which then waits for that "bye" itself. Her clock stands
    // still while Bob calls again, so his call rings within that wait.
    void aCallRingingWhileTheLastWindowClosesGetsItsOwn_data()
    {
        QTest::addColumn<bool>("closedByItsUser");
        QTest::newRow("hang-up pressed") << false;
        QTest::newRow("window closed by its user") << true;
    }

    void aCallRingingWhileTheLastWindowClosesGetsItsOwn()
    {
        QFETCH(bool, closedByItsUser);
        Calls calls;
        QVERIFY(calls.start(2, false, useCallWindowsOnTestMedia));
        CallClient& ann = *calls.ann;
        CallClient& bob = *calls.bob;
        LogCapture log;
        QVERIFY(connectInCallWindows(calls, false));
        QCOMPARE(callWindowsOf(ann).size(), 1);
        const int last = callWindowsOf(ann).first()->id();
        const auto annStill = [&](const std::function<bool()>& done) {
            return waitWhileStill(calls.net, ann, done);
        };

        calls.net.calls.holdNextAnswerTo(QStringLiteral("hangup"));
        if (closedByItsUser)
            callWindowOf(ann)->close();
        else
            QVERIFY(tapItem(inCallWindow(ann, QStringLiteral("callButton_hangup"))));
        // Bob's call ended on the hang-up; Ann's post of it is not answered.
        QVERIFY(annStill([&] { return bob.phase() == CallPhase::idle && !callWindowOf(bob); }));
        QCOMPARE(ann.phase(), CallPhase::idle);
        QVERIFY(ann.harness.hub().window(last));

        callFromChat(bob, ann, QStringLiteral("Ann"), false);
        int next = -1;
        QVERIFY(annStill([&] {
            for (WindowContext* w : callWindowsOf(ann))
                if (w->id() != last && w->window() && w->window()->isVisible() &&
                    findItem(w->window(), QStringLiteral("callButton_answer")))
                    next = w->id();
            return next >= 0;
        }));
        QVERIFY(ann.harness.hub().window(last));
        if (!closedByItsUser) {
            // Her user closes the last window now: it closes itself only, and
            // its "hangup" does not refuse the call that rings meanwhile.
            ann.harness.hub().window(last)->window()->close();
            QVERIFY(annStill([&] {
                return ann.phase() != CallPhase::incoming ||
                       !log.linesContaining(QStringLiteral("已经放走的通话窗发来 hangup")).isEmpty();
            }));
            QCOMPARE(ann.phase(), CallPhase::incoming);
            QCOMPARE(postedBy(calls.net, ann.userId, QStringLiteral("hangup")).size(), 1);
        }
        QVERIFY(tapItem(findItem(ann.harness.hub().window(next)->window(),
                                 QStringLiteral("callButton_answer"))));
        QVERIFY(annStill([&] {
            return ann.phase() == CallPhase::connected && bob.phase() == CallPhase::connected;
        }));

        // The post is answered: the last window goes on its "bye", the new
        // one stays with its call.
        QCOMPARE(calls.net.server.releaseHeld(), 1);
        QVERIFY(annStill([&] { return !ann.harness.hub().window(last); }));
        calls.net.pass(5'000);
        QCOMPARE(callWindowsOf(ann).size(), 1);
        QCOMPARE(callWindowsOf(ann).first()->id(), next);
        QVERIFY(callWindowOf(ann)->isVisible());
        QCOMPARE(ann.phase(), CallPhase::connected);
        QCOMPARE(bob.phase(), CallPhase::connected);
        QVERIFY(ann.controller().state().session.callTime >= 4);
        saveCallWindowShot(ann, QStringLiteral("call_window_next_call_ann"));

        QVERIFY(tapItem(inCallWindow(ann, QStringLiteral("callButton_hangup"))));
        QVERIFY(calls.phases(CallPhase::idle, CallPhase::idle));
        QVERIFY(calls.net.waitFor([&] { return !callWindowOf(ann) && !callWindowOf(bob); }));
    }

    // Ann hangs up while the answer to her hang-up's post is slow, and Bob
    // calls her back at once: at 0.1, 0.5 or 1 s of her time, all within her
    // wait for that answer, his call rings, on her call page or in a call
    // window of its own beside the one still saying goodbye, and is never
    // answered busy. She answers it, and the next round hangs that one up.
    void callingBackAtOnceRings_data()
    {
        QTest::addColumn<bool>("callWindows");
        QTest::newRow("call page") << false;
        QTest::newRow("call windows") << true;
    }

    void callingBackAtOnceRings()
    {
        QFETCH(bool, callWindows);
        Calls calls;
        if (callWindows)
            QVERIFY(calls.start(2, false, useCallWindowsOnTestMedia));
        else
            QVERIFY(calls.start(2));
        CallClient& ann = *calls.ann;
        CallClient& bob = *calls.bob;
        const auto annStill = [&](const std::function<bool()>& done) {
            return waitWhileStill(calls.net, ann, done);
        };
        // The control of a ringing call, wherever the client shows it.
        const auto control = [&](CallClient& client, const QString& key) -> QQuickItem* {
            if (!callWindows)
                return client.inTop(QStringLiteral("callControl_") + key);
            for (WindowContext* w : callWindowsOf(client))
                if (w->window() && w->window()->isVisible())
                    if (QQuickItem* item = findItem(w->window(), QStringLiteral("callButton_") + key))
                        return item;
            return nullptr;
        };

        callFromChat(ann, bob, QStringLiteral("Bob"), false);
        QVERIFY(calls.phases(CallPhase::outgoing, CallPhase::incoming));
        QVERIFY(calls.net.waitFor([&] { return control(bob, QStringLiteral("answer")); }));
        QVERIFY(tapItem(control(bob, QStringLiteral("answer"))));
        QVERIFY(calls.phases(CallPhase::connected, CallPhase::connected));

        for (const qint64 delayMs : {100, 500, 1000}) {
            const QByteArray round = QByteArray::number(delayMs) + " ms after the hang-up";
            const QList<WindowContext*> before = callWindowsOf(ann);
            calls.net.calls.holdNextAnswerTo(QStringLiteral("hangup"));
            QVERIFY2(tapItem(control(ann, QStringLiteral("hangup"))), round.constData());
            QVERIFY2(annStill([&] { return bob.phase() == CallPhase::idle && ann.phase() == CallPhase::idle; }),
                     round.constData());
            ann.harness.scheduler().advance(delayMs);

            callFromChat(bob, ann, QStringLiteral("Ann"), false);
            QVERIFY2(annStill([&] {
                return (ann.phase() == CallPhase::incoming && control(ann, QStringLiteral("answer"))) ||
                       bob.phase() != CallPhase::outgoing;
            }), round.constData());
            QVERIFY2(ann.phase() == CallPhase::incoming, round.constData());
            QVERIFY2(bob.phase() == CallPhase::outgoing, round.constData());
            QVERIFY2(postedBy(calls.net, ann.userId, QStringLiteral("busy")).isEmpty(), round.constData());
            QVERIFY2(!bob.toasts().contains(translated(bob, QStringLiteral("message.toBusy"))), round.constData());
            // All the while her hang-up waits for its answer, and its call
            // window for its goodbye.
            QVERIFY2(calls.net.server.heldCount() == 1, round.constData());
            for (WindowContext* w : before)
                QVERIFY2(callWindowsOf(ann).contains(w), round.constData());

            QCOMPARE(calls.net.server.releaseHeld(), 1);
            QVERIFY2(tapItem(control(ann, QStringLiteral("answer"))), round.constData());
            QVERIFY2(calls.phases(CallPhase::connected, CallPhase::connected), round.constData());
            QVERIFY2(calls.net.waitFor([&] { return callWindowsOf(ann).size() == (callWindows ? 1 : 0); }),
                     round.constData());
        }
        QVERIFY(tapItem(control(ann, QStringLiteral("hangup"))));
        QVERIFY(calls.phases(CallPhase::idle, CallPhase::idle));
    }

    // Bob answers while the server takes none of his posts of "acceptRtc"
    // (or of "answer"): his call ends as a lost connection does, with the
    // toast and a hang-up that ends Ann's call too, and no page with a
    // running timer stays over it.
    void anAnswerThatCannotBePostedEndsTheCall_data()
    {
        QTest::addColumn<QString>("lost");
        QTest::newRow("acceptRtc") << QStringLiteral("acceptRtc");
        QTest::newRow("answer") << QStringLiteral("answer");
    }

    void anAnswerThatCannotBePostedEndsTheCall()
    {
        QFETCH(QString, lost);
        Calls calls;
        QVERIFY(calls.start(2));
        CallClient& ann = *calls.ann;
        CallClient& bob = *calls.bob;
        LogCapture log;
        calls.net.calls.refusePostsOf(lost);

        callFromChat(ann, bob, QStringLiteral("Bob"), false);
        QVERIFY(calls.phases(CallPhase::outgoing, CallPhase::incoming));
        QVERIFY(calls.net.waitFor([&] { return bob.inTop(QStringLiteral("callControl_answer")); }));
        QVERIFY(tapItem(bob.inTop(QStringLiteral("callControl_answer"))));
        QVERIFY(calls.net.waitFor([&] {
            QQuickItem* toast = findItem(bob.window(), QStringLiteral("toastMessage"));
            return toast && toast->isVisible() &&
                   toast->property("text").toString() ==
                       translated(bob, QStringLiteral("network.disconnect"));
        }));
        // Once it faded in, for the grab.
        QVERIFY(calls.net.waitFor([&] {
            qreal opacity = 1;
            for (QQuickItem* i = findItem(bob.window(), QStringLiteral("toastMessage")); i; i = i->parentItem())
                opacity *= i->opacity();
            return opacity > 0.99;
        }));
        bob.saveShot(QStringLiteral("call_answer_not_posted_") + lost);
        // Ended on the lost post, not later on a connection that never came up.
        QVERIFY(!log.linesContaining(QStringLiteral("[通话] 连接失败：") + lost).isEmpty());
        QVERIFY(!timelineHas(bob, QStringLiteral("连接失败：")));
        QVERIFY(calls.phases(CallPhase::idle, CallPhase::idle));
        QVERIFY(calls.net.waitFor([&] {
            return ann.router().currentPath() != kCallPath && bob.router().currentPath() != kCallPath;
        }));
        QVERIFY(postedBy(calls.net, bob.userId, lost).isEmpty());
        const QList<QJsonObject> hangups = postedBy(calls.net, bob.userId, QStringLiteral("hangup"));
        QCOMPARE(hangups.size(), 1);
        QCOMPARE(hangups.first().value(u"code").toInteger(), 906);
        QVERIFY2(timelineHas(ann, QStringLiteral("收到信令：hangup（code=906）")), qPrintable(timelineText(ann)));
    }

    // A video call through the call windows: while the pictures flow, the
    // statistics log them flowing. Each call window logs the counters of its
    // own engine; the main window's samples cross the window's channel
    // without them and say where they are counted instead of logging zeros.
    void theStatisticsLogTheVideoThatFlows()
    {
        Calls calls;
        QVERIFY(calls.start(2, false, [](CallClient& client) {
            // Small pictures, so frames flow at their rate on a busy machine.
            return useCallWindowsWithEngines(client, [](WindowContainer& c) {
                return testPatternEngine(c.read(schedulerProvider));
            });
        }));
        CallClient& ann = *calls.ann;
        CallClient& bob = *calls.bob;
        LogCapture log;
        QVERIFY(connectInCallWindows(calls, true));

        static const QRegularExpression flow(
            QStringLiteral("video sent=(\\d+) 帧/\\d+KB·recv=(\\d+) 帧/decoded=(\\d+) "));
        const auto flowing = [&] {
            for (const QString& line : log.linesContaining(QStringLiteral("[通话·媒体]"))) {
                const QRegularExpressionMatch m = flow.match(line);
                if (m.hasMatch() && m.captured(1).toLongLong() > 0 &&
                    m.captured(2).toLongLong() > 0 && m.captured(3).toLongLong() > 0)
                    return true;
            }
            return false;
        };
        QVERIFY2(calls.net.runUntil(flowing),
                 qPrintable(log.linesContaining(QStringLiteral("[通话·媒体]")).join(u'\n')));
        // The main window's own line names where the video is counted.
        QVERIFY(calls.net.runUntil([&] {
            return !log.linesContaining(QStringLiteral("video 帧数由通话窗口记录")).isEmpty();
        }));

        QVERIFY(tapItem(inCallWindow(ann, QStringLiteral("callButton_hangup"))));
        QVERIFY(calls.phases(CallPhase::idle, CallPhase::idle));
        QVERIFY(calls.net.waitFor([&] { return !callWindowOf(ann) && !callWindowOf(bob); }));
    }

    // A callee that cannot open its devices, on the main window's call page
    // or in its call window: the call ends with the media-failure toast in
    // the main window, and for the caller too, who stops ringing: the
    // callee's one signal is the hang-up.
    void calleeWithoutDevicesEndsTheCallForBoth_data()
    {
        QTest::addColumn<bool>("windowPath");
        QTest::newRow("call page") << false;
        QTest::newRow("call window") << true;
    }

    void calleeWithoutDevicesEndsTheCallForBoth()
    {
        QFETCH(bool, windowPath);
        Calls calls;
        const auto brokenCallWindow = [&calls](CallClient& client) {
            if (&client != calls.bob)
                return useCallWindowsOnTestMedia(client);
            return useCallWindowsWithEngines(client, [](WindowContainer& c) {
                return testPatternEngine(c.read(schedulerProvider), true);
            });
        };
        if (windowPath)
            QVERIFY(calls.start(2, false, brokenCallWindow));
        else
            QVERIFY(calls.start(2, true));
        CallClient& ann = *calls.ann;
        CallClient& bob = *calls.bob;
        const auto answer = [&] {
            return windowPath ? inCallWindow(bob, QStringLiteral("callButton_answer"))
                                : bob.inTop(QStringLiteral("callControl_answer"));
        };

        callFromChat(ann, bob, QStringLiteral("Bob"), false);
        QVERIFY(calls.phases(CallPhase::outgoing, CallPhase::incoming));
        QVERIFY(calls.net.waitFor([&] { return answer(); }));
        QVERIFY(tapItem(answer()));
        // Shown in the main window, not only posted.
        QVERIFY(calls.net.waitFor([&] {
            QQuickItem* toast = findItem(bob.window(), QStringLiteral("toastMessage"));
            return toast && toast->isVisible() &&
                   toast->property("text").toString() ==
                       translated(bob, QStringLiteral("message.checkWebtc"));
        }));
        QVERIFY(calls.net.waitFor([&] { return bob.phase() == CallPhase::idle && !callWindowOf(bob); }));
        const QList<QJsonObject> sent = postedBy(calls.net, bob.userId);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value(u"event").toString(), QStringLiteral("hangup"));
        QVERIFY(calls.phases(CallPhase::idle, CallPhase::idle));
        QVERIFY(calls.net.waitFor([&] {
            return !callWindowOf(ann) && ann.router().currentPath() != kCallPath;
        }));
    }
};

QTEST_MAIN(TestCallEndToEnd)
#include "tst_call_end_to_end.moc"
