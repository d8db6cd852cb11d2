// Two call media engines in one process whose every packet crosses a gate
// on loopback: one side's packets stop, come back, or only its connectivity
// checks' answers get through. The engines' time is a fake scheduler that
// moves one check at a time, each step waiting for what it needs.
#include "domain/call/webrtc_call_media_engine.h"
#include "fake_scheduler.h"
#include "ice_packet_gate.h"
#include "task_probe.h"

#include <QJsonObject>
#include <QTest>

#include <memory>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::IcePacketGate;
using tessaro::test::TaskProbe;

namespace {

constexpr int kWait = 20'000;

// Shortened bounds: a check every half second, quiet after two, lost after six.
PeerSilenceBounds shortBounds()
{
    PeerSilenceBounds bounds;
    bounds.checkEveryMs = 500;
    bounds.quietAfterMs = 2'000;
    bounds.lostAfterMs = 6'000;
    return bounds;
}

template<typename T>
bool finished(const TaskProbe<T>& probe)
{
    return QTest::qWaitFor([&] { return probe.done(); }, kWait) && probe.succeeded();
}

// What one engine reported, with the step of the scheduler it came at.
struct Reports {
    int connected = 0;
    QList<QPair<int, bool>> reconnecting;
    QList<int> failures;
    QString failure;
};

struct GatedCall {
    FakeClock clock;
    FakeScheduler scheduler{clock};
    IcePacketGate gate;
    std::unique_ptr<WebrtcCallMediaEngine> caller;
    std::unique_ptr<WebrtcCallMediaEngine> callee;
    Reports atCaller;
    Reports atCallee;
    int steps = 0;

    // A side without bounds runs no watch of its own, as a client before it.
    GatedCall(std::optional<PeerSilenceBounds> callerWatch, std::optional<PeerSilenceBounds> calleeWatch)
        : caller(make(callerWatch)), callee(make(calleeWatch))
    {
        wire(*caller, IcePacketGate::a, *callee, atCaller);
        wire(*callee, IcePacketGate::b, *caller, atCallee);
    }

    std::unique_ptr<WebrtcCallMediaEngine> make(std::optional<PeerSilenceBounds> watch)
    {
        WebrtcCallMediaOptions options;
        options.sources.microphone = MediaSourceSpec::tone(440, 0.3);
        options.sources.camera = MediaSourceSpec::picture(160, 120);
        options.sources.computerSound.reset();
        options.localAddresses = {QStringLiteral("127.0.0.1")};
        options.audioOutput = QStringLiteral("fakesink");
        options.scheduler = &scheduler;
        options.silence = watch;
        return std::make_unique<WebrtcCallMediaEngine>([] { return QJsonArray(); },
                                                       WebrtcCallMediaEngine::TurnSource{},
                                                       std::move(options));
    }

    void wire(WebrtcCallMediaEngine& self, IcePacketGate::Side side, WebrtcCallMediaEngine& other,
              Reports& reports)
    {
        self.onConnected = [&reports] { ++reports.connected; };
        self.onReconnecting = [this, &reports](bool quiet) { reports.reconnecting.append({steps, quiet}); };
        self.onConnectionFailed = [this, &reports](const CallMediaException& e) {
            reports.failures.append(steps);
            reports.failure = e.toString();
        };
        self.onIceCandidate = [this, side, &other](const QJsonObject& candidate) {
            const QString line = gate.pass(side, candidate.value(u"candidate").toString());
            if (line.isEmpty())
                return;
            QJsonObject through = candidate;
            through.insert(QStringLiteral("candidate"), line);
            TaskProbe<> added(other.addIceCandidate(through));
        };
    }

    bool connect()
    {
        TaskProbe<> openA(caller->open(true));
        TaskProbe<> openB(callee->open(true));
        if (!finished(openA) || !finished(openB))
            return false;
        TaskProbe<QString> offer(caller->createOffer(true));
        if (!finished(offer))
            return false;
        TaskProbe<QString> answer(callee->acceptOffer(offer.value(), true));
        if (!finished(answer))
            return false;
        TaskProbe<> applied(caller->applyAnswer(answer.value()));
        if (!finished(applied))
            return false;
        return QTest::qWaitFor([&] { return atCaller.connected == 1 && atCallee.connected == 1; },
                               kWait);
    }

