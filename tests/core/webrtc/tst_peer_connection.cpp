// Two real webrtcbin peers in one process, ICE on 127.0.0.1 only, signalled by
// direct calls: what reaches the far end is what a call would see.
#include "core/webrtc/peer_connection.h"
#include "domain/call/call_diagnostics.h"
#include "fake_scheduler.h"
#include "process_threads.h"
#include "task_probe.h"
#include "video_frames.h"

#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QVideoFrame>
#include <QVideoSink>
#include <QTest>

#include <functional>
#include <glib.h>
#include <memory>

using namespace tessaro;
using tessaro::test::FakeClock;
using tessaro::test::FakeScheduler;
using tessaro::test::TaskProbe;
using tessaro::test::meanLuma;
using tessaro::test::threadsNamed;
using tessaro::test::threadNames;

namespace {

constexpr int kWait = 20'000;

// Sound goes to a fakesink behind the level meter, so the far end's level
// is read without a sound server.
PeerConnectionConfig loopback(Scheduler* scheduler = nullptr)
{
    PeerConnectionConfig config;
    config.localAddresses = {QStringLiteral("127.0.0.1")};
    config.audioOutput = QStringLiteral("fakesink");
    config.scheduler = scheduler;
    return config;
}

// The m-lines of an SDP text that send (not rejected, not recvonly or
// inactive) and carry no a=ssrc line.
QList<int> sendingLinesWithoutSsrc(const QString& sdp)
{
    QList<int> out;
    const QStringList sections = sdp.split(QStringLiteral("\r\nm="));
    for (qsizetype i = 1; i < sections.size(); ++i) {
        const QString& m = sections.at(i);
        const bool rejected = m.section(QLatin1Char(' '), 1, 1) == u"0";
        const bool sends = !m.contains(u"a=recvonly") && !m.contains(u"a=inactive");
        if (!rejected && sends && !m.contains(u"a=ssrc:"))
            out.append(int(i - 1));
    }
    return out;
}


template<typename T>
bool finish(const TaskProbe<T>& probe)
{
    return QTest::qWaitFor([&] { return probe.done(); }, kWait);
}


// A caller and a callee with test sources. The caller's first candidates
// reach the callee before its offer does, the callee's before the answer.
struct Call {
    std::unique_ptr<PeerConnection> caller;
    std::unique_ptr<PeerConnection> callee;
    QList<IceCandidateLine> callerCandidates;
    QList<IceCandidateLine> calleeCandidates;
    QVideoSink sink;
    QVideoFrame lastFrame;
    int frames = 0;
    // The caller's own picture.
    QVideoSink preview;
    QVideoFrame lastPreview;
    int previews = 0;
    int callerMic = -1;
    int callerCamera = -1;
    int callerSpare = -1;
    QString offer;
    QString answer;

    explicit Call(Scheduler* scheduler = nullptr, PeerConnectionConfig calleeConfig = loopback())
        : caller(std::make_unique<PeerConnection>(loopback(scheduler))),
          callee(std::make_unique<PeerConnection>([&] {
              calleeConfig.scheduler = scheduler;
              return calleeConfig;
          }()))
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
        caller->setLocalVideoSink(&preview);
        QObject::connect(&preview, &QVideoSink::videoFrameChanged, &preview,
                         [this](const QVideoFrame& frame) {
                             lastPreview = frame;
                             ++previews;
                         });
    }

    bool connect()
    {
        addCallerTracks();
        return negotiate();
    }

    void addCallerTracks()
    {
        callerMic = caller->addSendTrack(MediaSourceSpec::tone(440, 0.3));
        callerCamera = caller->addSendTrack(MediaSourceSpec::picture(320, 240));
        callerSpare = caller->addSendTrack(MediaSourceSpec::of(MediaSourceKind::silence));
    }

