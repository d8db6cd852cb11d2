// Closing the main window or quitting during a group call: the close waits
// for the call's goodbye (the leave post and the record), at most a bound of
// the window's time, and then goes on; without a call nothing is held.
#include "group_call_farewell.h"
#include "group_call_host_rig.h"
#include "log_capture.h"

#include <QCoreApplication>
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

} // namespace

class TestGroupCallFarewell : public QObject {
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
        GroupCallHostRig rig;
        QVERIFY(rig.make());
        ClosingWindow window;
        window.show();
        GroupCallFarewell farewell(*rig.host, window);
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
        // The close goes on by itself (a quit outside the event loop's run
        // does nothing: the window is closed by hand then).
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
        GroupCallFarewell farewell(*rig.host, window);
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

    // No call: the close goes through at once.
    void withoutACallNothingIsHeld()
    {
        GroupCallHostRig rig;
        QVERIFY(rig.make());
        ClosingWindow window;
        window.show();
        GroupCallFarewell farewell(*rig.host, window);
        window.close();
        QVERIFY(!farewell.leaving());
        QCOMPARE(window.closes, 1);
    }
};

QTEST_MAIN(TestGroupCallFarewell)
#include "tst_group_call_farewell.moc"
