// Two real webrtcbin peers in one process, ICE on 127.0.0.1 only, signalled by
// direct calls: what reaches the far end is what a call would see.
#include "core/webrtc/peer_connection.h"
#include "domain/call/call_diagnostics.h"
#include "task_probe.h"
#include "video_frames.h"

#include <QImage>
#include <QSignalSpy>
#include <QVideoFrame>
#include <QVideoSink>
#include <QTest>

#include <memory>

using namespace tessaro;
using tessaro::test::TaskProbe;
using tessaro::test::meanLuma;

namespace {

constexpr int kWait = 20'000;

PeerConnectionConfig loopback()
{
    PeerConnectionConfig config;
    config.localAddresses = {QStringLiteral("127.0.0.1")};
    return config;
}

template<typename T>
bool finish(const TaskProbe<T>& probe)
{
    return QTest::qWaitFor([&] { return probe.done(); }, kWait);
}


// A caller and a callee with test sources. The caller's first candidates
// reach the callee before its offer does, the callee's before the answer.
struct Call {
    std::unique_ptr<PeerConnection> caller = std::make_unique<PeerConnection>(loopback());
    std::unique_ptr<PeerConnection> callee = std::make_unique<PeerConnection>(loopback());
    QList<IceCandidateLine> callerCandidates;
    QList<IceCandidateLine> calleeCandidates;
    QVideoSink sink;
    QVideoFrame lastFrame;
    int frames = 0;
    int callerMic = -1;
    int callerCamera = -1;

    Call()
    {
        QObject::connect(caller.get(), &PeerConnection::iceCandidate, callee.get(),
                         [this](const IceCandidateLine& c) {
                             callerCandidates.append(c);
                             callee->addIceCandidate(c);
                         });
        QObject::connect(callee.get(), &PeerConnection::iceCandidate, caller.get(),
                         [this](const IceCandidateLine& c) {
                             calleeCandidates.append(c);
                             caller->addIceCandidate(c);
                         });
        callee->setRemoteVideoSink(&sink);
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, &sink,
                         [this](const QVideoFrame& frame) {
                             lastFrame = frame;
                             ++frames;
                         });
    }

    bool connect()
    {
        callerMic = caller->addSendTrack(MediaSourceSpec::tone(440, 0.3));
        callerCamera = caller->addSendTrack(MediaSourceSpec::picture(320, 240));
        caller->addSendTrack(MediaSourceSpec::of(MediaSourceKind::silence));
        TaskProbe<QString> offer(caller->createOffer());
        if (!finish(offer) || !offer.succeeded())
            return false;
        if (!QTest::qWaitFor([&] { return !callerCandidates.isEmpty(); }, kWait))
            return false;
        TaskProbe<> applied(callee->setRemoteDescription(SdpKind::offer, offer.value()));
        if (!finish(applied) || !applied.succeeded())
            return false;
        for (const OfferedMedia& m : callee->remoteMedia()) {
            callee->addSendTrack(m.kind == u"video" ? MediaSourceSpec::picture(160, 120, QStringLiteral("ball"))
                                                    : MediaSourceSpec::tone(880, 0.1),
                                 m.payloadType, m.mline);
        }
        TaskProbe<QString> answer(callee->createAnswer());
        if (!finish(answer) || !answer.succeeded())
            return false;
        if (!QTest::qWaitFor([&] { return !calleeCandidates.isEmpty(); }, kWait))
            return false;
        TaskProbe<> done(caller->setRemoteDescription(SdpKind::answer, answer.value()));
        if (!finish(done) || !done.succeeded())
            return false;
        return QTest::qWaitFor(
            [&] {
                return caller->state() == PeerConnectionState::connected &&
                       callee->state() == PeerConnectionState::connected;
            },
            kWait);
    }

    bool framesArrive(int more = 10)
    {
        const int target = frames + more;
        return QTest::qWaitFor([&] { return frames >= target; }, kWait);
    }
};

} // namespace

