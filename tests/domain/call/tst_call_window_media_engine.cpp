/*
 * Drives the media commands of a call window from engine to transport to a faked window port, all
 * on a fake clock, and checks what arrives, when, and how failure ends. A Rig joins the real
 * engine and transport to FakePort below and to a FakeEngine made on demand as the fall-back. A
 * test sets the port's script, plans a target with spec(), starts a coroutine under a TaskProbe
 * and pumps runFor(), then compares recorded calls, errors and log lines. Without a planned target
 * a command waits, so the place of plan() in a test matters. The listener test stands apart and
 * runs on a WindowHarness.
 */
#include "core/platform/desktop_window_service.h"
#include "core/platform/window_channel_error.h"
#include "core/platform/window_context.h"
#include "core/platform/window_hub.h"
#include "core/util/spawn.h"
#include "core/util/async.h"
#include "domain/call/call_window_media_engine.h"
#include "domain/call/call_window_transport.h"
#include "fake_scheduler.h"
#include "log_capture.h"
#include "task_probe.h"
#include "window_harness.h"

#include <QTest>

using namespace tessaro;
using namespace tessaro::test;

namespace {

using Code = WindowChannelError::Code;

// The multi-window service as the transport sees it. Each "media" call is
// answered by the test's script at the fake time it arrives; a time-out is a
// call that waits its whole limit on the fake time.
class FakePort final : public MultiWindowPort {
public:
    FakePort(FakeClock& clock, FakeScheduler& scheduler) : clock_(clock), scheduler_(scheduler) {}

    // What a call answers: a value, an error code, or silence (time-out).
    struct Answer {
        // Read last: silent wins over error, and error wins over value, so a script sets just the
        // field it needs.
        QVariant value;
        std::optional<Code> error;
        bool silent = false;
    };
    // Asked anew at every call, so a test can swap the script in mid-call to make a window that
    // answered start failing. Left alone, it answers "ok" to everything.
    std::function<Answer(const QString& method, qint64 at)> script = [](const QString&, qint64) {
        return Answer{QVariant(QStringLiteral("ok"))};
    };
    // Entries are never removed: the size counts the windows ever created, and the position gives
    // the id, entry 0 being window 41.
    QStringList created;
    // Windows that closed: the hub no longer lists them, and a call to one
    // fails as the hub fails it.
    QList<int> closed;
    // method@ms of every call, relative to the start (on the monotonic
    // clock, which setting the wall clock does not move).
    QStringList calls;
    qint64 start = 0;

    QList<WindowInfo> list() override
    {
        // A closed window is skipped without shifting the others: with 41 closed, the second
        // window is still listed as 42.
        QList<WindowInfo> open;
        for (int i = 0; i < created.size(); ++i)
            if (!closed.contains(41 + i))
                open.append({41 + i, created[i]});
        return open;
    }
    bool show(int) override { return true; }
    int create(const QString& argumentText) override
    {
        // Append comes first, so the size already counts the new window: the first gets 40 + 1 =
        // 41, the second 42. list() and the tests that close a window rely on this numbering.
        created.append(argumentText);
        return 40 + int(created.size());
    }
    QCoro::Task<QVariant> invoke(int id, const QString& channel, const QString& method,
                                 const QVariant& args, std::optional<qint64> timeoutMs) override
    {
        // Thrown before the call is recorded, so a call to a closed window leaves no trace in
        // calls.
        if (closed.contains(id))
            throw WindowChannelError(Code::ChannelUnregistered, QStringLiteral("closed"));
        const qint64 at = clock_.monotonicMs() - start;
        // Media commands travel inside one "media" call with their own name in the arguments.
        // Unwrapping it lets scripts and expected lists say "createOffer"; another call, such as
        // "bye", keeps its own name.
        const QString name =
            method == u"media" ? args.toMap().value(QStringLiteral("method")).toString() : method;
        // Recorded before the channel check and before the answer, so refused and timed-out
        // attempts count too, under the time they arrived and not the time they ended.
        calls.append(name + u'@' + QString::number(at));
        if (channel != kCallWindowChannel)
            throw WindowChannelError(Code::NoHandler, QStringLiteral("wrong channel"));
        const Answer answer = script(name, at);
        if (answer.silent) {
            // The wait runs on the fake scheduler, so a 10 s limit passes only as runFor()
            // advances. A call without a limit gets 0 and times out without a wait of its own.
            co_await sleep(scheduler_, timeoutMs.value_or(0));
            throw WindowChannelError(Code::Timeout, QStringLiteral("silent"));
        }
        if (answer.error)
            throw WindowChannelError(*answer.error, QStringLiteral("scripted"));
        co_return answer.value;
    }

private:
    FakeClock& clock_;
    FakeScheduler& scheduler_;
};

// The in-process engine the window engine falls back to: records its calls.
class FakeEngine final : public CallMediaEngine {
public:
    // Holds open, the offer, answer and candidate commands, the microphone and camera switches,
    // and close, in order of arrival. Camera toggling, speaker, screen share and statistics leave
    // no entry.
    QStringList calls;
    CallMediaStream local{QStringLiteral("fallback-local")};

