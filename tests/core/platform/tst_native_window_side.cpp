/*
 * Drives the native side of real windows through invokeNative and checks what comes back: a reply,
 * a coded channel error, a log line or a change in the QQuickWindow itself. The table behind
 * answers covers calls that can be judged by their reply, code and log. The tests after it follow
 * one window through title, size, picture-in-picture, dragging and closing, where the order of
 * calls matters. Each test run builds its own WindowHarness, so window state does not pass from
 * one run to the next; the bus address is set once for the whole process, before the first window
 * opens.
 */
#include "core/platform/native_window_side.h"
#include "core/platform/window_context.h"
#include "log_capture.h"
#include "window_harness.h"

#include <QCursor>
#include <QPointer>
#include <QScreen>
#include <QTest>

using namespace tessaro;
using tessaro::test::WindowHarness;
using Code = WindowChannelError::Code;

// Both declarations stand at global scope because the macro specialises a Qt template and cannot
// be used inside a namespace. The optional form is the type of the code column in answers.
Q_DECLARE_METATYPE(WindowChannelError::Code)
Q_DECLARE_METATYPE(std::optional<WindowChannelError::Code>)

namespace {


// Starts the call and turns the event loop until its outcome is done, so that a test can read an
// asynchronous call like a plain one. The result of the wait is not passed on: a caller that must
// tell an unfinished call from a failed one looks at done, as answers does.
std::shared_ptr<test::Outcome<QVariant>> callNative(WindowContext* window, const QString& channel,
                                                    const QString& method,
                                                    const QVariant& args = {})
{
    auto outcome = test::settle(window->invokeNative(channel, method, args));
    test::runEventsUntil([&] { return outcome->done; });
    return outcome;
}

} // namespace

// QTest runs the private slots as tests. A slot with a partner ending in _data runs once for each
// row of that table, and initTestCase runs before them all.
class TestNativeWindowSide : public QObject {
    Q_OBJECT

private slots:
    // No session bus in this process (read when the bus is first used), so
    // the media session's answers do not depend on the machine.
    void initTestCase()
    {
        // The two media session rows without a bus count on this: with no bus to reach, update has
        // to reply false and clear still has to succeed.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tessaro-test-bus");
    }

