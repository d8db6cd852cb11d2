// Two call media engines in one process whose every packet crosses a gate
// on loopback, over UDP or over ICE-TCP: one side's packets stop (a cut one
// way) or come back. The engines' time is a fake scheduler that moves one check at a
// time, each step waiting for what it needs.
#include "domain/call/webrtc_call_media_engine.h"
#include "fake_scheduler.h"
#include "ice_packet_gate.h"
#include "task_probe.h"

#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <array>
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
    // The step after whose wait each side (caller, callee) last held newer
    // reports of its peer than before, as the test read them. What crossed
    // the gate before a cut can still reach a side's session some steps
    // after it on a busy machine; it tells of packets sent before the cut.
    std::array<int, 2> newsAt{};
    std::array<QHash<quint32, quint32>, 2> seen;

    // A side without bounds runs no watch of its own, as a client before it.
    GatedCall(IcePacketGate::Carry carry, std::optional<PeerSilenceBounds> callerWatch,
              std::optional<PeerSilenceBounds> calleeWatch)
        : gate(carry), caller(make(callerWatch)), callee(make(calleeWatch))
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
        options.clock = &clock;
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

    [[nodiscard]] static qint64 framesAt(const WebrtcCallMediaEngine& side)
    {
        return side.peerConnection() ? side.peerConnection()->counters().videoFramesDecoded : 0;
    }

    // One check's time passes while nothing needs to arrive.
    void step()
    {
        ++steps;
        scheduler.advance(shortBounds().checkEveryMs);
        QCoreApplication::processEvents();
    }

    // Keeps the highest number of each stream, as the watch does.
    static void merge(QHash<quint32, quint32>& kept, const QHash<quint32, quint32>& now)
    {
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            kept[it.key()] = std::max(kept.value(it.key()), it.value());
    }

    // Whether a report tells of newer packets than before.
    static bool progressed(const QHash<quint32, quint32>& before, const QHash<quint32, quint32>& now)
    {
        for (auto it = now.cbegin(); it != now.cend(); ++it)
            if (!before.contains(it.key()) || before.value(it.key()) < it.value())
                return true;
        return false;
    }

    // One check's time passes, then each listener has a receiver report of
    // its peer newer than at that look, so its next look hears the peer
    // whatever the machine's load.
    bool stepHearing(std::initializer_list<WebrtcCallMediaEngine*> listeners)
    {
        step();
        QList<QHash<quint32, quint32>> before;
        for (WebrtcCallMediaEngine* listener : listeners) {
            QHash<quint32, quint32> kept = seen[listener == caller.get() ? 0 : 1];
            merge(kept, listener->peerConnection()->peerReports());
            before.append(kept);
        }
        const bool heard = QTest::qWaitFor(
            [&] {
                qsizetype i = 0;
                for (WebrtcCallMediaEngine* listener : listeners)
                    if (!progressed(before[i++], listener->peerConnection()->peerReports()))
                        return false;
                return true;
            },
            kWait);
        noteNews();
        return heard;
    }

    // Notes which sides hold newer reports of their peer than at the last
    // reading; a side that gave up is no longer watched.
    void noteNews()
    {
        const std::array<const WebrtcCallMediaEngine*, 2> sides{caller.get(), callee.get()};
        const std::array<const Reports*, 2> reports{&atCaller, &atCallee};
        for (std::size_t i = 0; i < sides.size(); ++i) {
            if (!reports[i]->failures.isEmpty() || !sides[i]->peerConnection())
                continue;
            const QHash<quint32, quint32> now = sides[i]->peerConnection()->peerReports();
            if (progressed(seen[i], now))
                newsAt[i] = steps;
            merge(seen[i], now);
        }
    }

    [[nodiscard]] QString news() const
    {
        return QStringLiteral("step %1, last news at caller %2, at callee %3")
            .arg(steps)
            .arg(newsAt[0])
            .arg(newsAt[1]);
    }

    // The packets of `side` stop here, those of the other side still pass.
    // Its packets that crossed before may still be reported to it: the
    // watch starts counting once the other side reported twice since.
    bool cut(IcePacketGate::Side side)
    {
        gate.setDrop(side, IcePacketGate::Drop::everything);
        const qint64 dropped = gate.dropped(side);
        if (!QTest::qWaitFor([&] { return gate.dropped(side) > dropped + 2; }, kWait))
            return false;
        const auto other = IcePacketGate::Side(1 - side);
        const qint64 reports = gate.rtcpPassed(other);
        const bool reported = QTest::qWaitFor([&] { return gate.rtcpPassed(other) >= reports + 2; }, kWait);
        noteNews();
        return reported;
    }

    [[nodiscard]] bool bothFailed() const
    {
        return !atCaller.failures.isEmpty() && !atCallee.failures.isEmpty();
    }

    // Steps until done(), or until `bound` steps passed without news at
    // either side (news that comes on and on ends it after four times
    // that); paced by a side whose packets pass, each step waits until that
    // side's next report passed the gate, so its peer, though cut off, hears
    // it at every look.
    bool stepUntil(const std::function<bool()>& done, int bound,
                   std::optional<IcePacketGate::Side> pacedBy = std::nullopt)
    {
        const int start = steps;
        while (!done()) {
            if (steps - std::max({start, newsAt[0], newsAt[1]}) >= bound || steps - start >= 4 * bound)
                return false;
            step();
            if (pacedBy) {
                const qint64 before = gate.rtcpPassed(*pacedBy);
                if (!QTest::qWaitFor([&] { return gate.rtcpPassed(*pacedBy) > before; }, kWait))
                    return false;
            }
            noteNews();
        }
        return true;
    }

};