    QCoro::Task<> open(bool video) override { calls.append(QStringLiteral("open:") + (video ? QStringLiteral("1") : QStringLiteral("0"))); co_return; }
    // A value of its own, so a test can tell that the description came from the fall-back and not
    // from the window. "local-offer" below serves the same end against the "ok" or "sdp-of-window"
    // of a scripted window.
    QStringList iceServersDescription() const override { return {QStringLiteral("stun:fallback")}; }
    CallMediaStream* localStream() const override { return nullptr; }
    CallMediaStream* remoteStream() const override { return nullptr; }
    bool supportsScreenShare() const override { return true; }
    QCoro::Task<QString> createOffer(bool) override { calls.append(QStringLiteral("createOffer")); co_return QStringLiteral("local-offer"); }
    QCoro::Task<QString> acceptOffer(QString, bool) override { calls.append(QStringLiteral("acceptOffer")); co_return QStringLiteral("local-answer"); }
    QCoro::Task<> applyAnswer(QString) override { calls.append(QStringLiteral("applyAnswer")); co_return; }
    QCoro::Task<> addIceCandidate(QJsonObject) override { calls.append(QStringLiteral("addIceCandidate")); co_return; }
    void setMicrophoneEnabled(bool on) override { calls.append(QStringLiteral("mic:") + (on ? QStringLiteral("1") : QStringLiteral("0"))); }
    void setCameraEnabled(bool on) override { calls.append(QStringLiteral("camera:") + (on ? QStringLiteral("1") : QStringLiteral("0"))); }
    QCoro::Task<> toggleCamera() override { co_return; }
    QCoro::Task<> setSpeakerEnabled(bool) override { co_return; }
    QCoro::Task<bool> requestScreenSharePermission() override { co_return true; }
    QCoro::Task<ScreenShareAudioRoute> startScreenShare(std::optional<QString>, bool) override
    {
        co_return ScreenShareAudioRoute::separate;
    }
    QCoro::Task<> stopScreenShare() override { co_return; }
    QCoro::Task<CallMediaSample> sampleStats() override { co_return CallMediaSample{}; }
    QCoro::Task<> close() override { calls.append(QStringLiteral("close")); co_return; }
};

// The same call each time: the peer's id becomes the id of the window's arguments and the name its
// title. The credential is a recognisable string that windowOpensFromItsArguments() searches for
// in the log.
CallWindowSpec spec()
{
    CallWindowSpec s;
    s.peerId = QStringLiteral("u-bob");
    s.peerName = QStringLiteral("Bob");
    s.video = true;
    s.caller = true;
    s.iceServers = {QJsonObject{{QStringLiteral("urls"), QStringLiteral("turn:relay.example:3478")},
                                {QStringLiteral("username"), QStringLiteral("u1")},
                                {QStringLiteral("credential"), QStringLiteral("s3cret-cred")}}};
    return s;
}

// Members are built in the order they are declared, and later ones hold references to earlier
// ones: clock, scheduler, port, transport, engine. Destruction runs the other way round, so the
// engine goes before the transport it uses. Keep the order when adding members.
struct Rig {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    FakePort port{clock, scheduler};
    MultiWindowCallWindowTransport transport{port, clock, scheduler};
    // Not owned: the engine holds the object. Null until the engine first asks for a fall-back, so
    // read it only after a command has run there.
    FakeEngine* fallback = nullptr;
    int fallbacksMade = 0;
    // The raw pointer is taken before ownership moves to the engine. A second fall-back would
    // overwrite it, which is why the count is kept beside it.
    CallWindowMediaEngine engine{transport, [this] {
                                     auto made = std::make_unique<FakeEngine>();
                                     fallback = made.get();
                                     ++fallbacksMade;
                                     return std::unique_ptr<CallMediaEngine>(std::move(made));
                                 }};
    int lost = 0;
    LogCapture logs;

    Rig()
    {
        // Makes the times in calls start at 0 whatever the fake clock starts with.
        port.start = clock.monotonicMs();
        engine.onWindowLost = [this] { ++lost; };
    }