    [[nodiscard]] qint64 framesAtCaller() const
    {
        return caller->peerConnection() ? caller->peerConnection()->counters().videoFramesDecoded : 0;
    }

    // One check's time passes while nothing needs to arrive.
    void step()
    {
        ++steps;
        scheduler.advance(shortBounds().checkEveryMs);
        QCoreApplication::processEvents();
    }

    // One check's time passes, then each listener reads something new from
    // its peer (media, or the answer to the check it just sent), so its next
    // look hears the peer whatever the machine's load.
    bool stepHearing(std::initializer_list<WebrtcCallMediaEngine*> listeners)
    {
        step();
        QList<PeerReceiveMark> after;
        for (WebrtcCallMediaEngine* listener : listeners)
            after.append(listener->peerConnection()->receiveMark());
        return QTest::qWaitFor(
            [&] {
                qsizetype i = 0;
                for (WebrtcCallMediaEngine* listener : listeners)
                    if (listener->peerConnection()->receiveMark() == after[i++])
                        return false;
                return true;
            },
            kWait);
    }

    // The callee's packets stop here: what already crossed the gate is
    // read before the next look (some of its later packets were dropped).
    bool stopCallee()
    {
        gate.setDrop(IcePacketGate::b, IcePacketGate::Drop::everything);
        const qint64 dropped = gate.dropped(IcePacketGate::b);
        return QTest::qWaitFor([&] { return gate.dropped(IcePacketGate::b) > dropped + 2; }, kWait);
    }

    // Steps until done() or the bound of steps; with a listener, each step
    // waits until it read something new.
    bool stepUntil(const std::function<bool()>& done, int bound,
                   WebrtcCallMediaEngine* listener = nullptr)
    {
        for (int i = 0; i < bound && !done(); ++i) {
            if (!listener)
                step();
            else if (!stepHearing({listener}))
                return false;
        }
        return done();
    }
};

// The step at which the check time after `from` reached ms: a report at a
// step in [at(ms), at(ms) + 1] came within one check of its bound.
int stepsFor(qint64 ms)
{
    return int(ms / shortBounds().checkEveryMs);
}

} // namespace

class TestCallMediaSilence : public QObject {
    Q_OBJECT

private slots:
    // The callee's packets stop: the caller is told it reconnects once
    // nothing came for the quiet bound, and that the connection failed once
    // nothing came for the lost one; the callee, who still hears the caller,
    // goes on. What was given up stays given up when the packets come back.
    void aPeerThatStopsIsAwaitedThenGivenUp()
    {
        GatedCall call(shortBounds(), shortBounds());
        QVERIFY(call.connect());
        for (int i = 0; i < 4; ++i)
            QVERIFY(call.stepHearing({call.caller.get(), call.callee.get()}));
        QVERIFY(call.atCaller.reconnecting.isEmpty());

        QVERIFY(call.stopCallee());
        const int stopped = call.steps;
        QVERIFY(call.stepUntil([&] { return !call.atCaller.failures.isEmpty(); },
                               stepsFor(shortBounds().lostAfterMs) + 4, call.callee.get()));
        QCOMPARE(call.atCaller.reconnecting.size(), 1);
        QCOMPARE(call.atCaller.reconnecting.first().second, true);
        // Not before the bound; a packet on its way at the stop may count
        // for one look or two more.
        const int quietAt = call.atCaller.reconnecting.first().first - stopped;
        QVERIFY2(quietAt >= stepsFor(shortBounds().quietAfterMs) &&
                     quietAt <= stepsFor(shortBounds().quietAfterMs) + 2,
                 qPrintable(QString::number(quietAt)));
        const int lostAt = call.atCaller.failures.first() - stopped;
        QVERIFY2(lostAt >= stepsFor(shortBounds().lostAfterMs) &&
                     lostAt <= stepsFor(shortBounds().lostAfterMs) + 2,
                 qPrintable(QString::number(lostAt)));
        QVERIFY2(call.atCaller.failure.contains(QStringLiteral("连接已断")), qPrintable(call.atCaller.failure));
        QCOMPARE(call.caller->peerConnection()->state(), PeerConnectionState::failed);
        QVERIFY(call.atCallee.reconnecting.isEmpty());
        QVERIFY(call.atCallee.failures.isEmpty());

        call.gate.setDrop(IcePacketGate::b, IcePacketGate::Drop::nothing);
        const qint64 passed = call.gate.passed(IcePacketGate::b);
        for (int i = 0; i < 6; ++i)
            QVERIFY(call.stepHearing({call.callee.get()}));
        QVERIFY(QTest::qWaitFor([&] { return call.gate.passed(IcePacketGate::b) > passed + 10; }, kWait));
        call.step();
        QCOMPARE(call.atCaller.reconnecting.size(), 1);
        QCOMPARE(call.atCaller.failures.size(), 1);
        QCOMPARE(call.caller->peerConnection()->state(), PeerConnectionState::failed);
    }