    // The columns code and reply are alternatives: reply is compared only where code is empty, so
    // the rows that expect an error leave it null. The column logged is the start of the one line
    // expected, and an empty text means that nothing at all may be logged.
    void answers_data()
    {
        QTest::addColumn<bool>("main");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("args");
        QTest::addColumn<std::optional<Code>>("code");
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("logged");

        // An empty optional means success, because the outcome of a call that succeeded carries no
        // error code.
        const std::optional<Code> ok;
        const QString appInfo = nativechannel::appInfo.toString();
        const QString child = nativechannel::childWindow.toString();
        const QString tray = nativechannel::tray.toString();
        const QString media = nativechannel::mediaSession.toString();
        // The reply is compared as a whole map, so an extra key fails the row just as a wrong
        // value does.
        const QVariantMap version{{"name", "1.0.0"}, {"code", 1}};

        QTest::newRow("version") << false << appInfo << "version" << QVariant() << ok
                                 << QVariant(version) << "";
        QTest::newRow("app_info, unknown method")
            << true << appInfo << "build" << QVariant() << std::optional(Code::NotImplemented)
            << QVariant() << "";
        // Turning picture-in-picture on needs both measures: w alone is refused, not completed
        // with a default height.
        QTest::newRow("picture-in-picture without a size")
            << false << child << "setPip" << QVariant(QVariantMap{{"on", true}, {"w", 320}})
            << std::optional(Code::Failed) << QVariant() << "";
        QTest::newRow("picture-in-picture without on or off")
            << false << child << "setPip" << QVariant(QVariantMap{{"w", 320}, {"h", 180}})
            << std::optional(Code::Failed) << QVariant() << "";
        // Turning it off needs no size, and with nothing to restore it still replies true, so the
        // engine may send it without knowing the current state.
        QTest::newRow("leaving picture-in-picture that never began")
            << false << child << "setPip" << QVariant(QVariantMap{{"on", false}}) << ok
            << QVariant(true) << "";
        // Outside picture-in-picture the drag calls succeed with a null reply; a stray pointer
        // event is no error for the engine to handle.
        for (const char* drag : {"dragBegin", "dragUpdate", "dragEnd"})
            QTest::addRow("%s", drag)
                << false << child << drag << QVariant() << ok << QVariant() << "";
        QTest::newRow("child_window, unknown method")
            << false << child << "minimize" << QVariant() << std::optional(Code::NotImplemented)
            << QVariant() << "";
        QTest::newRow("setSize without numbers")
            << false << child << "setSize" << QVariant(QVariantMap{{"w", "wide"}, {"h", 10}})
            << std::optional(Code::Failed) << QVariant() << "";
        // 0.4 is above zero but rounds to 0 pixels, so a mere check for a positive number would
        // let an empty size through.
        QTest::newRow("setSize below one pixel")
            << false << child << "setSize" << QVariant(QVariantMap{{"w", 0.4}, {"h", 10}})
            << std::optional(Code::Failed) << QVariant() << "";
        // Infinity is a genuine double and larger than one pixel, so it passes both the type check
        // and the lower limit; it needs a check of its own because it has no integer value.
        QTest::newRow("setSize not finite")
            << false << child << "setSize"
            << QVariant(QVariantMap{{"w", std::numeric_limits<double>::infinity()}, {"h", 10}})
            << std::optional(Code::Failed) << QVariant() << "";
        // QVariant would readily convert 42 to the text "42", so refusing it takes a look at the
        // stored type and not just a conversion.
        QTest::newRow("setTitle without a text") << false << child << "setTitle" << QVariant(42)
                                                 << std::optional(Code::Failed) << QVariant() << "";

        // The one row that expects a log line: the call succeeds and logs exactly one line with
        // this prefix.
        QTest::newRow("tray texts in the main window")
            << true << tray << "configure"
            << QVariant(QVariantMap{{"open", "打开"}, {"exit", "退出"}, {"balloon", "b"}}) << ok
            << QVariant() << "[托盘] ";
        QTest::newRow("tray, unknown method")
            << true << tray << "flash" << QVariant() << std::optional(Code::NotImplemented)
            << QVariant() << "";
        // The two refusals differ: NoHandler means that nothing in this window serves the channel,
        // NotImplemented that the channel is served but does not know the method.
        QTest::newRow("no tray in a child window")
            << false << tray << "configure" << QVariant() << std::optional(Code::NoHandler)
            << QVariant() << "";
        QTest::newRow("media session update without a session bus: not shown")
            << true << media << "update" << QVariant(QVariantMap{{"title", "Song"}}) << ok
            << QVariant(false) << "";
        QTest::newRow("media session clear without a session bus")
            << true << media << "clear" << QVariant() << ok << QVariant() << "";
        QTest::newRow("media session, unknown method")
            << true << media << "seek" << QVariant() << std::optional(Code::NotImplemented)
            << QVariant() << "";
        QTest::newRow("no media session in a child window")
            << false << media << "update" << QVariant() << std::optional(Code::NoHandler)
            << QVariant() << "";
        QTest::newRow("no such channel")
            << true << "duredirod/nope"
            << "x" << QVariant() << std::optional(Code::NoHandler) << QVariant() << "";
    }
    void answers()
    {
        QFETCH(bool, main);
        QFETCH(QString, channel);
        QFETCH(QString, method);
        QFETCH(QVariant, args);
        QFETCH(std::optional<Code>, code);
        QFETCH(QVariant, reply);
        QFETCH(QString, logged);

        WindowHarness harness;
        WindowContext* window = test::openBareWindow(harness, main);
        // Capturing starts after the window is open, so that lines logged while it opens do not
        // count against the row.
        test::LogCapture log;
        const auto outcome = callNative(window, channel, method, args);
        QVERIFY(outcome->done);
        QCOMPARE(outcome->code(), code);
        // The message has to name the method that was asked for: for "build" it is the fixed text
        // followed by build.
        if (code == Code::NotImplemented)
            QCOMPARE(outcome->channelError->message(),
                     QStringLiteral("窗口不认识这个调用：") + method);
        if (!code)
            QCOMPARE(*outcome->value, reply);
        if (logged.isEmpty()) {
            QVERIFY(log.lines().isEmpty());
        } else {
            QCOMPARE(log.lines().size(), 1);
            QVERIFY(log.lines().first().startsWith(logged));
        }
    }