    // Lets the fake time run in small steps until done() (at most limitMs).
    bool runFor(qint64 limitMs, const std::function<bool()>& done)
    {
        // The check comes before the step, so a finished task costs no further time. When done()
        // stays false the clock moves one step past the limit: 1000 gives 21 steps, 1050 ms. Tests
        // that add up several runs have to count that extra step.
        for (qint64 t = 0; t <= limitMs; t += 50) {
            runEventsUntil([] { return true; }, 3);
            if (done())
                return true;
            // The call times the tests expect, such as 300, 10300 and 15000, are multiples of this
            // step.
            scheduler.advance(50);
        }
        runEventsUntil([] { return true; }, 3);
        return done();
    }
    [[nodiscard]] bool logged(const QString& text) const
    {
        return !logs.linesContaining(text).isEmpty();
    }
};

} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// and "_data". Fixtures are locals of the test functions, so no state passes from one test or row
// to the next.
class TestCallWindowMediaEngine : public QObject {
    Q_OBJECT

private slots:
    // How a command to the window ends, by how the window answers.
    void hubErrors_data()
    {
        // kind selects the script in hubErrors(). calls is the exact list of attempts, or empty
        // when just the last one is compared. outcome is "reply" or the full text of the error.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("outcome");

        // A missing handler is retried every 300 ms. With the handler there from 1000 ms on, the
        // tries at 0, 300, 600 and 900 fail and the one at 1200 gets the reply.
        QTest::newRow("no handler, then a handler after 1 s")
            << "late-handler"
            << QStringList{"createOffer@0", "createOffer@300", "createOffer@600", "createOffer@900",
                           "createOffer@1200"}
            << "reply";
        // The first attempt runs out at 10000 and the second starts 300 ms later. That one ends at
        // 20300, past the 15 s allowed for retrying, so there is no third.
        QTest::newRow("never answering: two 10 s attempts")
            << "silent" << QStringList{"createOffer@0", "createOffer@10300"}
            << "CallMediaException(通话窗口没有应答（createOffer）: TIMEOUT: silent)";
        // FAILED means the command reached the window and went wrong there: it is not repeated,
        // and it surfaces as a different exception from the one for a window that cannot be
        // reached.
        QTest::newRow("the window failed the command")
            << "failed" << QStringList{"createOffer@0"}
            << "CallWindowCommandFailed(createOffer: FAILED: scripted)";
        // Refused at once each time, 300 ms apart from 0 to 15000, the attempts would make a list
        // of 51 entries, so the row leaves it empty and the test looks at the last one.
        QTest::newRow("not implemented keeps trying until 15 s")
            << "not-implemented" << QStringList{} << "CallMediaException(通话窗口没有应答（createOffer）: NOT_IMPLEMENTED: scripted)";
    }