    // The callee's packets come back within the bound: the caller hears it
    // again and the call goes on well past the bound, pictures flowing.
    void aPeerBackWithinTheBoundGoesOn()
    {
        GatedCall call(shortBounds(), shortBounds());
        QVERIFY(call.connect());
        QVERIFY(call.stepHearing({call.caller.get(), call.callee.get()}));
        QVERIFY(call.stopCallee());
        QVERIFY(call.stepUntil([&] { return !call.atCaller.reconnecting.isEmpty(); },
                               stepsFor(shortBounds().quietAfterMs) + 3, call.callee.get()));

        call.gate.setDrop(IcePacketGate::b, IcePacketGate::Drop::nothing);
        QVERIFY(call.stepUntil([&] { return call.atCaller.reconnecting.size() == 2; }, 3,
                               call.caller.get()));
        QCOMPARE(call.atCaller.reconnecting.last().second, false);
        const qint64 frames = call.framesAtCaller();
        for (int i = 0; i < 2 * stepsFor(shortBounds().lostAfterMs); ++i)
            QVERIFY(call.stepHearing({call.caller.get(), call.callee.get()}));
        QCOMPARE(call.atCaller.reconnecting.size(), 2);
        QVERIFY(call.atCaller.failures.isEmpty());
        QCOMPARE(call.caller->peerConnection()->state(), PeerConnectionState::connected);
        QVERIFY(QTest::qWaitFor([&] { return call.framesAtCaller() > frames + 10; }, kWait));
    }

    // A callee with its microphone muted and its camera off, whose media
    // and RTCP do not reach the caller at all and which runs no checks of
    // its own, still answers the caller's checks: a minute passes without a
    // word of reconnecting. Then its answers stop too, and the caller gives
    // it up within the bound.
    void aPeerWithoutMediaThatAnswersItsChecksStays()
    {
        GatedCall call(shortBounds(), std::nullopt);
        QVERIFY(call.connect());
        call.callee->setMicrophoneEnabled(false);
        call.callee->setCameraEnabled(false);
        call.gate.setDrop(IcePacketGate::b, IcePacketGate::Drop::allButStun);
        const qint64 dropped = call.gate.dropped(IcePacketGate::b);
        for (int i = 0; i < stepsFor(60'000); ++i)
            QVERIFY2(call.stepHearing({call.caller.get()}), qPrintable(QStringLiteral("step %1").arg(i)));
        QVERIFY(call.atCaller.reconnecting.isEmpty());
        QVERIFY(call.atCaller.failures.isEmpty());
        QVERIFY(call.gate.dropped(IcePacketGate::b) > dropped + 10);

        QVERIFY(call.stopCallee());
        const int stopped = call.steps;
        QVERIFY(call.stepUntil([&] { return !call.atCaller.failures.isEmpty(); },
                               stepsFor(shortBounds().lostAfterMs) + 4));
        QCOMPARE(call.atCaller.reconnecting.size(), 1);
        QVERIFY(call.atCaller.failures.first() - stopped <= stepsFor(shortBounds().lostAfterMs) + 1);
    }
};

QTEST_MAIN(TestCallMediaSilence)
#include "tst_call_media_silence.moc"