    void titlesSizesCentresAndShowsTheWindowItself()
    {
        WindowHarness harness;
        WindowContext* context = test::openBareWindow(harness, false);
        QQuickWindow* window = context->window();
        const QString child = nativechannel::childWindow.toString();

        // The title contains markup characters on purpose: it has to arrive letter for letter,
        // neither escaped nor stripped of its tags.
        QVERIFY(callNative(context, child, "setTitle", QStringLiteral("标题 & <b>x</b>"))->value);
        QCOMPARE(window->title(), QStringLiteral("标题 & <b>x</b>"));
        // Sizes come as doubles and end as whole pixels: 640.4 by 480.0 becomes 640 by 480.
        QVERIFY(
            callNative(context, child, "setSize", QVariantMap{{"w", 640.4}, {"h", 480.0}})->value);
        QCOMPARE(window->size(), QSize(640, 480));
        QVERIFY(callNative(context, child, "center")->value);
        const QPoint centre = window->screen()->availableGeometry().center();
        // Halving odd sizes in whole numbers can move a centre by one pixel on each axis, so a
        // distance of 1 across plus 1 down is still accepted.
        QVERIFY2((window->frameGeometry().center() - centre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2")
                                .arg(window->frameGeometry().center().x())
                                .arg(window->frameGeometry().center().y())));
        // Title, size and centring must leave the window hidden, so that it can be prepared
        // completely before show puts it on the screen.
        QVERIFY(!window->isVisible());
        QVERIFY(callNative(context, child, "show")->value);
        QVERIFY(window->isVisible());
    }

    // Picture-in-picture: the window turns frameless, above the others and
    // of the asked size (whatever minimum it had); the pointer drags it
    // between the drag's begin and end; leaving brings back its frame, size,
    // place and minimum.
    void pictureInPictureAndBack_data()
    {
        QTest::addColumn<QSize>("minimum");
        // A default QSize is invalid, which the test reads as "set no minimum".
        QTest::newRow("no minimum") << QSize();
        // 500 by 400 is larger than the later 320 by 180 both ways, so the window can shrink only
        // if the minimum gives way.
        QTest::newRow("a minimum above the small size") << QSize(500, 400);
    }
    void pictureInPictureAndBack()
    {
        QFETCH(QSize, minimum);
        WindowHarness harness;
        WindowContext* context = test::openBareWindow(harness, false);
        QQuickWindow* window = context->window();
        const QString child = nativechannel::childWindow.toString();
        if (minimum.isValid())
            window->setMinimumSize(minimum);
        // 600 by 700 lies above the larger minimum, so both rows start from the same size.
        QVERIFY(callNative(context, child, "setSize", QVariantMap{{"w", 600}, {"h", 700}})->value);
        QVERIFY(callNative(context, child, "show")->value);
        window->setPosition(150, 60);
        // The window system may apply size and place later than the call. Without this wait, the
        // geometry stored below could be one that the window is about to leave, and the comparison
        // at the end would mean nothing.
        QVERIFY(test::runEventsUntil([&] {
            return window->geometry() == QRect(150, 60, 600, 700) && window->isExposed();
        }));
        const QRect before = window->geometry();
        const Qt::WindowFlags flagsBefore = window->flags();
        const QSize minimumBefore = window->minimumSize();
        // Neither flag may be set yet, or finding them after setPip would prove nothing.
        QVERIFY(!flagsBefore.testAnyFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint));

        const auto on = callNative(context, child, "setPip",
                                   QVariantMap{{"on", true}, {"w", 320.0}, {"h", 180.0}});
        QCOMPARE(on->value, std::optional(QVariant(true)));
        QVERIFY(test::runEventsUntil([&] { return window->size() == QSize(320, 180); }));
        QVERIFY(window->flags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(window->flags().testFlag(Qt::WindowStaysOnTopHint));
        // A minimum still at 500 by 400 would hold the window above the size asked for.
        QVERIFY(window->minimumWidth() <= 320 && window->minimumHeight() <= 180);
        QVERIFY(window->isVisible());

        const QPoint start = window->position();
        // The pointer takes hold 100 right and 50 down from the corner, well inside the 320 by 180
        // window. The drag has to keep this distance between pointer and corner.
        const QPoint grip = start + QPoint(100, 50);
        QCursor::setPos(grip);
        QVERIFY(callNative(context, child, "dragBegin")->value);
        // The pointer moves by 30 and 20 a step. After step 4 it is 120 right and 80 down from the
        // grip, so the window has to end up at start plus (120, 80).
        for (int step = 1; step <= 4; ++step) {
            QCursor::setPos(grip + QPoint(30 * step, 20 * step));
            QVERIFY(callNative(context, child, "dragUpdate")->value);
        }
        QVERIFY(callNative(context, child, "dragEnd")->value);
        const QPoint dropped = start + QPoint(120, 80);
        QVERIFY(test::runEventsUntil([&] { return window->position() == dropped; }));
        // Once the drag ended, the pointer moves alone.
        QCursor::setPos(grip + QPoint(400, 300));
        // An update after the end still succeeds as a call, but must not move the window although
        // the pointer is now 400 by 300 away from the grip.
        QVERIFY(callNative(context, child, "dragUpdate")->value);
        QVERIFY(test::runEventsUntil([] { return true; }, 5));
        QCOMPARE(window->position(), dropped);

        const auto off = callNative(context, child, "setPip", QVariantMap{{"on", false}});
        QCOMPARE(off->value, std::optional(QVariant(true)));
        // Only the geometry is waited for. Flags and minimum are compared directly afterwards, so
        // they have to be back by the time the old geometry is.
        QVERIFY(test::runEventsUntil([&] { return window->geometry() == before; }));
        QCOMPARE(window->flags(), flagsBefore);
        QCOMPARE(window->minimumSize(), minimumBefore);
        QVERIFY(window->isVisible());
    }