// The step at which the check time after `from` reached ms: a report at a
// step in [at(ms), at(ms) + 1] came within one check of its bound.
int stepsFor(qint64 ms)
{
    return int(ms / shortBounds().checkEveryMs);
}

// The ways the gate carries the call.
void addCarries()
{
    QTest::addColumn<IcePacketGate::Carry>("carry");
}

} // namespace

class TestCallMediaSilence : public QObject {
    Q_OBJECT

private slots:
    // One side's packets stop while it still gets the other's: the side cut
    // off gets no answer to its checks, and the side it no longer reaches
    // gets none either, though its media still arrive. Each is told it
    // reconnects once no answer came for the quiet bound, and that the
    // connection failed once none came for the lost one. What was given up
    // stays given up when the packets come back.
    void aCutOneWayIsSeenOnBothSides_data()
    {
        addCarries();
        QTest::addColumn<IcePacketGate::Side>("cut");
        QTest::newRow("udp, the callee's packets stop") << IcePacketGate::Carry::udp << IcePacketGate::b;
        QTest::newRow("udp, the caller's packets stop") << IcePacketGate::Carry::udp << IcePacketGate::a;
        QTest::newRow("tcp, the callee's packets stop") << IcePacketGate::Carry::tcp << IcePacketGate::b;
        QTest::newRow("tcp, the caller's packets stop") << IcePacketGate::Carry::tcp << IcePacketGate::a;
    }