    bool negotiate()
    {
        TaskProbe<QString> made(caller->createOffer());
        if (!finish(made) || !made.succeeded())
            return false;
        offer = made.value();
        if (!QTest::qWaitFor([&] { return !callerCandidates.isEmpty(); }, kWait))
            return false;
        TaskProbe<> applied(callee->setRemoteDescription(SdpKind::offer, offer));
        if (!finish(applied) || !applied.succeeded())
            return false;
        for (const OfferedMedia& m : callee->remoteMedia()) {
            callee->addSendTrack(m.kind == u"video" ? MediaSourceSpec::picture(160, 120, QStringLiteral("ball"))
                                                    : MediaSourceSpec::tone(880, 0.1),
                                 m.payloadType, m.mline);
        }
        TaskProbe<QString> answered(callee->createAnswer());
        if (!finish(answered) || !answered.succeeded())
            return false;
        answer = answered.value();
        if (!QTest::qWaitFor([&] { return !calleeCandidates.isEmpty(); }, kWait))
            return false;
        TaskProbe<> done(caller->setRemoteDescription(SdpKind::answer, answer));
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
        // The callee's track sends its black standby picture (320x240) until
        // its own is selected; on a slow start the caller decodes some first.
        QTest::qWaitFor([&] { return call.caller->counters().videoFrameSize == QSize(160, 120); },
                        kWait);
        QCOMPARE(call.caller->counters().videoFrameSize, QSize(160, 120));

        // Every sending m-line of the offer and of the answer names its ssrc.
        QCOMPARE(call.offer.count(QStringLiteral("\r\nm=")), 3);
        QCOMPARE(sendingLinesWithoutSsrc(call.offer), QList<int>());
        QCOMPARE(sendingLinesWithoutSsrc(call.answer), QList<int>());

        // The sound reaches each side's output at its level: the caller's
        // tone at 0.3 (about -13 dB), the callee's at 0.1 (about -23 dB).
        QVERIFY2(QTest::qWaitFor([&] { return call.callee->counters().remoteAudioLevelDb > -20; },
                                 kWait),
                 qPrintable(QString::number(call.callee->counters().remoteAudioLevelDb)));
        QVERIFY2(QTest::qWaitFor([&] { return call.caller->counters().remoteAudioLevelDb > -30; },
                                 kWait),
                 qPrintable(QString::number(call.caller->counters().remoteAudioLevelDb)));
        QVERIFY(call.caller->counters().remoteAudioLevelDb < -16);

        // The caller's own picture is what its camera track sends.
        QVERIFY(QTest::qWaitFor([&] { return call.previews > 5; }, kWait));
        QCOMPARE(call.lastPreview.size(), QSize(320, 240));
        QVERIFY(meanLuma(call.lastPreview) > 40);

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

    // The callee's sound output cannot be made or cannot open: each sound
    // stream of the caller says so once, and the call goes on, its sound
    // decoded and metered as before.
    void aSoundOutputThatCannotOpenIsReportedAndTheCallGoesOn_data()
    {
        QTest::addColumn<QString>("output");
        QTest::newRow("no such element") << QStringLiteral("nosuchsink");
        // A file output without a file fails to open.
        QTest::newRow("an output that cannot open") << QStringLiteral("filesink");
    }

    void aSoundOutputThatCannotOpenIsReportedAndTheCallGoesOn()
    {
        QFETCH(QString, output);
        PeerConnectionConfig calleeConfig = loopback();
        calleeConfig.audioOutput = output;
        Call call(nullptr, calleeConfig);
        QSignalSpy calleeFailed(call.callee.get(), &PeerConnection::soundOutputFailed);
        QSignalSpy callerFailed(call.caller.get(), &PeerConnection::soundOutputFailed);
        QVERIFY(call.connect());
        QVERIFY(call.framesArrive());
        QVERIFY2(QTest::qWaitFor([&] { return call.callee->counters().remoteAudioLevelDb > -20; },
                                 kWait),
                 qPrintable(QString::number(call.callee->counters().remoteAudioLevelDb)));
        QVERIFY(QTest::qWaitFor([&] { return call.callee->counters().audioBuffersDecoded > 20; },
                                kWait));
        qsizetype soundStreams = 0;
        for (const RemoteTrackInfo& stream : call.callee->remoteTracks())
            soundStreams += stream.kind == u"audio" ? 1 : 0;
        QCOMPARE(soundStreams, 2); // the microphone and the spare
        QVERIFY(QTest::qWaitFor([&] { return calleeFailed.size() == soundStreams; }, kWait));
        QCOMPARE(callerFailed.size(), 0);
        QCOMPARE(call.callee->state(), PeerConnectionState::connected);
        QCOMPARE(call.caller->state(), PeerConnectionState::connected);
    }

    void switchesNeverRenegotiate()
    {
        Call call;
        QVERIFY(call.connect());
        QVERIFY(call.framesArrive());
        const QString offerBefore = call.caller->localDescription();

        // Muted: silence, but the packets keep coming.
        QVERIFY(QTest::qWaitFor([&] { return call.callee->counters().remoteAudioLevelDb > -20; },
                                kWait));
        call.caller->setTrackEnabled(call.callerMic, false);
        const qint64 packets = call.callee->counters().audioPacketsReceived;
        QVERIFY(QTest::qWaitFor(
            [&] { return call.callee->counters().audioPacketsReceived > packets + 25; }, kWait));
        QVERIFY2(QTest::qWaitFor([&] { return call.callee->counters().remoteAudioLevelDb < -60; },
                                 kWait),
                 qPrintable(QString::number(call.callee->counters().remoteAudioLevelDb)));
        call.caller->setTrackEnabled(call.callerMic, true);
        QVERIFY(QTest::qWaitFor([&] { return call.callee->counters().remoteAudioLevelDb > -20; },
                                kWait));

        // Camera off: frames keep arriving, and they are black.
        call.caller->setTrackEnabled(call.callerCamera, false);
        QVERIFY(QTest::qWaitFor([&] { return call.framesArrive(1) && meanLuma(call.lastFrame) < 16; },
                                kWait));
        QVERIFY(call.framesArrive());
        QVERIFY(meanLuma(call.lastFrame) < 16);
        // The own picture shows the same black.
        const int previews = call.previews;
        QVERIFY(QTest::qWaitFor(
            [&] { return call.previews > previews + 3 && meanLuma(call.lastPreview) < 16; }, kWait));

        // Camera on again, then another source: the far picture follows.
        call.caller->setTrackEnabled(call.callerCamera, true);
        QVERIFY(QTest::qWaitFor([&] { return call.framesArrive(1) && meanLuma(call.lastFrame) > 40; },
                                kWait));
        call.caller->setTrackSource(call.callerCamera, MediaSourceSpec::picture(640, 480));
        QVERIFY(QTest::qWaitFor(
            [&] { return call.framesArrive(1) && call.lastFrame.size() == QSize(640, 480); },
            kWait));
        QCOMPARE(call.callee->counters().videoFrameSize, QSize(640, 480));
        QVERIFY(QTest::qWaitFor([&] { return call.lastPreview.size() == QSize(640, 480); }, kWait));
        QCOMPARE(call.caller->localDescription(), offerBefore);
        QCOMPARE(call.caller->state(), PeerConnectionState::connected);
    }

    // The caller's microphone stops sending (as a frozen or killed peer's
    // does): once the callee's scheduler has looked twice without a packet
    // of that stream, its level counts no more, in the counters and in the
    // statistics. Sound that comes back counts at once.
    void theLevelOfAStreamThatStoppedCountsNoMore()
    {
        FakeClock clock;
        FakeScheduler scheduler{clock};
        Call call(&scheduler);
        QVERIFY(call.connect());
        QVERIFY(QTest::qWaitFor([&] { return call.callee->counters().remoteAudioLevelDb > -20; },
                                kWait));
        const QString mic = QStringLiteral("audio0");
        const auto micPackets = [&] {
            for (const RemoteTrackInfo& stream : call.callee->remoteTracks()) {
                if (stream.mid == mic)
                    return stream.packetsReceived;
            }
            return qint64(-1);
        };
        QVERIFY(micPackets() > 0);

        call.caller->setTrackSource(
            call.callerMic,
            MediaSourceSpec::customSource(
                false, QStringLiteral("audiotestsrc is-live=true ! identity drop-probability=1")));
        // What was on its way still arrives: the count holds still over a
        // stretch of pictures.
        const auto packetsHold = [&] {
            for (int stretch = 0; stretch < 20; ++stretch) {
                const qint64 before = micPackets();
                if (!call.framesArrive(15))
                    return false;
                if (micPackets() == before)
                    return true;
            }
            return false;
        };
        QVERIFY(packetsHold());
        QVERIFY(call.callee->counters().remoteAudioLevelDb > -20);
        scheduler.advance(1000);
        QCOMPARE(call.callee->counters().remoteAudioLevelDb, -200.0);
        TaskProbe<QList<PeerStatsEntry>> stats(call.callee->getStats());
        QVERIFY(finish(stats));
        QVERIFY2(stats.succeeded(), qPrintable(stats.errorText()));
        int micEntries = 0;
        for (const PeerStatsEntry& e : stats.value()) {
            if (e.type != u"inbound-rtp" || e.values.value(u"mid").toString() != mic)
                continue;
            ++micEntries;
            QVERIFY2(!e.values.contains(u"audioLevel"),
                     qPrintable(QString::number(e.values.value(u"audioLevel").toDouble())));
        }
        QCOMPARE(micEntries, 1);

        call.caller->setTrackSource(call.callerMic, MediaSourceSpec::tone(440, 0.3));
        QVERIFY(QTest::qWaitFor([&] { return call.callee->counters().remoteAudioLevelDb > -20; },
                                kWait));
    }

    // Every swap between pictures of other sizes (camera off and on, a new
    // source) briefly has two sources streaming into the track's selector.
    // Neither the old source's caps nor its pictures may overtake the new
    // one's: the encoder would read past a picture smaller than the caps
    // say (a crash), the preview fail on it, or the new source's pictures
    // stay under the old caps.
    void picturesOfOtherSizesSwapWhileSending()
    {
        Call call;
        QVERIFY(call.connect());
        QVERIFY(call.framesArrive());
        QSignalSpy errors(call.caller.get(), &PeerConnection::mediaError);
        const auto errorText = [&] {
            return errors.isEmpty() ? QString() : errors.first().first().toString();
        };

        // Quick swaps, at many pictures a second, between the black
        // stand-in and sources of two other sizes.
        MediaSourceSpec big = MediaSourceSpec::picture(640, 480);
        big.fps = 60;
        MediaSourceSpec small = MediaSourceSpec::picture(176, 144, QStringLiteral("ball"));
        small.fps = 60;
        for (int i = 0; i < 200; ++i) {
            if (i % 10 == 0)
                call.caller->setTrackSource(call.callerCamera, i % 20 == 0 ? big : small);
            call.caller->setTrackEnabled(call.callerCamera, i % 2 == 0);
            QTest::qWait(3);
        }
        call.caller->setTrackEnabled(call.callerCamera, true);
        QVERIFY(call.framesArrive());
        QVERIFY2(errors.isEmpty(), qPrintable(errorText()));

        // Such a picture made on purpose: 320x240 pictures announced as
        // 640x480. None reaches the encoder or the preview.
        call.caller->setTrackSource(
            call.callerCamera,
            MediaSourceSpec::customSource(
                true, QStringLiteral("videotestsrc is-live=true ! "
                                     "video/x-raw,format=I420,width=320,height=240,framerate=15/1 ! "
                                     "capssetter caps=\"video/x-raw,width=640,height=480\"")));
        const auto audioPasses = [&](int packets) {
            const qint64 start = call.callee->counters().audioPacketsReceived;
            return QTest::qWaitFor(
                [&] { return call.callee->counters().audioPacketsReceived > start + packets; },
                kWait);
        };
        // The old source leaves at its next picture and what is already
        // past the selector still goes out, later on a loaded machine: wait
        // until the counts hold over a stretch of the peer's sound. A misfit
        // picture that got through would keep them moving in every stretch.
        const auto countsHold = [&] {
            for (int stretch = 0; stretch < 20; ++stretch) {
                const qint64 before = call.caller->counters().videoFramesSent;
                const int previewsBefore = call.previews;
                if (!audioPasses(15))
                    return false;
                if (call.caller->counters().videoFramesSent == before &&
                    call.previews == previewsBefore)
                    return true;
            }
            return false;
        };
        QVERIFY(countsHold());
        const qint64 sent = call.caller->counters().videoFramesSent;
        const int previews = call.previews;
        QVERIFY(audioPasses(25));
        QCOMPARE(call.caller->counters().videoFramesSent, sent);
        QCOMPARE(call.previews, previews);
        QVERIFY2(errors.isEmpty(), qPrintable(errorText()));

        // A fitting source sends again.
        call.caller->setTrackSource(call.callerCamera, MediaSourceSpec::picture(320, 240));
        QVERIFY(QTest::qWaitFor(
            [&] { return call.framesArrive(1) && call.lastFrame.size() == QSize(320, 240); },
            kWait));
        QVERIFY2(errors.isEmpty(), qPrintable(errorText()));
    }

    // Every replacement takes a source out while its streaming thread is
    // pushing, before the offer (the lines' queues wait on webrtcbin then)
    // and during the call; each kind of line is churned.
    void sourcesReplacedInARowWhilePushing()
    {
        Call call;
        call.addCallerTracks();
        const auto churn = [&](int rounds) {
            for (int i = 0; i < rounds; ++i) {
                call.caller->setTrackSource(call.callerMic, MediaSourceSpec::tone(300 + 10 * i, 0.01));
                call.caller->clearTrackSource(call.callerSpare);
                call.caller->setTrackSource(call.callerSpare,
                                            MediaSourceSpec::of(MediaSourceKind::silence));
                call.caller->setTrackSource(call.callerCamera,
                                            i % 2 ? MediaSourceSpec::picture(320, 240)
                                                  : MediaSourceSpec::picture(640, 480));
            }
            // Last: a loud tone and the large picture.
            call.caller->setTrackSource(call.callerMic, MediaSourceSpec::tone(440, 0.3));
            call.caller->setTrackSource(call.callerCamera, MediaSourceSpec::picture(640, 480));
        };
        churn(25);
        QVERIFY(call.negotiate());
        QVERIFY(QTest::qWaitFor(
            [&] { return call.framesArrive(1) && call.lastFrame.size() == QSize(640, 480); },
            kWait));
        QVERIFY(QTest::qWaitFor([&] { return call.callee->counters().remoteAudioLevelDb > -20; },
                                kWait));

        churn(25);
        call.caller->setTrackSource(call.callerCamera, MediaSourceSpec::picture(320, 240));
        QVERIFY(QTest::qWaitFor(
            [&] { return call.framesArrive(1) && call.lastFrame.size() == QSize(320, 240); },
            kWait));
        QVERIFY(call.framesArrive());
        QVERIFY(QTest::qWaitFor([&] { return call.lastPreview.size() == QSize(320, 240); }, kWait));
        QVERIFY(QTest::qWaitFor([&] { return call.callee->counters().remoteAudioLevelDb > -20; },
                                kWait));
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

    // A call that carried sound and pictures leaves no webrtcbin behind once
    // both ends closed: its threads end with it.
    void aClosedCallLeavesNoThreadBehind()
    {
        const int before = threadsNamed("webrtc:");
        {
            Call call;
            QVERIFY(call.connect());
            QVERIFY(call.framesArrive());
            QVERIFY(threadsNamed("webrtc:") > before);
            call.caller->close();
            call.callee->close();
        }
        QCOMPARE(threadsNamed("webrtc:"), before);
    }

    // The streaming tasks of a call ran on GLib's shared worker threads:
    // once the call closed, those threads end as they go idle; none stays
    // parked in GLib's pool of idle workers.
    void aClosedCallLeavesNoIdleWorkerBehind()
    {
        {
            Call call;
            QVERIFY(call.connect());
            QVERIFY(call.framesArrive());
            QVERIFY(threadsNamed("audiotestsrc") > 0);
            call.caller->close();
            call.callee->close();
        }
        // Each source's task thread keeps its task's name until it ends or
        // is parked.
        QVERIFY(QTest::qWaitFor(
            [] {
                return threadsNamed("audiotestsrc") == 0 ||
                       g_thread_pool_get_num_unused_threads() > 0;
            },
            kWait));
        QCOMPARE(g_thread_pool_get_num_unused_threads(), 0u);
    }

    // A streaming task's thread carries its "element:pad" name (cut to 15
    // characters). Each runs on a thread of its own that is joined while the
    // call closes: once close() returned none is left, where GStreamer's
    // shared pool kept each for another half second, past the end of a
    // process that ended then.
    void aClosedCallLeavesNoStreamingThread()
    {
        const auto streaming = [] {
            QStringList names = threadNames();
            names.removeIf([](const QString& name) {
                return !name.contains(u':') && !name.startsWith(u"rtpjitterbuffer");
            });
            return names;
        };
        Call call;
        QVERIFY(call.connect());
        QVERIFY(call.framesArrive());
        const QStringList running = streaming();
        QVERIFY2(running.filter(QStringLiteral("nicesrc")).size() > 0, qPrintable(running.join(u' ')));
        call.caller->close();
        call.callee->close();
        QCOMPARE(streaming(), QStringList{});
    }

    // Once the last running connection of the process is gone, closed or
    // destroyed, the process lets go of what its calls left: not while one
    // still runs, and again each time the last one goes.
    void theLastConnectionToGoReleasesWhatCallsLeft()
    {
        int releases = 0;
        setCallLeftoversRelease([&releases] { ++releases; });
        const auto restore = qScopeGuard([] { setCallLeftoversRelease({}); });

        auto first = std::make_unique<PeerConnection>(loopback());
        auto second = std::make_unique<PeerConnection>(loopback());
        first->addSendTrack(MediaSourceSpec::tone(440, 0.3));
        first->close();
        first->close();
        first.reset();
        QCOMPARE(releases, 0);
        second.reset();
        QCOMPARE(releases, 1);

        PeerConnection third(loopback());
        QCOMPARE(releases, 1);
        third.close();
        QCOMPARE(releases, 2);
    }

    // A peer that takes no trickled candidates: each side sends its
    // description once gathering completed, candidates inside, and the call
    // connects without a single candidate signalled on its own.
    void aCallConnectsWithoutTrickledCandidates()
    {
        FakeClock clock{0};
        FakeScheduler scheduler{clock}; // never advanced: the descriptions wait for gathering only
        PeerConnection caller(loopback(&scheduler));
        PeerConnection callee(loopback(&scheduler));
        caller.addSendTrack(MediaSourceSpec::tone(440, 0.3));
        caller.addSendTrack(MediaSourceSpec::picture(320, 240));

        TaskProbe<QString> made(caller.createOffer());
        QVERIFY(finish(made));
        QVERIFY2(made.succeeded(), qPrintable(made.errorText()));
        QVERIFY(!made.value().contains(u"a=candidate:"));
        TaskProbe<QString> offer(caller.gatheredLocalDescription());
        QVERIFY(finish(offer));
        QVERIFY2(offer.succeeded(), qPrintable(offer.errorText()));
        QVERIFY(offer.value().contains(u"a=candidate:"));
        QCOMPARE(sendingLinesWithoutSsrc(offer.value()), QList<int>());

        TaskProbe<> applied(callee.setRemoteDescription(SdpKind::offer, offer.value()));
        QVERIFY(finish(applied));
        QVERIFY2(applied.succeeded(), qPrintable(applied.errorText()));
        for (const OfferedMedia& m : callee.remoteMedia())
            callee.addSendTrack(m.kind == u"video" ? MediaSourceSpec::picture(160, 120)
                                                   : MediaSourceSpec::tone(880, 0.1),
                                m.payloadType, m.mline);
        TaskProbe<QString> answered(callee.createAnswer());
        QVERIFY(finish(answered));
        TaskProbe<QString> answer(callee.gatheredLocalDescription());
        QVERIFY(finish(answer));
        QVERIFY2(answer.succeeded(), qPrintable(answer.errorText()));
        QVERIFY(answer.value().contains(u"a=candidate:"));
        QCOMPARE(sendingLinesWithoutSsrc(answer.value()), QList<int>());

        TaskProbe<> done(caller.setRemoteDescription(SdpKind::answer, answer.value()));
        QVERIFY(finish(done));
        QVERIFY2(done.succeeded(), qPrintable(done.errorText()));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return caller.state() == PeerConnectionState::connected &&
                       callee.state() == PeerConnectionState::connected;
            },
            kWait));
        QVERIFY(QTest::qWaitFor([&] { return callee.counters().videoFramesDecoded > 5; }, kWait));
    }

    // Bundled streams are told apart by a=ssrc alone: a description that
    // sends on an m-line without one is refused before webrtcbin sees it;
    // an m-line that only receives or is rejected needs none.
    void aSendingLineWithoutSsrcIsRefused_data()
    {
        QTest::addColumn<bool>("stripSsrc");
        QTest::addColumn<bool>("receiveOnly");
        QTest::addColumn<bool>("accepted");

        QTest::addRow("as made") << false << false << true;
        QTest::addRow("sending lines without a=ssrc") << true << false << false;
        QTest::addRow("receiving lines without a=ssrc") << true << true << true;
    }

    void aSendingLineWithoutSsrcIsRefused()
    {
        QFETCH(bool, stripSsrc);
        QFETCH(bool, receiveOnly);
        QFETCH(bool, accepted);

        PeerConnection caller(loopback());
        caller.addSendTrack(MediaSourceSpec::tone(440, 0.3));
        caller.addSendTrack(MediaSourceSpec::picture(320, 240));
        TaskProbe<QString> offer(caller.createOffer());
        QVERIFY(finish(offer));
        QVERIFY2(offer.succeeded(), qPrintable(offer.errorText()));

        QString edited = offer.value();
        if (stripSsrc)
            edited.remove(QRegularExpression(QStringLiteral("a=ssrc[^\\r\\n]*\\r\\n")));
        if (receiveOnly)
            edited.replace(QStringLiteral("a=sendrecv"), QStringLiteral("a=recvonly"));
        QCOMPARE(edited.contains(u"a=ssrc"), !stripSsrc);
        PeerConnection callee(loopback());
        TaskProbe<> applied(callee.setRemoteDescription(SdpKind::offer, edited));
        QVERIFY(finish(applied));
        QCOMPARE(applied.succeeded(), accepted);
        QCOMPARE(callee.hasRemoteDescription(), accepted);
        if (!accepted)
            QCOMPARE(applied.errorText(), QStringLiteral("m-line 0 sends without a=ssrc"));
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