    void hubErrors()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, calls);
        QFETCH(QString, outcome);

        Rig rig;
        rig.port.script = [&](const QString&, qint64 at) -> FakePort::Answer {
            if (kind == u"late-handler")
                return at >= 1000 ? FakePort::Answer{QStringLiteral("sdp-of-window")}
                                  : FakePort::Answer{{}, Code::NoHandler};
            if (kind == u"silent")
                return {{}, std::nullopt, true};
            if (kind == u"failed")
                return {{}, Code::Failed};
            return {{}, Code::NotImplemented};
        };
        // Planned before the command starts, so no time goes on waiting for a target and the first
        // attempt falls at 0.
        rig.transport.plan(spec());
        TaskProbe<QVariant> probe(rig.transport.invokeMedia(QStringLiteral("createOffer"),
                                                            {{QStringLiteral("video"), true}}));
        // 25 s leaves room for the longest row, which ends at 20300.
        QVERIFY(rig.runFor(25000, [&] { return probe.done(); }));
        if (outcome == u"reply") {
            QCOMPARE(probe.value().toString(), QStringLiteral("sdp-of-window"));
            QVERIFY(rig.transport.answered());
        } else {
            QCOMPARE(probe.errorText(), outcome);
            // Holds for the FAILED row as well: an error from the window does not count as having
            // answered.
            QVERIFY(!rig.transport.answered());
        }
        if (!calls.isEmpty())
            QCOMPARE(rig.port.calls, calls);
        else
            QCOMPARE(rig.port.calls.last(), QStringLiteral("createOffer@15000"));
        // One window, created when planned.
        QCOMPARE(rig.port.created.size(), 1);
    }

    // The descriptor of the window carries the call's ICE list, credentials
    // included, only in process: no log line shows it.
    void windowOpensFromItsArguments()
    {
        Rig rig;
        rig.transport.plan(spec());
        QVERIFY(rig.runFor(100, [&] { return rig.port.created.size() == 1; }));
        // Decodes the very text handed to create(), so the checks below cover what the new window
        // would read, through encoding and back.
        const std::optional<DesktopWindowArgs> args = DesktopWindowArgs::decode(rig.port.created[0]);
        QVERIFY(args);
        QCOMPARE(args->kind, DesktopWindowKind::Call);
        QCOMPARE(args->id, QStringLiteral("u-bob"));
        QCOMPARE(args->title, QStringLiteral("Bob"));
        QVERIFY(args->video && args->caller);
        QCOMPARE(args->ice, spec().iceServers);
        // Also shows that the capture works: with no lines caught, the search for the credential
        // below would pass without testing anything.
        QVERIFY(rig.logged(QStringLiteral("[通话窗口] 开了通话窗：Bob（视频=true）")));
        for (const QString& line : rig.logs.lines())
            QVERIFY2(!line.contains(QStringLiteral("s3cret-cred")), qPrintable(line));
    }

    // A command before the target waits for it (50 ms looks, 15 s at most)
    // and the commands that follow share the one window.
    void commandsWaitForTheTarget()
    {
        Rig rig;
        // Both commands start with no target, so neither may create a window by itself. The window
        // has to come from plan(), and both must then use it.
        TaskProbe<QVariant> first(rig.transport.invokeMedia(QStringLiteral("open")));
        TaskProbe<QVariant> second(rig.transport.invokeMedia(QStringLiteral("createOffer")));
        // Expected to run out: after 950 ms of fake time the command is still pending, well inside
        // its 15 s.
        QVERIFY(!rig.runFor(900, [&] { return first.done(); }));
        QVERIFY(rig.port.created.isEmpty());
        rig.transport.plan(spec());
        QVERIFY(rig.runFor(200, [&] { return first.done() && second.done(); }));
        QCOMPARE(rig.port.created.size(), 1);

        // No target ever: the command gives up after 15 s.
        Rig lone;
        TaskProbe<QVariant> waiting(lone.transport.invokeMedia(QStringLiteral("open")));
        QVERIFY(lone.runFor(16000, [&] { return waiting.done(); }));
        QCOMPARE(waiting.errorText(),
                 QStringLiteral("CallMediaException(还没有通话窗口的目标（对端信息没到）)"));
    }

    // Both waits, for the target and for a window that will not take the
    // command, are 15 s however the wall clock is set meanwhile.
    void theWaitsIgnoreTheWallClock_data()
    {
        QTest::addColumn<bool>("planned");
        // On a deadline taken from the wall clock, an hour forward would end the wait at once and
        // an hour back would stretch it by an hour. The rows try both directions for each of the
        // two waits.
        QTest::addColumn<qint64>("wallSetByMs");
        QTest::addColumn<QString>("outcome");
        const QString noTarget =
            QStringLiteral("CallMediaException(还没有通话窗口的目标（对端信息没到）)");
        const QString noAnswer = QStringLiteral(
            "CallMediaException(通话窗口没有应答（createOffer）: NOT_IMPLEMENTED: scripted)");
        QTest::newRow("no target, the wall clock set an hour forward")
            << false << qint64(3'600'000) << noTarget;
        QTest::newRow("no target, the wall clock set an hour back")
            << false << qint64(-3'600'000) << noTarget;
        QTest::newRow("no answer, the wall clock set an hour forward")
            << true << qint64(3'600'000) << noAnswer;
        QTest::newRow("no answer, the wall clock set an hour back")
            << true << qint64(-3'600'000) << noAnswer;
    }
    void theWaitsIgnoreTheWallClock()
    {
        QFETCH(bool, planned);
        QFETCH(qint64, wallSetByMs);
        QFETCH(QString, outcome);

        Rig rig;
        rig.port.script = [](const QString&, qint64) {
            return FakePort::Answer{{}, Code::NotImplemented};
        };
        if (planned)
            rig.transport.plan(spec());
        TaskProbe<QVariant> probe(rig.transport.invokeMedia(QStringLiteral("createOffer")));
        const auto done = [&] { return probe.done(); };
        // The command must be waiting already when the wall clock jumps, so that a deadline set
        // beforehand is what gets tested. This run takes 1050 ms.
        QVERIFY(!rig.runFor(1'000, done));
        rig.clock.setWallMs(rig.clock.nowMs() + wallSetByMs);
        // 14.9 s in: still waiting; given up at 15 s.
        QVERIFY(!rig.runFor(13'800, done));
        // 1050 ms and 13850 ms make the 14900 ms reached so far; this run crosses 15000.
        QVERIFY(rig.runFor(200, done));
        QCOMPARE(probe.errorText(), outcome);
        // Without a target nothing reaches the port, so there is no last call to compare.
        if (planned)
            QCOMPARE(rig.port.calls.last(), QStringLiteral("createOffer@15000"));
    }

    // A window that answered and then vanished is lost: reported once, the
    // command fails, later commands of the call run on the fall-back engine;
    // once the call is over its answered window fails at once.
    void lostAfterAnswering()
    {
        Rig rig;
        rig.transport.plan(spec());
        // The default script answers "ok", which marks the window as having answered. Without
        // that, the error scripted next would not count as a loss.
        TaskProbe<> open(rig.engine.open(true));
        QVERIFY(rig.runFor(100, [&] { return open.done(); }));
        QVERIFY(open.succeeded());
        // The window stays in the port's list, so the loss has to be recognised from the error of
        // the call itself.
        rig.port.script = [](const QString&, qint64) {
            return FakePort::Answer{{}, Code::ChannelUnregistered};
        };
        TaskProbe<QString> offer(rig.engine.createOffer(true));
        QVERIFY(rig.runFor(1000, [&] { return offer.done(); }));
        // The command that discovers the loss fails and is not rerun on the fall-back; only what
        // follows goes there.
        QCOMPARE(offer.errorText(), QStringLiteral("CallWindowLost(createOffer)"));
        QCOMPARE(rig.lost, 1);
        QVERIFY(rig.engine.usingFallback());
        QVERIFY(rig.logged(QStringLiteral("[通话窗口] 媒体指令 createOffer：那颗窗已经被关掉了（✕）")));
        QVERIFY(rig.logged(QStringLiteral("[通话窗口] 那颗窗已经被关掉了（createOffer）：这一通按结束收尾")));
        TaskProbe<> candidate(rig.engine.addIceCandidate(QJsonObject{}));
        QVERIFY(rig.runFor(100, [&] { return candidate.done(); }));
        // Neither open nor the failed createOffer is replayed on the fall-back.
        QCOMPARE(rig.fallback->calls, QStringList{"addIceCandidate"});
        QCOMPARE(rig.lost, 1);

        // The window of the ended call answered before: no waiting for a target.
        QVERIFY(!rig.transport.target());
        TaskProbe<QVariant> late(rig.transport.invokeMedia(QStringLiteral("sampleStats")));
        // Ends within 100 ms: a cleared target after an answered window means the call is over,
        // whereas a call still without a target may wait 15 s.
        QVERIFY(rig.runFor(100, [&] { return late.done(); }));
        QCOMPARE(late.errorText(),
                 QStringLiteral("CallMediaException(这通电话已经结束了（窗口目标已清空）)"));

        // The next call tries its own window again and waits for its target.
        TaskProbe<> reopen(rig.engine.open(false));
        // Still waiting, since the new call has no target. The engine has already left the
        // fall-back of the previous call by now.
        QVERIFY(!rig.runFor(500, [&] { return reopen.done(); }));
        QVERIFY(!rig.engine.usingFallback());
        // Set before plan(), or the new window would be reported lost as well. The reply is an
        // empty value: a reply counts as an answer even when it carries nothing.
        rig.port.script = [](const QString&, qint64) { return FakePort::Answer{QVariant()}; };
        rig.transport.plan(spec());
        QVERIFY(rig.runFor(200, [&] { return reopen.done(); }));
        QVERIFY(reopen.succeeded());
        QCOMPARE(rig.port.created.size(), 2);
    }

    // An unreachable window moves the call to the fall-back engine: the
    // command runs there, the window is closed, and so do later commands.
    void unreachableFallsBack()
    {
        Rig rig;
        rig.port.script = [](const QString&, qint64) {
            return FakePort::Answer{{}, std::nullopt, true};
        };
        rig.transport.plan(spec());
        TaskProbe<QString> offer(rig.engine.createOffer(true));
        QVERIFY(rig.runFor(25000, [&] { return offer.done(); }));
        // The value is FakeEngine's, so the caller gets a usable offer and never sees the
        // time-outs.
        QCOMPARE(offer.value(), QStringLiteral("local-offer"));
        QVERIFY(rig.engine.usingFallback());
        // The window never answered, so this is an unreachable window and not a lost one; the call
        // goes on.
        QCOMPARE(rig.lost, 0);
        // Two silent attempts, 0 to 10000 and 10300 to 20300, and the bye follows at the moment
        // the second gives up.
        QVERIFY(rig.port.calls.contains(QStringLiteral("bye@20300")));
        QVERIFY(rig.logged(QStringLiteral("[通话窗口] 媒体指令 createOffer 失败，退回主窗口里的引擎：")));
        rig.engine.setMicrophoneEnabled(false);
        TaskProbe<> answer(rig.engine.applyAnswer(QStringLiteral("v=0")));
        QVERIFY(rig.runFor(100, [&] { return answer.done(); }));
        // The command that failed over comes first, then the later ones in the order they were
        // given, on the one engine made.
        QCOMPARE(rig.fallback->calls, (QStringList{"createOffer", "mic:0", "applyAnswer"}));
        QCOMPARE(rig.fallbacksMade, 1);
        QVERIFY(rig.engine.supportsScreenShare());
        QCOMPARE(rig.engine.iceServersDescription(), QStringList{"stun:fallback"});
        TaskProbe<> close(rig.engine.close());
        QVERIFY(rig.runFor(100, [&] { return close.done(); }));
        // Reads the raw pointer after close() has finished, so the engine has to keep its
        // fall-back alive past that point.
        QCOMPARE(rig.fallback->calls.last(), QStringLiteral("close"));
    }

    // The close of a call whose window was let go (a refused call, whose
    // window never answered a media command) sends nothing: its window
    // closes its media on its "bye", and a close waiting for a window would
    // reach the next call's after that call opened its media there.
    void aCloseAfterTheWindowWasLetGoLeavesTheNextWindowAlone()
    {
        Rig rig;
        rig.transport.plan(spec());
        // No time has run yet: plan() creates the window before it returns.
        QCOMPARE(rig.port.created.size(), 1);
        // Started and not awaited, so the engine's close and the next plan() follow at the same
        // fake time, as when one call comes right after another.
        spawn(rig.transport.closeWindow(), QStringLiteral("test"));
        TaskProbe<> close(rig.engine.close());
        rig.transport.plan(spec());
        TaskProbe<> open(rig.engine.open(true));
        // Longer than the 15 s a command waits for a target, so a close left waiting would have
        // reached the second window or given up by now.
        QVERIFY(rig.runFor(16'000, [&] { return close.done() && open.done(); }));
        QCOMPARE(rig.port.created.size(), 2);
        // The bye is for the first window and the open for the second. No "close" may appear.
        QCOMPARE(rig.port.calls, (QStringList{"bye@0", "open@0"}));
    }

    // A call's end tells its window "bye" while the window is there; a
    // window that went by itself, before or during the bye, is the end
    // the bye asks for and no failure. A window that fails the bye is.
    void theByeGoesOnlyToAWindowThatIsThere_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("calls");
        // Part of the one log line expected, or empty when no such line may be written.
        QTest::addColumn<QString>("failure");
        QTest::newRow("answers") << "answers" << QStringList{"bye@0"} << QString();
        QTest::newRow("closed before the bye") << "gone" << QStringList{} << QString();
        QTest::newRow("closed while the bye was on its way")
            << "closing" << QStringList{"bye@0"} << QString();
        QTest::newRow("never answers")
            << "silent" << QStringList{"bye@0"}
            << QStringLiteral("说再见没送到（忽略）：TIMEOUT");
        QTest::newRow("no handler")
            << "no-handler" << QStringList{"bye@0"}
            << QStringLiteral("说再见没送到（忽略）：NO_HANDLER");
    }

    void theByeGoesOnlyToAWindowThatIsThere()
    {
        QFETCH(QString, window);
        QFETCH(QStringList, calls);
        QFETCH(QString, failure);
        Rig rig;
        rig.transport.plan(spec());
        // 41 is the id the port gave the window that plan() created.
        if (window == u"gone")
            rig.port.closed.append(41);
        rig.port.script = [&](const QString&, qint64) -> FakePort::Answer {
            if (window == u"closing")
                return {{}, Code::ChannelUnregistered};
            if (window == u"silent")
                return {{}, std::nullopt, true};
            if (window == u"no-handler")
                return {{}, Code::NoHandler};
            return {QVariant(QStringLiteral("ok"))};
        };
        TaskProbe<> closed(rig.transport.closeWindow());
        // Covers the silent row too: the bye has to give up within about 2 s, far sooner than the
        // 10 s of a media command, so that ending a call does not hang on a dead window.
        QVERIFY(rig.runFor(2'000, [&] { return closed.done(); }));
        // A bye that fails is logged and swallowed; closing succeeds in every row, and the
        // transport lets go of its window.
        QVERIFY(closed.succeeded());
        QCOMPARE(rig.port.calls, calls);
        const QStringList lines = rig.logs.linesContaining(QStringLiteral("说再见没送到"));
        if (failure.isEmpty()) {
            QCOMPARE(lines, QStringList{});
        } else {
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains(failure), qPrintable(lines.first()));
        }
        QVERIFY(!rig.transport.window());
    }

    // Statistics never fall back; the route reply is read by name.
    void statisticsAndRoutes()
    {
        Rig rig;
        rig.transport.plan(spec());
        rig.port.script = [](const QString& method, qint64) -> FakePort::Answer {
            if (method == u"startScreenShare")
                return {QStringLiteral("loud")};
            if (method == u"sampleStats")
                return {{}, std::nullopt, true};
            return {QVariant()};
        };
        TaskProbe<ScreenShareAudioRoute> route(rig.engine.startScreenShare(std::nullopt, true));
        QVERIFY(rig.runFor(100, [&] { return route.done(); }));
        // "loud" names no route, and an unknown name is read as off instead of failing the
        // command.
        QCOMPARE(route.value(), ScreenShareAudioRoute::off);
        TaskProbe<CallMediaSample> sample(rig.engine.sampleStats());
        // Long enough for two silent 10 s attempts. The time-out then turns into an empty sample,
        // so a missed reading cannot disturb the call.
        QVERIFY(rig.runFor(25000, [&] { return sample.done(); }));
        QVERIFY(sample.succeeded());
        QCOMPARE(sample.value().bytesSent, 0);
        QVERIFY(!rig.engine.usingFallback());
        QVERIFY(rig.logged(QStringLiteral("[通话窗口] 取统计失败（当空采样）：")));

        rig.port.script = [](const QString& method, qint64) -> FakePort::Answer {
            if (method == u"startScreenShare")
                return {QStringLiteral("microphone")};
            // A byte count may arrive as a fraction; it is cut and not rounded, so 37500.9 gives
            // 37500 and not 37501.
            return {QVariantMap{{QStringLiteral("bytesSent"), 37500.9}}};
        };
        TaskProbe<ScreenShareAudioRoute> route2(rig.engine.startScreenShare(QStringLiteral("7"), true));
        TaskProbe<CallMediaSample> sample2(rig.engine.sampleStats());
        QVERIFY(rig.runFor(100, [&] { return route2.done() && sample2.done(); }));
        QCOMPARE(route2.value(), ScreenShareAudioRoute::microphone);
        QCOMPARE(sample2.value().bytesSent, 37500);
    }

    // The window's events, good and bad.
    void windowEvents()
    {
        Rig rig;
        QList<QJsonObject> candidates;
        QStringList seen;
        rig.engine.onIceCandidate = [&](const QJsonObject& c) { candidates.append(c); };
        rig.engine.onLocalStream = [&](CallMediaStream* s) { seen.append(QStringLiteral("local:") + s->id()); };
        rig.engine.onRemoteStream = [&](CallMediaStream* s) { seen.append(QStringLiteral("remote:") + s->id()); };
        rig.engine.onConnected = [&] { seen.append(QStringLiteral("connected")); };
        rig.engine.onConnectionFailed = [&](const CallMediaException& e) {
            seen.append(QStringLiteral("failed:") + e.message());
        };
        rig.engine.onReconnecting = [&](bool quiet) {
            seen.append(quiet ? QStringLiteral("quiet") : QStringLiteral("heard"));
        };
        // The candidate here is a bare string and is dropped. The next event wraps it in a map,
        // the form that is passed on, so one candidate is counted below.
        rig.engine.handleEvent(QStringLiteral("ice_candidate"),
                               {{QStringLiteral("candidate"), QStringLiteral("candidate:1 1 udp")}});
        rig.engine.handleEvent(QStringLiteral("ice_candidate"),
                               {{QStringLiteral("candidate"),
                                 QVariantMap{{QStringLiteral("candidate"), QStringLiteral("candidate:2")},
                                             {QStringLiteral("sdpMLineIndex"), 0}}}});
        rig.engine.handleEvent(QStringLiteral("local_stream"), {});
        rig.engine.handleEvent(QStringLiteral("remote_stream"), {});
        rig.engine.handleEvent(QStringLiteral("connected"), {});
        rig.engine.handleEvent(QStringLiteral("reconnecting"), {{QStringLiteral("quiet"), true}});
        // Only a real boolean counts: the text "true" is read as not quiet, hence "heard" in the
        // list below.
        rig.engine.handleEvent(QStringLiteral("reconnecting"), {{QStringLiteral("quiet"), QStringLiteral("true")}});
        // Without an error text the engine supplies its own message; the event after it shows that
        // a given text is kept.
        rig.engine.handleEvent(QStringLiteral("connection_failed"), {});
        rig.engine.handleEvent(QStringLiteral("connection_failed"),
                               {{QStringLiteral("error"), QStringLiteral("ICE 连接失败")}});
        // Fields of the wrong type do no harm: "yes" is not a boolean and leaves screen share
        // unsupported, while the number 5 in the list becomes the text "5".
        rig.engine.handleEvent(QStringLiteral("capabilities"),
                               {{QStringLiteral("supportsScreenShare"), QStringLiteral("yes")},
                                {QStringLiteral("iceServersDescription"),
                                 QVariantList{QStringLiteral("stun:a"), 5}}});
        rig.engine.handleEvent(QStringLiteral("shrug"), {});
        // Compared with no event loop run in between, so handleEvent() has to call its callbacks
        // before it returns.
        QCOMPARE(candidates.size(), 1);
        QCOMPARE(candidates[0].value(QStringLiteral("candidate")).toString(), QStringLiteral("candidate:2"));
        QCOMPARE(seen, (QStringList{"local:tessaro-call-window-stream",
                                    "remote:tessaro-call-window-stream", "connected", "quiet",
                                    "heard", "failed:通话窗报告连接失败", "failed:ICE 连接失败"}));
        QCOMPARE(rig.engine.localStream()->id(), QStringLiteral("tessaro-call-window-stream"));
        QVERIFY(!rig.engine.localStream()->hasVideo());
        QVERIFY(!rig.engine.supportsScreenShare());
        QCOMPARE(rig.engine.iceServersDescription(), (QStringList{"stun:a", "5"}));
        QVERIFY(rig.logged(QStringLiteral("[通话窗口] 不认识的事件：shrug")));
    }

    // The main window's side of "tessaro/call/events".
    void listenerAnswers()
    {
        WindowHarness harness;
        WindowContext* main = harness.hub().createWindow({});
        QStringList got;
        CallWindowListener listener(
            *main, CallWindowSink{[&](const QString& e, const QVariantMap& f) {
                                      // Records the number of fields to show what is passed along:
                                      // {event: ready} gives "event:ready:1", so the name stays in
                                      // the map.
                                      got.append(QStringLiteral("event:") + e + u':' + QString::number(f.size()));
                                  },
                                  [&](const QString& a, const QVariantMap&) {
                                      got.append(QStringLiteral("action:") + a);
                                  }});
        listener.attach();
        WindowContext* other = harness.hub().createWindow({QStringLiteral("multi_window")});
        const auto call = [&](const QString& method, const QVariant& args) {
            // Shared between the spawned task, which fills it in, and the caller, which reads it
            // after the helper has returned.
            auto outcome = std::make_shared<Outcome<QVariant>>();
            spawn(tessaro::test::detail::settleInto(outcome, other->invokeWindow(main->id(),
                                                                   kCallEventsChannel.toString(),
                                                                   method, args)),
                  QStringLiteral("test"));
            runEventsUntil([&] { return outcome->done; });
            return outcome;
        };
        QCOMPARE(call(QStringLiteral("media_event"), QVariantMap{{QStringLiteral("event"), QStringLiteral("ready")}})
                     ->value->toMap().value(QStringLiteral("ok")),
                 QVariant(true));
        // Arguments that are not a map still get a reply, but the sink hears nothing: the final
        // list holds no entry for this call.
        QVERIFY(call(QStringLiteral("action"), QStringLiteral("not a map"))->value);
        QVERIFY(call(QStringLiteral("action"), QVariantMap{{QStringLiteral("action"), QStringLiteral("hangup")}})->value);
        const auto unknown = call(QStringLiteral("dance"), QVariantMap{});
        // An unknown method is refused by the attached listener itself. After detach() the hub
        // finds no handler at all, so the code changes to NoHandler.
        QCOMPARE(unknown->code(), Code::NotImplemented);
        QCOMPARE(unknown->channelError->message(), QStringLiteral("主窗口不认识这个调用：dance"));
        QCOMPARE(got, (QStringList{"event:ready:1", "action:hangup"}));
        listener.detach();
        QCOMPARE(call(QStringLiteral("action"), QVariantMap{})->code(), Code::NoHandler);
    }
};

// The class with Q_OBJECT lives in a .cpp file, so its generated moc code has to be included here,
// after the class.
QTEST_MAIN(TestCallWindowMediaEngine)
#include "tst_call_window_media_engine.moc"
