/*
 * Checks SystemMediaSession in both directions. Button presses go in through the engine endpoint
 * and have to run the bound action and log the key. Updates and clears go out to a fake native
 * side, which can reply, throw, be absent or have no window at all. The rule behind the outgoing
 * tests is that trouble with the system's media session ends as one log line and never as an
 * exception, so that playback carries on.
 */
#include "core/platform/native_window_side.h"
#include "core/platform/system_media_session.h"
#include "core/platform/window_context.h"
#include "log_capture.h"
#include "window_harness.h"

#include <QTest>
#include <stdexcept>

using namespace tessaro;
using tessaro::test::WindowHarness;

namespace {

const QString kNoCardLine =
    QStringLiteral("[曲匣] 系统那边没给媒体会话（这台机器上没有那张「正在播放」卡片）");
// A prefix only: where the failure came through the channel, an error code such as "FAILED: "
// follows it.
const QString kFailedPrefix = QStringLiteral("[曲匣] 系统媒体会话没更新上（不影响播放）：");

// How the native side of "duredirod/media_session" behaves in a row.
enum class NativeSide { Replies, Throws, Missing, NoWindow };

// What the fake native side received last. Test and handler share it through a shared_ptr, so it
// lives as long as either of them still holds it. The counter lets a test tell one call from
// several, which the stored arguments alone would not show.
struct Recorded {
    QString method;
    QVariant args;
    int calls = 0;
};

// Puts a fake native side in the main window (or takes it away); returns
// the window the session should use.
WindowContext* prepare(WindowContext* window, NativeSide side, const QVariant& reply,
                       std::shared_ptr<Recorded> recorded)
{
    const QString channel = nativechannel::mediaSession.toString();
    switch (side) {
    case NativeSide::Replies:
        // The handler stays in the endpoint after this function has returned, so it captures the
        // reply and the record by value and not by reference.
        window->nativeEndpoint().setHandler(
            channel,
            [reply, recorded](const QString& method,
                              const QVariant& args) -> QCoro::Task<QVariant> {
                recorded->method = method;
                recorded->args = args;
                ++recorded->calls;
                co_return reply;
            });
        return window;
    case NativeSide::Throws:
        window->nativeEndpoint().setHandler(
            channel, [](const QString&, const QVariant&) -> QCoro::Task<QVariant> {
                throw std::runtime_error("no media service");
                // Never reached, but it makes the lambda a coroutine. Without it the exception
                // would leave the plain call at once instead of being carried by the task that the
                // caller awaits.
                co_return QVariant();
            });
        return window;
    case NativeSide::Missing:
        // With the handler gone, calls on this channel fail with NO_HANDLER, unlike the Throws
        // case, which fails with FAILED.
        window->nativeEndpoint().removeHandler(channel);
        return window;
    case NativeSide::NoWindow:
        return nullptr;
    }
    // All four cases return above; this line only gives the function a result on the path after
    // the switch.
    return window;
}

// True once task has ended without throwing.
QCoro::Task<bool> finished(QCoro::Task<> task)
{
    // A task without a result has nothing to show for its success. Awaiting it and returning true
    // gives the outcome a value, and an exception passes through and leaves that value empty.
    co_await std::move(task);
    co_return true;
}

} // namespace

Q_DECLARE_METATYPE(NativeSide)

class TestSystemMediaSession : public QObject {
    Q_OBJECT

private slots:
    // The column ran lists the actions that must have run and logged the complete log lines. Both
    // are compared as whole lists, so an action too many fails as well.
    void mediaButtons_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVariant>("args");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<QStringList>("logged");