    void aCutOneWayIsSeenOnBothSides()
    {
        QFETCH(IcePacketGate::Carry, carry);
        QFETCH(IcePacketGate::Side, cut);
        GatedCall call(carry, shortBounds(), shortBounds());
        QVERIFY(call.connect());
        for (int i = 0; i < 4; ++i)
            QVERIFY(call.stepHearing({call.caller.get(), call.callee.get()}));
        QVERIFY(call.atCaller.reconnecting.isEmpty() && call.atCallee.reconnecting.isEmpty());

        const int cutAt = call.steps;
        QVERIFY(call.cut(cut));
        const WebrtcCallMediaEngine& cutOff = cut == IcePacketGate::a ? *call.caller : *call.callee;
        const qint64 heard = GatedCall::framesAt(cutOff);
        QVERIFY2(call.stepUntil([&] { return call.bothFailed(); }, stepsFor(shortBounds().lostAfterMs) + 4,
                                IcePacketGate::Side(1 - cut)),
                 qPrintable(call.news()));
        for (const Reports* side : {&call.atCaller, &call.atCallee}) {
            QCOMPARE(side->reconnecting.size(), 1);
            QCOMPARE(side->reconnecting.first().second, true);
            // Counted from when the newest packet the peer reported left:
            // up to a report round (two steps) before the cut, or up to a
            // look after it (a packet that left between the last look and
            // the cut is dated between that look and the next), however
            // late its report came.
            const int quietAt = side->reconnecting.first().first - cutAt;
            QVERIFY2(quietAt >= stepsFor(shortBounds().quietAfterMs) - 2 &&
                         quietAt <= stepsFor(shortBounds().quietAfterMs) + 2,
                     qPrintable(QString::number(quietAt)));
            const int lostAt = side->failures.first() - cutAt;
            QVERIFY2(lostAt >= stepsFor(shortBounds().lostAfterMs) - 2 &&
                         lostAt <= stepsFor(shortBounds().lostAfterMs) + 2,
                     qPrintable(QString::number(lostAt)));
            QCOMPARE(side->failures.size(), 1);
            QVERIFY2(side->failure.contains(QStringLiteral("连接已断")), qPrintable(side->failure));
        }
        QCOMPARE(call.caller->peerConnection()->state(), PeerConnectionState::failed);
        QCOMPARE(call.callee->peerConnection()->state(), PeerConnectionState::failed);
        // The side cut off got its peer's pictures all along: only one way was cut.
        QVERIFY(QTest::qWaitFor([&] { return GatedCall::framesAt(cutOff) > heard + 10; }, kWait));

        call.gate.setDrop(cut, IcePacketGate::Drop::nothing);
        const qint64 passed = call.gate.passed(cut);
        QVERIFY(QTest::qWaitFor([&] { return call.gate.passed(cut) > passed + 10; }, kWait));
        for (int i = 0; i < 6; ++i)
            call.step();
        for (const Reports* side : {&call.atCaller, &call.atCallee}) {
            QCOMPARE(side->reconnecting.size(), 1);
            QCOMPARE(side->failures.size(), 1);
        }
        QCOMPARE(call.caller->peerConnection()->state(), PeerConnectionState::failed);
    }

    // A call whose sides report each other's packets goes on well past the
    // lost bound,
    // pictures flowing both ways: over UDP, and over ICE-TCP after one
    // datagram that is no part of the call reached each side's UDP port
    // (a socket that never carried the call says nothing of it).
    void aHealthyCallGoesOn_data()
    {
        addCarries();
        QTest::newRow("udp") << IcePacketGate::Carry::udp;
        QTest::newRow("tcp, a stray datagram at each udp port") << IcePacketGate::Carry::tcp;
    }