class TestPeerConnection : public QObject {
    Q_OBJECT

private slots:
    void aCallConnectsAndCarriesSoundAndPicture()
    {
        Call call;
        QVERIFY(call.connect());
        // Some candidates of each side crossed before the far side had a description.
        QVERIFY(!call.callerCandidates.isEmpty());
        QVERIFY(!call.calleeCandidates.isEmpty());
        QCOMPARE(call.callerCandidates.first().sdpMid, QStringLiteral("audio0"));

        QVERIFY(call.framesArrive());
        QVERIFY(QTest::qWaitFor([&] { return call.callee->counters().audioBuffersDecoded > 20; },
                                kWait));
        QVERIFY(QTest::qWaitFor([&] { return call.caller->counters().videoFramesDecoded > 5; },
                                kWait));
        QCOMPARE(call.lastFrame.size(), QSize(320, 240));
        QCOMPARE(call.callee->counters().videoFrameSize, QSize(320, 240));
        QCOMPARE(call.caller->counters().videoFrameSize, QSize(160, 120));

        TaskProbe<QList<PeerStatsEntry>> stats(call.callee->getStats());
        QVERIFY(finish(stats));
        QVERIFY2(stats.succeeded(), qPrintable(stats.errorText()));
        QList<CallStatsReport> reports;
        for (const PeerStatsEntry& e : stats.value())
            reports.append({e.id, e.type, e.values});
        const CallMediaSample sample = parseCallMediaSample(reports);
        QCOMPARE(sample.localCandidateType, QStringLiteral("host"));
        QCOMPARE(sample.remoteCandidateType, QStringLiteral("host"));
        QCOMPARE(sample.protocol, QStringLiteral("udp"));
        QVERIFY(sample.bytesReceived > 0);
        QVERIFY(sample.bytesSent > 0);
        QVERIFY(sample.videoFramesDecoded > 0);
        QVERIFY(sample.videoBytesReceived > 0);
        QVERIFY(sample.videoBytesReceived < sample.bytesReceived);
    }

    void switchesNeverRenegotiate()
    {
        Call call;
        QVERIFY(call.connect());
        QVERIFY(call.framesArrive());
        const QString offerBefore = call.caller->localDescription();

        // Muted: silence, but the packets keep coming.
        call.caller->setTrackEnabled(call.callerMic, false);
        const qint64 packets = call.callee->counters().audioPacketsReceived;
        QVERIFY(QTest::qWaitFor(
            [&] { return call.callee->counters().audioPacketsReceived > packets + 25; }, kWait));

        // Camera off: frames keep arriving, and they are black.
        call.caller->setTrackEnabled(call.callerCamera, false);
        QVERIFY(QTest::qWaitFor([&] { return call.framesArrive(1) && meanLuma(call.lastFrame) < 16; },
                                kWait));
        QVERIFY(call.framesArrive());
        QVERIFY(meanLuma(call.lastFrame) < 16);

        // Camera on again, then another source: the far picture follows.
        call.caller->setTrackEnabled(call.callerCamera, true);
        QVERIFY(QTest::qWaitFor([&] { return call.framesArrive(1) && meanLuma(call.lastFrame) > 40; },
                                kWait));
        call.caller->setTrackSource(call.callerCamera, MediaSourceSpec::picture(640, 480));
        QVERIFY(QTest::qWaitFor(
            [&] { return call.framesArrive(1) && call.lastFrame.size() == QSize(640, 480); },
            kWait));
        QCOMPARE(call.callee->counters().videoFrameSize, QSize(640, 480));
        QCOMPARE(call.caller->localDescription(), offerBefore);
        QCOMPARE(call.caller->state(), PeerConnectionState::connected);
    }

