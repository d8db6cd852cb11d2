// Closing the main window or quitting during a call: the close waits for
// the call's goodbye (a group call's leave post and record, a one-to-one
// call's end signal), once, at most a bound of the window's time, and then
// goes on; without a call nothing is held.
#include "call_farewell.h"
#include "call_network.h"
#include "group_call_host_rig.h"
#include "log_capture.h"

#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/util/spawn.h"
#include "features/chat/chat_call_entry.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QTest>
#include <QWindow>

using namespace tessaro;
using namespace tessaro::test;
using Op = FakeSfuState::Operation;

namespace {

// A window that notes every close that went through.
struct ClosingWindow : QWindow {
    int closes = 0;
    bool event(QEvent* event) override
    {
        const bool handled = QWindow::event(event);
        if (event->type() == QEvent::Close && event->isAccepted())
            ++closes;
        return handled;
    }
};

// Takes every quit that the farewells let through: made before them, it sees
// a quit after they did. A quit that reached the application would end the
// event loops of the tests after it.
struct QuitCatcher : QObject {
    int quits = 0;
    QuitCatcher() { QCoreApplication::instance()->installEventFilter(this); }
    ~QuitCatcher() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
            return false;
        ++quits;
        return true;
    }
};

// A close or a quit lets the window go within the bound and the frame that
// shows it.
constexpr qint64 kFrameMs = 17;

} // namespace

class TestCallFarewell : public QObject {
    Q_OBJECT

private slots:
    // The user was the last one out: the leave and the record go before the
    // window closes.
    void aCloseWaitsForTheGoodbye_data()
    {
        QTest::addColumn<bool>("byQuit");
        QTest::newRow("the window's close") << false;
        QTest::newRow("the application's quit") << true;
    }