        const auto button = [](const char* b) { return QVariant(QVariantMap{{"button", b}}); };
        // These four buttons run the action of the same name and log it: "next" gives the list
        // with next and a line that ends in next.
        for (const char* b : {"play", "pause", "next", "previous"})
            QTest::addRow("%s", b) << "media_button" << button(b) << QStringList{b}
                                   << QStringList{QStringLiteral("[曲匣] 系统那颗键：") + b};
        // None of the four bound actions belongs to stop, so the key leaves its log line and
        // nothing else.
        QTest::newRow("stop only logs") << "media_button" << button("stop") << QStringList{}
                                        << QStringList{"[曲匣] 系统那颗键：stop"};
        // The bare text "play" must not start playback. The name is looked up in a map, so here it
        // comes out empty and the log line ends after its colon.
        QTest::newRow("argument not a map: empty button")
            << "media_button" << QVariant(QStringLiteral("play")) << QStringList{}
            << QStringList{"[曲匣] 系统那颗键："};
        QTest::newRow("no argument")
            << "media_button" << QVariant() << QStringList{} << QStringList{"[曲匣] 系统那颗键："};
        // The argument is a valid button, so only the method name can be the reason that nothing
        // runs and nothing is logged.
        QTest::newRow("other method ignored")
            << "seek" << button("play") << QStringList{} << QStringList{};
    }
    void mediaButtons()
    {
        QFETCH(QString, method);
        QFETCH(QVariant, args);
        QFETCH(QStringList, ran);
        QFETCH(QStringList, logged);

        WindowHarness harness;
        WindowContext* window = harness.hub().createWindow({});
        QStringList actions;
        // The actions are given by position in the order next, pause, play, previous. As they
        // share one type, a swap would still compile; each one writes its own name so that the
        // table notices it.
        SystemMediaSession::bind(window, {
                                             [&] { actions << "next"; },
                                             [&] { actions << "pause"; },
                                             [&] { actions << "play"; },
                                             [&] { actions << "previous"; },
                                         });
        test::LogCapture log;
        const auto outcome = test::settle(
            window->engineEndpoint().call(nativechannel::mediaSession.toString(), method, args));
        QVERIFY(test::runEventsUntil([&] { return outcome->done; }));
        // The call has to succeed with a null value in each row, also for a button without an
        // action and for a method that is ignored.
        QVERIFY(outcome->value);
        QVERIFY(outcome->value->isNull());
        QCOMPARE(actions, ran);
        QCOMPARE(log.lines(), logged);
    }

    void updateAndClearAreGuarded_data()
    {
        QTest::addColumn<bool>("clear");
        QTest::addColumn<NativeSide>("side");
        QTest::addColumn<QVariant>("reply");
        QTest::addColumn<QString>("logged");

        QTest::newRow("update shown") << false << NativeSide::Replies << QVariant(true) << "";
        // Only the boolean true counts as a card being shown; false, a missing answer and a text
        // each lead to the same log line.
        QTest::newRow("update not shown")
            << false << NativeSide::Replies << QVariant(false) << kNoCardLine;
        QTest::newRow("update answered nothing")
            << false << NativeSide::Replies << QVariant() << kNoCardLine;
        // QVariant would convert this text to true, so the row demands a check of the type as well
        // as the value.
        QTest::newRow("update answered the text true")
            << false << NativeSide::Replies << QVariant(QStringLiteral("true")) << kNoCardLine;
        QTest::newRow("update, native side throws")
            << false << NativeSide::Throws << QVariant() << kFailedPrefix + "FAILED: ";
        QTest::newRow("update without a native side")
            << false << NativeSide::Missing << QVariant() << kFailedPrefix + "NO_HANDLER: ";
        // Without a window no channel error arises, so only the common prefix is expected and no
        // code after it.
        QTest::newRow("update without a window")
            << false << NativeSide::NoWindow << QVariant() << kFailedPrefix;
        // The same false that makes update log a line is ignored by clear, which has no card to
        // report on.
        QTest::newRow("clear, answer not read")
            << true << NativeSide::Replies << QVariant(false) << "";
        QTest::newRow("clear, native side throws")
            << true << NativeSide::Throws << QVariant() << kFailedPrefix + "FAILED: ";
        QTest::newRow("clear without a native side")
            << true << NativeSide::Missing << QVariant() << kFailedPrefix + "NO_HANDLER: ";
    }
    void updateAndClearAreGuarded()
    {
        QFETCH(bool, clear);
        QFETCH(NativeSide, side);
        QFETCH(QVariant, reply);
        QFETCH(QString, logged);

        WindowHarness harness;
        auto recorded = std::make_shared<Recorded>();
        WindowContext* window = prepare(harness.hub().createWindow({}), side, reply, recorded);
        test::LogCapture log;
        // Both calls go through finished, so an exception from either would leave value empty and
        // fail the check below.
        const auto outcome = test::settle(finished(
            clear ? SystemMediaSession::clear(window)
                  : SystemMediaSession::update(window, "Song", "Singer", "Album",
                                               "https://music.example/c.jpg", true, 12.5, 200)));
        QVERIFY(test::runEventsUntil([&] { return outcome->done; }));
        QVERIFY2(outcome->value, qPrintable(outcome->otherError));
        if (logged.isEmpty()) {
            QVERIFY(log.lines().isEmpty());
        } else {
            QCOMPARE(log.lines().size(), 1);
            QVERIFY2(log.lines().first().startsWith(logged), qPrintable(log.lines().first()));
        }
        // Only the replying handler writes to the record. The reply decides what is logged, but
        // the call has to go out exactly once either way.
        if (side == NativeSide::Replies) {
            QCOMPARE(recorded->calls, 1);
            QCOMPARE(recorded->method, clear ? QStringLiteral("clear") : QStringLiteral("update"));
        }
    }

    void updateSendsTheStateInSeconds()
    {
        WindowHarness harness;
        auto recorded = std::make_shared<Recorded>();
        WindowContext* window =
            prepare(harness.hub().createWindow({}), NativeSide::Replies, true, recorded);
        const auto outcome = test::settle(finished(SystemMediaSession::update(
            window, "Song", "Singer", "Album", "https://music.example/c.jpg", false, 12.5, 200)));
        QVERIFY(test::runEventsUntil([&] { return outcome->done; }));
        const QVariantMap sent = recorded->args.toMap();
        // The complete map is compared, so a new or renamed key has to be changed here too. The
        // position keeps its fraction: 12.5 seconds is sent as 12.5.
        QCOMPARE(sent, (QVariantMap{{"title", "Song"},
                                    {"artist", "Singer"},
                                    {"album", "Album"},
                                    {"cover", "https://music.example/c.jpg"},
                                    {"playing", false},
                                    {"position", 12.5},
                                    {"duration", 200.0}}));
        // QVariant compares numbers across types, so a whole number 200 would pass the comparison
        // above. The type is checked by itself because the duration has to travel as a double.
        QCOMPARE(sent.value("duration").typeId(), QMetaType::Double);
    }
};

// No window is shown in these tests, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(TestSystemMediaSession)
#include "tst_system_media_session.moc"