    void aHealthyCallGoesOn()
    {
        QFETCH(IcePacketGate::Carry, carry);
        GatedCall call(carry, shortBounds(), shortBounds());
        QVERIFY(call.connect());
        QVERIFY(call.stepHearing({call.caller.get(), call.callee.get()}));
        if (carry == IcePacketGate::Carry::tcp) {
            QVERIFY(call.gate.sendStray(IcePacketGate::a));
            QVERIFY(call.gate.sendStray(IcePacketGate::b));
        }
        const qint64 atCaller = GatedCall::framesAt(*call.caller);
        const qint64 atCallee = GatedCall::framesAt(*call.callee);
        for (int i = 0; i < 2 * stepsFor(shortBounds().lostAfterMs); ++i)
            QVERIFY2(call.stepHearing({call.caller.get(), call.callee.get()}),
                     qPrintable(QStringLiteral("step %1").arg(i)));
        QVERIFY(call.atCaller.reconnecting.isEmpty() && call.atCallee.reconnecting.isEmpty());
        QVERIFY(call.atCaller.failures.isEmpty() && call.atCallee.failures.isEmpty());
        QCOMPARE(call.caller->peerConnection()->state(), PeerConnectionState::connected);
        QCOMPARE(call.callee->peerConnection()->state(), PeerConnectionState::connected);
        QVERIFY(QTest::qWaitFor([&] { return GatedCall::framesAt(*call.caller) > atCaller + 10; }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return GatedCall::framesAt(*call.callee) > atCallee + 10; }, kWait));
    }

    // The callee's packets come back within the bound: both sides hear
    // each other again and the call goes on well past the bound, pictures
    // flowing.
    void aPeerBackWithinTheBoundGoesOn()
    {
        GatedCall call(IcePacketGate::Carry::udp, shortBounds(), shortBounds());
        QVERIFY(call.connect());
        QVERIFY(call.stepHearing({call.caller.get(), call.callee.get()}));
        QVERIFY(call.cut(IcePacketGate::b));
        QVERIFY2(call.stepUntil(
                     [&] { return !call.atCaller.reconnecting.isEmpty() && !call.atCallee.reconnecting.isEmpty(); },
                     stepsFor(shortBounds().quietAfterMs) + 3, IcePacketGate::a),
                 qPrintable(call.news()));

        call.gate.setDrop(IcePacketGate::b, IcePacketGate::Drop::nothing);
        for (int i = 0; i < 3 && (call.atCaller.reconnecting.size() < 2 || call.atCallee.reconnecting.size() < 2); ++i)
            QVERIFY(call.stepHearing({call.caller.get(), call.callee.get()}));
        for (const Reports* side : {&call.atCaller, &call.atCallee}) {
            QCOMPARE(side->reconnecting.size(), 2);
            QCOMPARE(side->reconnecting.last().second, false);
        }
        const qint64 frames = GatedCall::framesAt(*call.caller);
        for (int i = 0; i < 2 * stepsFor(shortBounds().lostAfterMs); ++i)
            QVERIFY(call.stepHearing({call.caller.get(), call.callee.get()}));
        for (const Reports* side : {&call.atCaller, &call.atCallee}) {
            QCOMPARE(side->reconnecting.size(), 2);
            QVERIFY(side->failures.isEmpty());
        }
        QCOMPARE(call.caller->peerConnection()->state(), PeerConnectionState::connected);
        QVERIFY(QTest::qWaitFor([&] { return GatedCall::framesAt(*call.caller) > frames + 10; }, kWait));
    }

    // Both sides muted with their cameras off: what they send is silence
    // and black pictures, which the peer still reports, so well past the
    // lost bound neither hears a word of reconnecting. Then the callee's
    // packets stop, and both give up within the bound.
    void silentDarkSidesStay()
    {
        GatedCall call(IcePacketGate::Carry::udp, shortBounds(), shortBounds());
        QVERIFY(call.connect());
        for (WebrtcCallMediaEngine* side : {call.caller.get(), call.callee.get()}) {
            side->setMicrophoneEnabled(false);
            side->setCameraEnabled(false);
        }
        for (int i = 0; i < 2 * stepsFor(shortBounds().lostAfterMs); ++i)
            QVERIFY2(call.stepHearing({call.caller.get(), call.callee.get()}),
                     qPrintable(QStringLiteral("step %1").arg(i)));
        QVERIFY(call.atCaller.reconnecting.isEmpty() && call.atCallee.reconnecting.isEmpty());
        QVERIFY(call.atCaller.failures.isEmpty() && call.atCallee.failures.isEmpty());

        QVERIFY(call.cut(IcePacketGate::b));
        QVERIFY2(call.stepUntil([&] { return call.bothFailed(); }, stepsFor(shortBounds().lostAfterMs) + 4,
                                IcePacketGate::a),
                 qPrintable(call.news()));
        for (const Reports* side : {&call.atCaller, &call.atCallee}) {
            QCOMPARE(side->reconnecting.size(), 1);
            const int lostAt = side->failures.first() - call.newsAt[side == &call.atCaller ? 0 : 1];
            QVERIFY2(lostAt <= stepsFor(shortBounds().lostAfterMs) + 2, qPrintable(QString::number(lostAt)));
        }
    }
};

QTEST_MAIN(TestCallMediaSilence)
#include "tst_call_media_silence.moc"