    void aCloseWaitsForTheGoodbye()
    {
        QFETCH(bool, byQuit);
        QuitCatcher quits;
        GroupCallHostRig rig;
        QVERIFY(rig.make());
        ClosingWindow window;
        window.show();
        CallFarewell farewell(*rig.host, window);
        SfuClient& bob = rig.joinOther("g1", "bob");
        QVERIFY(rig.join("g1"));
        rig.settle();
        rig.advance(60'000);
        TaskProbe<SfuLeaveResult> left(bob.api->leave("g1", {}, true));
        QVERIFY(QTest::qWaitFor([&] { return left.done(); }));

        if (byQuit) {
            QEvent quit(QEvent::Quit);
            QVERIFY(QCoreApplication::sendEvent(QCoreApplication::instance(), &quit));
        } else {
            window.close();
        }
        QVERIFY(farewell.leaving());
        QCOMPARE(window.closes, 0);
        QVERIFY(window.isVisible());
        // A second close while it says goodbye is held too.
        window.close();
        QCOMPARE(window.closes, 0);

        rig.settle();
        QVERIFY(!farewell.leaving());
        QCOMPARE(rig.events.filter("record"), QStringList{"record 2/60"});
        QVERIFY(!rig.inRoom("g1"));
        QCOMPARE(rig.host->current(), nullptr);
        // The close goes on by itself; the quit comes again, and its close
        // of the window (by hand here: the quit was caught) goes through.
        QCOMPARE(quits.quits, byQuit ? 1 : 0);
        if (byQuit)
            window.close();
        QCOMPARE(window.closes, 1);
        QVERIFY(!window.isVisible());
    }

    // An SFU that does not answer the leave holds the close for the bound
    // only.
    void aGoodbyeThatHangsIsBounded()
    {
        GroupCallHostRig rig;
        QVERIFY(rig.make());
        ClosingWindow window;
        window.show();
        CallFarewell farewell(*rig.host, window);
        QVERIFY(rig.join("g1"));
        rig.settle();
        rig.sfu->failNext(Op::leave, FakeSfuState::Fault::held());
        LogCapture logs;
        window.close();
        rig.settle();
        QVERIFY(farewell.leaving());
        QCOMPARE(window.closes, 0);
        rig.prefs.scheduler.advance(GroupCallSessionHost::farewellBoundMs - 1);
        QCOMPARE(window.closes, 0);
        rig.prefs.scheduler.advance(1);
        QVERIFY(QTest::qWaitFor([&] { return window.closes == 1; }));
        QCOMPARE(logs.linesContaining("[群通话] 挂断没在 3000 毫秒内结束，不再等").size(), 1);
        rig.server.releaseHeld();
        rig.settle();
    }

    // Ann rings Bob and closes her main window, or quits; the answer to her
    // cancel never comes. The close waits for that one goodbye, its bound
    // at most, then goes on with the post still waiting: one cancel posted,
    // and a close or quit that comes again is not held for another round.
    // Bob has no client here: a quit reaches every window of the process.
    void aGoodbyeWithoutAnAnswerHoldsTheCloseOnce_data()
    {
        QTest::addColumn<bool>("byQuit");
        QTest::newRow("the main window's close") << false;
        QTest::newRow("the application's quit") << true;
    }

    void aGoodbyeWithoutAnAnswerHoldsTheCloseOnce()
    {
        QFETCH(bool, byQuit);
        QuitCatcher quits;
        CallNetwork net;
        QVERIFY(net.startServer());
        CallClient& ann = net.add(QStringLiteral("ann"), QStringLiteral("Ann"));
        const QString bob = net.sessions.addUser(QStringLiteral("bob"), QStringLiteral("pw"), QStringLiteral("Bob"));
        QVERIFY(ann.start(net.server.origin(), net.sessions, ann.userId, QStringLiteral("Ann")));
        QVERIFY(net.waitAllHome());
        ChatCallRequest request;
        request.peerId = bob;
        request.peerName = QStringLiteral("Bob");
        request.simpleChat = true;
        request.webrtc = true;
        spawn(ann.main->container().read(chatCallEntryProvider).start(request), QStringLiteral("test call"));
        QVERIFY(net.waitFor([&] {
            return ann.phase() == CallPhase::outgoing &&
                   !postedBy(net, ann.userId, QStringLiteral("calling")).isEmpty();
        }));
        net.server.holdNext(FakeCallState::signalPath.toString());
        QQuickWindow* window = ann.window();
        WindowHub& annWindows = ann.harness.hub();
        const FakeClock& clock = ann.harness.clock();
        const qint64 began = clock.nowMs();

        if (byQuit) {
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        } else {
            window->close();
        }
        // The cancel reaches the server while no time passes: the bound is
        // all that ends the wait below, however slow the machine.
        QVERIFY(QTest::qWaitFor(
            [&] {
                net.advanceAll(0);
                return net.server.heldCount() == 1;
            },
            20000));
        // A second close while it waits changes nothing.
        window->close();
        QVERIFY(window->isVisible());
        QCOMPARE(quits.quits, 0);
        QVERIFY(net.runUntil([&] { return byQuit ? quits.quits > 0 : annWindows.list().isEmpty(); }));
        QVERIFY2(clock.nowMs() - began <= CallController::goodbyeBoundMs + kFrameMs,
                 qPrintable(QString::number(clock.nowMs() - began)));
        if (byQuit) {
            QCOMPARE(quits.quits, 1);
            // The quit closes the windows: nothing holds those closes.
            window->close();
            QVERIFY(net.runUntil([&] { return annWindows.list().isEmpty(); }, 10, 10));
        }
        const QList<QJsonObject> hangups = postedBy(net, ann.userId, QStringLiteral("hangup"));
        QCOMPARE(hangups.size(), 1);
        QCOMPARE(hangups.first().value(u"code").toInt(), 902);
        net.server.releaseHeld();
        net.pass(1000);
        QCOMPARE(postedBy(net, ann.userId, QStringLiteral("hangup")).size(), 1);
    }

    // No call: the close goes through at once.
    void withoutACallNothingIsHeld()
    {
        GroupCallHostRig rig;
        QVERIFY(rig.make());
        ClosingWindow window;
        window.show();
        CallFarewell farewell(*rig.host, window);
        window.close();
        QVERIFY(!farewell.leaving());
        QCOMPARE(window.closes, 1);
    }
};

QTEST_MAIN(TestCallFarewell)
#include "tst_call_farewell.moc"