    void closeEndsTheWindowAfterItsReply()
    {
        WindowHarness harness;
        WindowContext* context = test::openBareWindow(harness, false);
        // The QPointer becomes null when the context is destroyed, which lets the test watch for
        // its end without touching a deleted object.
        QPointer<WindowContext> alive = context;
        const auto outcome = callNative(context, nativechannel::childWindow.toString(), "close");
        QVERIFY(outcome->value); // answered, not cut off by its own close
        QVERIFY(test::runEventsUntil([&] { return alive.isNull(); }));
        QVERIFY(harness.hub().list().isEmpty());
    }

    // The window stays open in just one case: the guard is on and the engine answers normally. In
    // both other guarded rows the close goes ahead and leaves one log line, so a silent or
    // unwilling engine cannot trap the user in a window.
    void theCloseButton_data()
    {
        QTest::addColumn<bool>("guard");
        QTest::addColumn<QString>("engineAnswer"); // "" = no handler in the engine
        QTest::addColumn<bool>("staysOpen");
        QTest::addColumn<int>("loggedLines");

        QTest::newRow("unguarded: closes") << false << "ok" << false << 0;
        QTest::newRow("guarded, the engine takes it: stays open") << true << "ok" << true << 0;
        QTest::newRow("guarded, nobody in the engine: closes anyway") << true << "" << false << 1;
        QTest::newRow("guarded, the engine declines: closes anyway")
            << true << "declines" << false << 1;
    }
    void theCloseButton()
    {
        QFETCH(bool, guard);
        QFETCH(QString, engineAnswer);
        QFETCH(bool, staysOpen);
        QFETCH(int, loggedLines);

        WindowHarness harness;
        WindowContext* context = test::openBareWindow(harness, false);
        const QString child = nativechannel::childWindow.toString();
        QStringList asked;
        if (!engineAnswer.isEmpty())
            context->setNativeCallHandler(
                child, [&](const QString& method, const QVariant&) -> QCoro::Task<QVariant> {
                    // Noted before the refusal below, so an engine that declines still counts as
                    // having been asked once.
                    asked.append(method);
                    if (engineAnswer == u"declines")
                        throw WindowChannelError::notImplemented(
                            QStringLiteral("这扇窗没接 ✕；原生那边会照老路直接销毁"));
                    co_return QVariantMap{{QStringLiteral("ok"), true}};
                });
        if (guard)
            QVERIFY(callNative(context, child, "guardClose")->value);
        QVERIFY(callNative(context, child, "show")->value);

        QPointer<WindowContext> alive = context;
        QPointer<QQuickWindow> window = context->window();
        test::LogCapture log;
        // Takes the path of the window's own close button, which the guard can hold, unlike the
        // "close" call on the channel.
        window->close();
        // Each ending has its own sign to wait for: a window that stays is known by the question
        // reaching the engine, one that goes by its context being destroyed.
        QVERIFY(
            test::runEventsUntil([&] { return staysOpen ? !asked.isEmpty() : alive.isNull(); }));
        if (staysOpen) {
            QVERIFY(window->isVisible());
            QCOMPARE(harness.hub().window(context->id()), context);
        } else {
            QVERIFY(harness.hub().list().isEmpty());
        }
        // The question is expected only with a guard and a handler together. The unguarded row
        // does have a handler, which must not be called.
        QCOMPARE(asked,
                 guard && !engineAnswer.isEmpty() ? QStringList{"close_requested"} : QStringList{});
        QCOMPARE(log.lines().size(), loggedLines);

        // "close" from the engine itself is never held by the guard.
        if (staysOpen) {
            QVERIFY(callNative(context, child, "close")->value);
            QVERIFY(test::runEventsUntil([&] { return alive.isNull(); }));
            // Still the one question from the button: closing through the channel did not ask the
            // engine again.
            QCOMPARE(asked.size(), 1);
        }
    }
};

// Creates a GUI application, which the real windows of these tests need.
QTEST_MAIN(TestNativeWindowSide)
#include "tst_native_window_side.moc"