    void closeStopsEverythingAndASecondCallWorks()
    {
        {
            Call first;
            QVERIFY(first.connect());
            QVERIFY(first.framesArrive());
            QSignalSpy frames(first.callee.get(), &PeerConnection::remoteVideoFrame);
            QSignalSpy states(first.callee.get(), &PeerConnection::connectionStateChanged);
            QSignalSpy candidates(first.callee.get(), &PeerConnection::iceCandidate);
            first.callee->close();
            const qint64 decoded = first.callee->counters().videoFramesDecoded;
            // The caller goes on sending; once it sent a few more frames, a callee
            // still listening would have reported them.
            const qint64 sent = first.caller->counters().videoFramesSent;
            QVERIFY(QTest::qWaitFor(
                [&] { return first.caller->counters().videoFramesSent > sent + 10; }, kWait));
            QCOMPARE(frames.count(), 0);
            QCOMPARE(states.count(), 0);
            QCOMPARE(candidates.count(), 0);
            QCOMPARE(first.callee->counters().videoFramesDecoded, decoded);
            QCOMPARE(first.callee->state(), PeerConnectionState::closed);
            // Late inputs are dropped quietly.
            first.callee->addIceCandidate({QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 9 typ host"), {}, 0});
            TaskProbe<QList<PeerStatsEntry>> stats(first.callee->getStats());
            QVERIFY(stats.failed());
        }
        Call second;
        QVERIFY(second.connect());
        QVERIFY(second.framesArrive());
    }

    void closeWhileAnOfferIsUnderWayFailsIt()
    {
        PeerConnection pc(loopback());
        pc.addSendTrack(MediaSourceSpec::tone(440, 0.2));
        TaskProbe<QString> offer(pc.createOffer());
        QVERIFY(!offer.done());
        pc.close();
        QVERIFY(offer.failed());
        QCOMPARE(offer.errorText(), QStringLiteral("the peer connection was closed"));
    }

    void badIceServersAreRefused_data()
    {
        QTest::addColumn<QString>("stun");
        QTest::addColumn<QStringList>("turn");
        QTest::newRow("stun-no-host") << QStringLiteral("stun://") << QStringList();
        QTest::newRow("stun-wrong-scheme") << QStringLiteral("http://stun.example.org:3478")
                                           << QStringList();
        QTest::newRow("stun-garbage") << QStringLiteral("::::") << QStringList();
        QTest::newRow("turn-as-stun") << QString()
                                      << QStringList{QStringLiteral("stun://u:p@host:3478")};
        QTest::newRow("turn-no-host") << QString() << QStringList{QStringLiteral("turn://u:p@")};
    }

    void badIceServersAreRefused()
    {
        QFETCH(QString, stun);
        QFETCH(QStringList, turn);
        PeerConnectionConfig config = loopback();
        config.stunServer = stun;
        config.turnServers = turn;
        QVERIFY_THROWS_EXCEPTION(PeerConnectionError, PeerConnection pc(config));
    }

    void badRemoteInputFailsWithoutHarm_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::newRow("empty") << QString();
        QTest::newRow("garbage") << QStringLiteral("hello\r\nworld\r\n");
        QTest::newRow("no-media") << QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n");
        QTest::newRow("oversized") << QStringLiteral("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 96\r\n") +
                                          QString(70'000, QLatin1Char('a'));
    }

    void badRemoteInputFailsWithoutHarm()
    {
        QFETCH(QString, sdp);
        PeerConnection pc(loopback());
        TaskProbe<> applied(pc.setRemoteDescription(SdpKind::offer, sdp));
        QVERIFY(finish(applied));
        QVERIFY(applied.failed());
        QVERIFY(!pc.hasRemoteDescription());
        TaskProbe<QString> answer(pc.createAnswer());
        QVERIFY(answer.failed());
    }

    void badCandidateLinesAreRefused_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("line-feed") << QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 9 typ host\na=x");
        QTest::newRow("carriage-return") << QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 9 typ host\r");
        QTest::newRow("not-a-candidate") << QStringLiteral("a=ice-ufrag:abcd");
        QTest::newRow("empty") << QString();
        QTest::newRow("oversized") << QStringLiteral("candidate:") + QString(3000, QLatin1Char('1'));
    }

    void badCandidateLinesAreRefused()
    {
        QFETCH(QString, line);
        PeerConnection pc(loopback());
        QVERIFY_THROWS_EXCEPTION(PeerConnectionError, pc.addIceCandidate({line, {}, 0}));
    }

    void aMissingDeviceFailsTheTrackNamingIt()
    {
        PeerConnection pc(loopback());
        try {
            pc.addSendTrack(MediaSourceSpec::customSource(
                true, QStringLiteral("v4l2src device=/dev/tessaro-no-such-camera")));
            QFAIL("the track started without its device");
        } catch (const PeerConnectionError& e) {
            QVERIFY2(e.message().contains(u"/dev/tessaro-no-such-camera"), qPrintable(e.message()));
        }
        QVERIFY(pc.sendTracks().isEmpty() || !pc.trackHasSource(pc.sendTracks().first()));
        // The connection itself still works.
        pc.addSendTrack(MediaSourceSpec::tone(440, 0.2), -1, 1);
        TaskProbe<QString> offer(pc.createOffer());
        QVERIFY(finish(offer));
        QVERIFY2(offer.succeeded(), qPrintable(offer.errorText()));
    }
};

QTEST_MAIN(TestPeerConnection)
#include "tst_peer_connection.moc"
