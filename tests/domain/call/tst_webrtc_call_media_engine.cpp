// Two call media engines in one process with test sources, ICE on 127.0.0.1
// only, signalled by direct calls.
#include "core/webrtc/call_video_view.h"
#include "core/webrtc/peer_connection.h"
#include "domain/call/webrtc_call_media_engine.h"
#include "gate.h"
#include "task_probe.h"
#include "video_frames.h"

#include <QImage>
#include <QJsonArray>
#include <QQuickWindow>
#include <QHostAddress>
#include <QSet>
#include <QTest>
#include <QUdpSocket>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

using namespace tessaro;
using tessaro::test::Gate;
using tessaro::test::TaskProbe;
using tessaro::test::meanLuma;

// Lets the enum travel through QVariant, which the addColumn and QFETCH of the screen sharing
// table need. It has to stand outside any namespace.
Q_DECLARE_METATYPE(tessaro::ScreenShareAudioRoute)

namespace {

// Upper limit in milliseconds for one wait. qWaitFor returns as soon as its condition holds, so a
// passing test doesn't spend this time.
constexpr int kWait = 20'000;

// Runs the event loop until the task has ended. True means ended, not succeeded: a task that threw
// gives true as well, so callers check succeeded() or failed() afterwards.
template<typename T>
bool finish(const TaskProbe<T>& probe)
{
    return QTest::qWaitFor([&] { return probe.done(); }, kWait);
}


// The camera size is the mark by which a test recognises a side: callers mostly use 320x240 and
// callees 160x120, so a frame's size tells whose camera it came from.
CallMediaSources testSources(int width, int height, bool computerSound = true)
{
    CallMediaSources sources;
    sources.microphone = MediaSourceSpec::tone(440, 0.3);
    sources.camera = MediaSourceSpec::picture(width, height);
    if (computerSound)
        sources.computerSound = MediaSourceSpec::tone(1000, 0.5);
    else
        sources.computerSound.reset();
    // The id "42" gives 800x600, any other id or none gives 640x480. Both differ from the camera
    // sizes in use, so a received frame also tells which source is being sent.
    sources.screen = [](const std::optional<QString>& id) -> std::optional<MediaSourceSpec> {
        if (id && *id == u"42")
            return MediaSourceSpec::picture(800, 600, QStringLiteral("ball"));
        return MediaSourceSpec::picture(640, 480);
    };
    return sources;
}

// An empty turn source means the engine has no TURN list to ask for. Tests that need to hold up an
// open pass a coroutine here.
std::unique_ptr<WebrtcCallMediaEngine> makeEngine(CallMediaSources sources,
                                                  WebrtcCallMediaEngine::TurnSource turn = {},
                                                  QJsonArray site = {})
{
    WebrtcCallMediaOptions options;
    options.sources = std::move(sources);
    options.localAddresses = {QStringLiteral("127.0.0.1")};
    // The peer's sound is measured behind the level meter, not played.
    options.audioOutput = QStringLiteral("fakesink");
    // The lambda keeps its own copy of the site list, because the engine calls it after this
    // function has returned.
    return std::make_unique<WebrtcCallMediaEngine>([site] { return site; }, std::move(turn),
                                                   std::move(options));
}

// What one engine reported through its callbacks, and the frames it shows.
struct Watch {
    int connected = 0;
    int failed = 0;
    int candidates = 0;
    int localStreams = 0;
    int remoteStreams = 0;
    int frames = 0;
    QVideoFrame lastFrame;
    // Turns null when the stream is destroyed, so a pointer from an ended call is not mistaken for
    // a live stream.
    QPointer<CallMediaStream> remote;

    // Counts callbacks and leaves out frames, so that a test can show that no callback came
    // between two moments.
    [[nodiscard]] int total() const
    {
        return connected + failed + candidates + localStreams + remoteStreams;
    }
};

// The engines' callbacks hold references to the watches and to the other engine, so a pair has to
// stay where it was built.
struct EnginePair {
    std::unique_ptr<WebrtcCallMediaEngine> caller;
    std::unique_ptr<WebrtcCallMediaEngine> callee;
    Watch atCaller;
    Watch atCallee;

    EnginePair(CallMediaSources callerSources, CallMediaSources calleeSources)
        : caller(makeEngine(std::move(callerSources))), callee(makeEngine(std::move(calleeSources)))
    {
        wire(*caller, *callee, atCaller);
        wire(*callee, *caller, atCallee);
    }

    // Records what self reports in watch and hands its candidates straight to other. The
    // constructor calls it once per direction, which replaces the signalling server.
    static void wire(WebrtcCallMediaEngine& self, WebrtcCallMediaEngine& other, Watch& watch)
    {
        self.onConnected = [&watch] { ++watch.connected; };
        self.onConnectionFailed = [&watch](const CallMediaException&) { ++watch.failed; };
        self.onLocalStream = [&watch](CallMediaStream*) { ++watch.localStreams; };
        self.onIceCandidate = [&watch, &other](const QJsonObject& candidate) {
            ++watch.candidates;
            // The result is not looked at. A candidate that really mattered would show up as a
            // connection that doesn't come about within kWait.
            TaskProbe<> added(other.addIceCandidate(candidate));
        };
        self.onRemoteStream = [&watch](CallMediaStream* stream) {
            ++watch.remoteStreams;
            // The same stream may be reported again, for instance when a further track arrives.
            // The report is counted, but a second connection to the sink would count every frame
            // twice.
            if (watch.remote == stream)
                return;
            watch.remote = stream;
            // The stream is also the context object, so the connection ends together with it.
            QObject::connect(stream->videoSink(), &QVideoSink::videoFrameChanged, stream,
                             [&watch](const QVideoFrame& frame) {
                                 watch.lastFrame = frame;
                                 ++watch.frames;
                             });
        };
    }

    // Starts both opens before waiting for either, then negotiates. False means that some step
    // failed or ran out of time.
    bool call(bool video)
    {
        TaskProbe<> openA(caller->open(video));
        TaskProbe<> openB(callee->open(video));
        if (!finish(openA) || !finish(openB) || !openA.succeeded() || !openB.succeeded())
            return false;
        return negotiate(video);
    }

    // The callee accepts a call whose caller's media are open.
    bool accept(bool video)
    {
        TaskProbe<> open(callee->open(video));
        return finish(open) && open.succeeded() && negotiate(video);
    }

    // Carries offer and answer across by hand: the caller offers, the callee answers, the caller
    // applies the answer, then both must report a connection. The candidates travel beside this
    // through the callbacks of wire().
    bool negotiate(bool video)
    {
        TaskProbe<QString> offer(caller->createOffer(video));
        if (!finish(offer) || !offer.succeeded())
            return false;
        // The caller's first candidates reach the callee before its offer.
        if (!QTest::qWaitFor([&] { return atCaller.candidates > 0; }, kWait))
            return false;
        TaskProbe<QString> answer(callee->acceptOffer(offer.value(), video));
        if (!finish(answer) || !answer.succeeded())
            return false;
        if (!QTest::qWaitFor([&] { return atCallee.candidates > 0; }, kWait))
            return false;
        TaskProbe<> applied(caller->applyAnswer(answer.value()));
        if (!finish(applied) || !applied.succeeded())
            return false;
        // Exactly one report per side is expected, so the counts must start at zero. A pair that
        // is used for a second call needs its watches reset first, or the count would reach 2 and
        // the wait would time out.
        return QTest::qWaitFor([&] { return atCaller.connected == 1 && atCallee.connected == 1; },
                               kWait);
    }

    // Waits for frames that arrive after the call. With 12 frames seen and the default of 8, it
    // waits until the count is 20, so older pictures don't satisfy it.
    static bool frames(Watch& watch, int more = 8)
    {
        const int target = watch.frames + more;
        return QTest::qWaitFor([&] { return watch.frames >= target; }, kWait);
    }

    // Each attempt waits for at least one new frame before it looks at the size. After a switch of
    // source, frames of the old size may still arrive, so a single look would be too early.
    static bool frameSize(Watch& watch, QSize size)
    {
        return QTest::qWaitFor(
            [&] { return frames(watch, 1) && watch.lastFrame.size() == size; }, kWait);
    }
};

// Runs a task that is expected to throw and returns the message, so a test can compare it
// directly. The cause is filled in only for a CallMediaException; other exceptions give their
// what() text.
template<typename T>
QString mediaFailure(QCoro::Task<T> task, QString* cause = nullptr)
{
    // Stays as it is when the task ends without throwing, which makes the comparison in the test
    // fail with a readable text.
    QString message = QStringLiteral("(no failure)");
    // The task and the pointers come in as parameters because the coroutine keeps its parameters
    // in its own frame, while captures would stay in the lambda object.
    auto run = [](QCoro::Task<T> t, QString* m, QString* c) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const CallMediaException& e) {
            *m = e.message();
            if (c)
                *c = e.cause();
        } catch (const std::exception& e) {
            *m = QString::fromUtf8(e.what());
        }
    };
    TaskProbe<> probe(run(std::move(task), &message, cause));
    finish(probe);
    return message;
}

// The pictures an engine's own stream shows.
struct OwnPicture {
    int frames = 0;
    QVideoFrame last;

    // The handler writes through this, so the object must stay in place as long as the stream
    // delivers frames. Frames from before the connection are not counted.
    explicit OwnPicture(CallMediaStream* stream)
    {
        QObject::connect(stream->videoSink(), &QVideoSink::videoFrameChanged, stream,
                         [this](const QVideoFrame& frame) {
                             last = frame;
                             ++frames;
                         });
    }

    // Waits until a new frame satisfies the given test. Frames that don't are passed over, as the
    // pipeline may still hold pictures from before a change.
    bool shows(const std::function<bool(const QVideoFrame&)>& picture)
    {
        return QTest::qWaitFor(
            [&] {
                // Taking the count first makes sure that the judged frame arrived during this
                // attempt and is not one left in last.
                const int seen = frames;
                return QTest::qWaitFor([&] { return frames > seen; }, kWait) && picture(last);
            },
            kWait);
    }
};

// A camera only one pipeline can hold, as a real device: a test pattern
// beside a UDP port bound without reuse.
MediaSourceSpec exclusiveCamera(quint16 port)
{
    // The picture comes from videotestsrc; udpsrc is there only to occupy the port, and with
    // reuse=false a second pipeline on that port can't start. No packets are expected, so
    // async=false keeps its fakesink from holding up the pipeline's start while it waits for data.
    return MediaSourceSpec::customSource(
        true, QStringLiteral("videotestsrc is-live=true udpsrc port=%1 reuse=false ! "
                             "fakesink async=false")
                  .arg(port));
}

// A port below the ephemeral range: the ICE agents of the tests running
// beside this one bind ephemeral ports, and one of them could take a port
// the kernel handed out here between its release and the camera's bind.
quint16 freeUdpPort()
{
    // The process id spreads parallel test runs over different starting points: process 12345
    // begins at 20000 + 4345 = 24345. The highest port tried is 29999.
    const int start = 20000 + int(QCoreApplication::applicationPid() % 8000);
    for (int port = start; port < start + 2000; ++port) {
        QUdpSocket socket;
        // The socket goes out of scope on return, which frees the port again for the camera.
        // Declared inside the loop, it also gives each port a fresh socket.
        if (socket.bind(QHostAddress::LocalHost, quint16(port)))
            return quint16(port);
    }
    // Reached only if all 2000 ports are taken. Port 0 then lets the system choose one.
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

} // namespace

// Each test builds its own engines, so no call, share or mute carries over from one test to the
// next.
class TestWebrtcCallMediaEngine : public QObject {
    Q_OBJECT

private slots:
    // What the caller sees of themselves between the open and the callee's
    // answer, and what it sends once the callee accepts.
    void theOwnPictureWhileTheCallRings_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("voice call shows no picture") << QStringLiteral("voice");
        QTest::newRow("video call shows the camera") << QStringLiteral("video");
        QTest::newRow("hang-up releases the camera") << QStringLiteral("hangup");
        QTest::newRow("camera off while ringing") << QStringLiteral("cameraOff");
        QTest::newRow("screen shared while ringing") << QStringLiteral("share");
    }

    // All steps share the opening: only the caller has its media open, as while the phone rings at
    // the other end. The steps then branch and return, except "video", which runs through to the
    // accepted call at the end.
    void theOwnPictureWhileTheCallRings()
    {
        QFETCH(QString, step);
        const bool video = step != u"voice";
        const quint16 port = freeUdpPort();
        CallMediaSources callerSources = testSources(320, 240);
        // Only this step has to notice whether the camera is really let go, which an ordinary test
        // pattern can't show.
        if (step == u"hangup")
            callerSources.camera = exclusiveCamera(port);
        EnginePair pair(callerSources, testSources(160, 120));
        TaskProbe<> open(pair.caller->open(video));
        QVERIFY(finish(open));
        QVERIFY2(open.succeeded(), qPrintable(open.errorText()));
        CallMediaStream* own = pair.caller->localStream();
        QVERIFY(own);
        QCOMPARE(own->hasVideo(), video);
        QCOMPARE(pair.caller->hasLocalVideo(), video);
        // Taken before the call is accepted. Later checks read counters from this same connection,
        // so the ringing preview and the accepted call have to share it.
        PeerConnection* pc = pair.caller->peerConnection();
        OwnPicture picture(own);

        if (step == u"voice") {
            QVERIFY(pair.accept(false));
            // Waits until sound is decoded at the callee. Only then do the zero counts below mean
            // that no picture is sent, rather than that the call has not begun.
            QVERIFY(QTest::qWaitFor(
                [&] { return pair.callee->peerConnection()->counters().audioBuffersDecoded > 20; },
                kWait));
            QCOMPARE(pc->counters().previewFrames, 0);
            QCOMPARE(picture.frames, 0);
            QCOMPARE(pc->counters().videoFramesSent, 0);
            return;
        }

        // Ringing: the camera shows at once, and nothing goes out yet.
        QVERIFY(picture.shows([](const QVideoFrame& f) {
            return f.size() == QSize(320, 240) && meanLuma(f) > 40;
        }));
        // The preview runs although there are no send tracks yet.
        QCOMPARE(pc->counters().videoFramesSent, 0);
        QVERIFY(pc->sendTracks().isEmpty());

        if (step == u"hangup") {
            // The probe returns an error text while the engine holds the port. Without this check
            // the clean probe after the hang-up would prove nothing.
            QVERIFY(!probeMediaSource(exclusiveCamera(port)).isEmpty());
            // After the close the connection object may be gone or merely closed, and both are
            // accepted. The guarded pointer avoids reading a deleted object.
            QPointer<PeerConnection> held = pc;
            QVERIFY(finish(TaskProbe<>(pair.caller->close())));
            QVERIFY(!held || held->isClosed());
            QVERIFY(!pair.caller->localStream());
            // An empty text means that the source could be opened, so the hang-up has released the
            // port.
            QCOMPARE(probeMediaSource(exclusiveCamera(port)), QString());
            // The next call opens the same camera.
            TaskProbe<> again(pair.caller->open(true));
            QVERIFY(finish(again));
            QVERIFY2(again.succeeded(), qPrintable(again.errorText()));
            OwnPicture next(pair.caller->localStream());
            QVERIFY(next.shows([](const QVideoFrame& f) { return f.size() == QSize(320, 240); }));
            return;
        }

        if (step == u"cameraOff") {
            // The own stream keeps delivering frames with the camera off, but they turn dark: a
            // mean below 16, against more than 40 for the test pattern.
            pair.caller->setCameraEnabled(false);
            QVERIFY(!pair.caller->hasLocalVideo());
            QVERIFY(picture.shows([](const QVideoFrame& f) { return meanLuma(f) < 16; }));
            // The callee gets black until the camera is on again.
            QVERIFY(pair.accept(true));
            QVERIFY(EnginePair::frames(pair.atCallee));
            QVERIFY(meanLuma(pair.atCallee.lastFrame) < 16);
            pair.caller->setCameraEnabled(true);
            QVERIFY(picture.shows([](const QVideoFrame& f) { return meanLuma(f) > 40; }));
            // Black frames may still be on their way after the camera is back, so each new frame
            // is checked until a bright one arrives.
            QVERIFY(QTest::qWaitFor(
                [&] { return EnginePair::frames(pair.atCallee, 1) && meanLuma(pair.atCallee.lastFrame) > 40; },
                kWait));
            return;
        }

        if (step == u"share") {
            // Starts before there is any offer or answer, so the share can't rely on a negotiated
            // video line.
            TaskProbe<ScreenShareAudioRoute> started(pair.caller->startScreenShare(std::nullopt, false));
            QVERIFY(finish(started));
            QVERIFY2(started.succeeded(), qPrintable(started.errorText()));
            // During the share localStream() is a different stream, so it needs a watcher of its
            // own; picture stays connected to the camera's stream.
            OwnPicture screen(pair.caller->localStream());
            QVERIFY(screen.shows([](const QVideoFrame& f) { return f.size() == QSize(640, 480); }));
            QVERIFY(pair.accept(true));
            QVERIFY(EnginePair::frameSize(pair.atCallee, QSize(640, 480)));
            TaskProbe<> stopped(pair.caller->stopScreenShare());
            QVERIFY(finish(stopped));
            // The very same camera stream returns. That is why picture, connected at the start,
            // can be used again below.
            QCOMPARE(pair.caller->localStream(), own);
            QVERIFY(picture.shows([](const QVideoFrame& f) { return f.size() == QSize(320, 240); }));
            QVERIFY(EnginePair::frameSize(pair.atCallee, QSize(320, 240)));
            return;
        }

        // Accepted: the camera that showed while ringing is what the callee sees.
        QVERIFY(pair.accept(true));
        // Microphone, camera and the spare line that carries computer sound during a screen share.
        QCOMPARE(pc->sendTracks().size(), 3);
        QVERIFY(EnginePair::frameSize(pair.atCallee, QSize(320, 240)));
        QVERIFY(meanLuma(pair.atCallee.lastFrame) > 40);
        QVERIFY(picture.shows([](const QVideoFrame& f) { return f.size() == QSize(320, 240); }));
        QVERIFY(pc->counters().videoFramesSent > 0);
    }

    void aVideoCallConnectsAndShowsBothSides()
    {
        EnginePair pair(testSources(320, 240), testSources(160, 120));
        // Two opens at once build one connection.
        TaskProbe<> first(pair.caller->open(true));
        TaskProbe<> second(pair.caller->open(true));
        QVERIFY(finish(first) && finish(second));
        QVERIFY(first.succeeded() && second.succeeded());
        // One report for two opens shows that the second joined the first instead of building
        // media again.
        QCOMPARE(pair.atCaller.localStreams, 1);
        QVERIFY(pair.caller->hasLocalVideo());
        // This opens the caller once more, now with its media already there.
        QVERIFY(pair.call(true));

        // Each side must see the other's size: the callee 320x240, the caller 160x120. Swapped or
        // looped-back pictures would fail here.
        QVERIFY(EnginePair::frameSize(pair.atCallee, QSize(320, 240)));
        QVERIFY(EnginePair::frameSize(pair.atCaller, QSize(160, 120)));
        QCOMPARE(pair.callee->remoteStream(), pair.atCallee.remote.data());
        QVERIFY(pair.callee->remoteStream()->hasVideo());
        // The audio track's pad may come after the first pictures.
        QVERIFY(QTest::qWaitFor([&] { return pair.callee->remoteStream()->hasAudio(); }, kWait));
        QVERIFY(QTest::qWaitFor(
            [&] { return pair.callee->peerConnection()->counters().audioBuffersDecoded > 20; },
            kWait));
        // The caller's microphone (a tone at 0.3, about -13 dB) reaches the
        // callee's sound output.
        QVERIFY(QTest::qWaitFor(
            [&] { return pair.callee->peerConnection()->counters().remoteAudioLevelDb > -20; },
            kWait));

        // The remote picture and the caller's own picture, each drawn by a
        // call video view (software renderer).
        const auto showsThePattern = [](CallMediaStream* stream, QSize size, const QString& shotName) {
            // Draws the stream in a real window and judges the screenshot, so it covers the path
            // from the sink to the screen and not only the arrival of frames.
            QQuickWindow window;
            window.resize(500, 375);
            auto* view = new CallVideoView(window.contentItem());
            view->setSize(QSizeF(500, 375));
            view->setStream(stream);
            window.show();
            // The view reports the frame size once it has a picture. An earlier grab could show an
            // empty window.
            if (!QTest::qWaitFor([&] { return view->frameSize() == size; }, kWait))
                return false;
            const QImage shot = window.grabWindow();
            // Saves the screenshot for a look by eye when the variable names a folder. The outcome
            // of the test doesn't depend on it.
            if (const QString folder = qEnvironmentVariable("TESSARO_SHOT_DIR"); !folder.isEmpty())
                shot.save(folder + u'/' + shotName + QStringLiteral(".png"));
            // Samples one row a third of the way down, every 10 pixels: a shot 500 pixels wide
            // gives 50 samples. The mask drops the low four bits of each channel, so 0xF3 and 0xFA
            // count as the same shade. A blank window gives one colour, the bars of the test
            // pattern at least six.
            QSet<QRgb> colours;
            for (int x = 5; x < shot.width(); x += 10)
                colours.insert(shot.pixel(x, shot.height() / 3) & 0xF0F0F0);
            return colours.size() >= 6;
        };
        QVERIFY2(showsThePattern(pair.callee->remoteStream(), QSize(320, 240),
                                 QStringLiteral("call_video_view_remote")),
                 "the peer's test pattern is not on screen");
        QVERIFY2(showsThePattern(pair.caller->localStream(), QSize(320, 240),
                                 QStringLiteral("call_video_view_local")),
                 "the own camera's test pattern is not on screen");

        TaskProbe<CallMediaSample> sample(pair.callee->sampleStats());
        QVERIFY(finish(sample));
        QCOMPARE(sample.value().localCandidateType, QStringLiteral("host"));
        QCOMPARE(sample.value().protocol, QStringLiteral("udp"));
        QVERIFY(sample.value().bytesReceived > 0);
        QVERIFY(sample.value().videoFramesDecoded > 0);
    }

    // Mute and camera off must replace the content with silence and black, not stop the packets,
    // and neither may need a new negotiation.
    void microphoneMuteAndCameraOffKeepMediaFlowing()
    {
        EnginePair pair(testSources(320, 240), testSources(160, 120));
        QVERIFY(pair.call(true));
        QVERIFY(EnginePair::frames(pair.atCallee));
        PeerConnection* far = pair.callee->peerConnection();

        pair.caller->setMicrophoneEnabled(false);
        QVERIFY(!pair.caller->localStream()->audioEnabled());
        // Read after the mute, so what is counted from here was received with the microphone off.
        // From 100 packets it waits for at least 126.
        const qint64 packets = far->counters().audioPacketsReceived;
        QVERIFY(QTest::qWaitFor([&] { return far->counters().audioPacketsReceived > packets + 25; },
                                kWait));

        pair.caller->setCameraEnabled(false);
        QVERIFY(!pair.caller->hasLocalVideo());
        // Bright frames sent before the switch may still come in, so this waits for the first dark
        // one.
        QVERIFY(QTest::qWaitFor(
            [&] { return EnginePair::frames(pair.atCallee, 1) && meanLuma(pair.atCallee.lastFrame) < 16; },
            kWait));
        // Eight more frames, and the last is still dark: the black picture keeps flowing and isn't
        // one stray frame.
        QVERIFY(EnginePair::frames(pair.atCallee));
        QVERIFY(meanLuma(pair.atCallee.lastFrame) < 16);

        pair.caller->setCameraEnabled(true);
        QVERIFY(QTest::qWaitFor(
            [&] { return EnginePair::frames(pair.atCallee, 1) && meanLuma(pair.atCallee.lastFrame) > 40; },
            kWait));
    }

    void screenSharingSwitchesThePictureWithoutRenegotiation_data()
    {
        QTest::addColumn<bool>("withAudio");
        QTest::addColumn<bool>("computerSound");
        QTest::addColumn<ScreenShareAudioRoute>("route");
        // The callee shares.
        QTest::newRow("picture-only") << false << true << ScreenShareAudioRoute::off;
        // With computer sound available, it goes out on the spare line and the microphone keeps
        // its own.
        QTest::newRow("sound-beside-the-microphone") << true << true
                                                     << ScreenShareAudioRoute::separate;
        // Sound is asked for but the engine has no source for it. The share must still start, with
        // the route telling that it is silent.
        QTest::newRow("no-computer-sound") << true << false << ScreenShareAudioRoute::unavailable;
    }

    // The callee shares here, the side that answered. Its local description is compared before and
    // during the share, and the caller's frame size shows which source is being sent.
    void screenSharingSwitchesThePictureWithoutRenegotiation()
    {
        QFETCH(bool, withAudio);
        QFETCH(bool, computerSound);
        QFETCH(ScreenShareAudioRoute, route);
        EnginePair pair(testSources(320, 240), testSources(160, 120, computerSound));
        QVERIFY(pair.call(true));
        QVERIFY(EnginePair::frameSize(pair.atCaller, QSize(160, 120)));
        const QString answer = pair.callee->peerConnection()->localDescription();
        // Kept to check that the share uses another stream and that stopping brings this one back.
        CallMediaStream* camera = pair.callee->localStream();

        TaskProbe<ScreenShareAudioRoute> started(pair.callee->startScreenShare(std::nullopt, withAudio));
        QVERIFY(finish(started));
        QVERIFY2(started.succeeded(), qPrintable(started.errorText()));
        QCOMPARE(started.value(), route);
        QVERIFY(pair.callee->localStream() != camera);
        QVERIFY(EnginePair::frameSize(pair.atCaller, QSize(640, 480)));
        // The own picture is now the shared screen.
        QVERIFY(QTest::qWaitFor(
            [&] { return pair.callee->localStream()->videoSink()->videoSize() == QSize(640, 480); },
            kWait));
        // An unchanged description shows that the new picture goes out over the lines already
        // agreed.
        QCOMPARE(pair.callee->peerConnection()->localDescription(), answer);
        PeerConnection* sharer = pair.callee->peerConnection();
        // The spare line is the last send track. It has a source only while computer sound is sent
        // beside the microphone.
        if (route == ScreenShareAudioRoute::separate)
            QVERIFY(sharer->trackHasSource(sharer->sendTracks().last()));

        // A window by its id.
        TaskProbe<ScreenShareAudioRoute> window(pair.callee->startScreenShare(QStringLiteral("42"), false));
        QVERIFY(finish(window));
        // A second start without a stop in between switches the shared picture, here to the
        // 800x600 source of id "42".
        QVERIFY(EnginePair::frameSize(pair.atCaller, QSize(800, 600)));

        const int localStreams = pair.atCallee.localStreams;
        TaskProbe<> stopped(pair.callee->stopScreenShare());
        QVERIFY(finish(stopped));
        // Stopping reports the local stream exactly once, so that the user interface can go back
        // to the camera.
        QCOMPARE(pair.atCallee.localStreams, localStreams + 1);
        QCOMPARE(pair.callee->localStream(), camera);
        QVERIFY(EnginePair::frameSize(pair.atCaller, QSize(160, 120)));
        QVERIFY(pair.callee->hasLocalVideo());
        if (route == ScreenShareAudioRoute::separate) {
            // The share was restarted without sound and then stopped, so nothing may be left
            // feeding the spare line.
            const int spare = sharer->sendTracks().last();
            QVERIFY(!sharer->trackHasSource(spare));
        }
    }

    // A bare PeerConnection plays the older client. With no spare line in its offer, the engine
    // has to put the computer's sound on the microphone's line and undo that afterwards.
    void anOlderPeerHearsTheComputerInsteadOfTheMicrophone()
    {
        // An older client offers microphone and camera only, no spare line.
        PeerConnectionConfig config;
        config.localAddresses = {QStringLiteral("127.0.0.1")};
        config.audioOutput = QStringLiteral("fakesink");
        PeerConnection older(config);
        older.addSendTrack(MediaSourceSpec::tone(300, 0.2));
        older.addSendTrack(MediaSourceSpec::picture(160, 120));
        auto engine = makeEngine(testSources(320, 240));
        Watch watch;
        // Wired by hand, because EnginePair joins two engines and one side here is a plain
        // connection.
        engine->onConnected = [&watch] { ++watch.connected; };
        engine->onIceCandidate = [&older](const QJsonObject& c) {
            // The engine speaks JSON and the connection a struct, so candidates are converted in
            // both directions. A missing line index becomes -1.
            older.addIceCandidate({c.value(u"candidate").toString(), c.value(u"sdpMid").toString(),
                                   c.value(u"sdpMLineIndex").toInt(-1)});
        };
        QObject::connect(&older, &PeerConnection::iceCandidate, &older,
                         [&engine](const IceCandidateLine& c) {
                             TaskProbe<> added(engine->addIceCandidate(
                                 {{QStringLiteral("candidate"), c.candidate},
                                  {QStringLiteral("sdpMid"), c.sdpMid},
                                  {QStringLiteral("sdpMLineIndex"), c.sdpMLineIndex}}));
                         });
        QVideoSink sink;
        older.setRemoteVideoSink(&sink);
        TaskProbe<> open(engine->open(true));
        QVERIFY(finish(open) && open.succeeded());
        // The older side has to make the offer, since the offer settles how many lines the call
        // has.
        TaskProbe<QString> offer(older.createOffer());
        QVERIFY(finish(offer) && offer.succeeded());
        TaskProbe<QString> answer(engine->acceptOffer(offer.value(), true));
        QVERIFY(finish(answer) && answer.succeeded());
        TaskProbe<> applied(older.setRemoteDescription(SdpKind::answer, answer.value()));
        QVERIFY(finish(applied) && applied.succeeded());
        QVERIFY(QTest::qWaitFor([&] { return watch.connected == 1; }, kWait));

        PeerConnection* pc = engine->peerConnection();
        // Two tracks, not the three of a call between two engines: the answer can't add a line
        // that was not offered.
        QCOMPARE(pc->sendTracks().size(), 2);
        // Muted before the share, to show that computer sound passing over the microphone's line
        // doesn't lose the user's choice.
        engine->setMicrophoneEnabled(false);
        TaskProbe<ScreenShareAudioRoute> started(engine->startScreenShare(std::nullopt, true));
        QVERIFY(finish(started));
        QCOMPARE(started.value(), ScreenShareAudioRoute::microphone);
        QVERIFY(QTest::qWaitFor([&] { return sink.videoFrame().size() == QSize(640, 480); }, kWait));
        TaskProbe<> stopped(engine->stopScreenShare());
        QVERIFY(finish(stopped));
        QVERIFY(QTest::qWaitFor([&] { return sink.videoFrame().size() == QSize(320, 240); }, kWait));
        // The microphone is back, still muted as the user left it.
        QVERIFY(!engine->localStream()->audioEnabled());
        // The first track is the microphone's. It has its source again, although the mute keeps it
        // silent.
        QVERIFY(pc->trackHasSource(pc->sendTracks().first()));
    }

    void aCameraThatWasOffStaysOffAfterTheShare()
    {
        EnginePair pair(testSources(320, 240), testSources(160, 120));
        QVERIFY(pair.call(true));
        pair.caller->setCameraEnabled(false);
        TaskProbe<ScreenShareAudioRoute> started(pair.caller->startScreenShare(std::nullopt, false));
        QVERIFY(finish(started));
        // The screen is sent although the camera is off: that switch belongs to the camera, not to
        // the video line.
        QVERIFY(EnginePair::frameSize(pair.atCallee, QSize(640, 480)));
        TaskProbe<> stopped(pair.caller->stopScreenShare());
        QVERIFY(finish(stopped));
        QVERIFY(!pair.caller->hasLocalVideo());
        // The callee must get black again. Going back to the camera's picture would show a user
        // who had switched it off.
        QVERIFY(QTest::qWaitFor(
            [&] { return EnginePair::frames(pair.atCallee, 1) && meanLuma(pair.atCallee.lastFrame) < 16; },
            kWait));
    }

    void aVoiceCallCannotShareTheScreen()
    {
        EnginePair pair(testSources(320, 240), testSources(160, 120));
        QVERIFY(pair.call(false));
        // The message says that this call has no video track and so can't share the screen.
        // Nothing was negotiated that could carry it.
        QCOMPARE(mediaFailure(pair.caller->startScreenShare(std::nullopt, true)),
                 QStringLiteral("这通电话没有视频轨，不能共享屏幕"));
        QVERIFY(!pair.caller->screenStream());
    }

    void closeThenASecondCallOnTheSameEngines()
    {
        EnginePair pair(testSources(320, 240), testSources(160, 120));
        QVERIFY(pair.call(true));
        QVERIFY(EnginePair::frames(pair.atCallee));
        TaskProbe<> closeA(pair.caller->close());
        TaskProbe<> closeB(pair.callee->close());
        // Checked without waiting: both closes have to be complete by the time the calls return.
        QVERIFY(closeA.succeeded() && closeB.succeeded());
        QVERIFY(!pair.caller->localStream() && !pair.callee->remoteStream());
        // A copy of the counts, compared below once the late calls have been made.
        const Watch before = pair.atCallee;
        // Nothing after close: candidates are dropped, statistics are empty,
        // a stop of a share that close forgot reports nothing.
        TaskProbe<> late(pair.callee->addIceCandidate(
            {{QStringLiteral("candidate"), QStringLiteral("candidate:1 1 UDP 1 127.0.0.1 9 typ host")}}));
        // A late candidate is no error, since the other side may still send some after the
        // hang-up.
        QVERIFY(late.succeeded());
        TaskProbe<CallMediaSample> sample(pair.callee->sampleStats());
        QVERIFY(sample.succeeded());
        QCOMPARE(sample.value(), CallMediaSample{});
        TaskProbe<> stop(pair.callee->stopScreenShare());
        QVERIFY(stop.succeeded());
        // None of the late calls may have triggered a callback.
        QCOMPARE(pair.atCallee.total(), before.total());
        // Making an offer, unlike the calls above, does fail after a close. The message says that
        // the connection has not been set up.
        QCOMPARE(mediaFailure(pair.callee->createOffer(true)), QStringLiteral("PeerConnection 还没建立"));

        // negotiate() waits for exactly one connection per side, so the counts go back to zero.
        // Assigning into the same objects keeps the references in the callbacks valid.
        pair.atCaller = {};
        pair.atCallee = {};
        QVERIFY(pair.call(true));
        QVERIFY(EnginePair::frameSize(pair.atCallee, QSize(320, 240)));
    }

    void closeDuringOpenFailsTheOpen()
    {
        // Holds the open at its request for the TURN list, so that the close is sure to fall in
        // the middle of it.
        Gate gate;
        auto engine = makeEngine(testSources(320, 240), [&gate]() -> QCoro::Task<QJsonArray> {
            co_await gate.wait();
            co_return QJsonArray();
        });
        TaskProbe<> open(engine->open(true));
        QVERIFY(!open.done());
        TaskProbe<> closed(engine->close());
        // The close must not wait for the open it interrupts: the gate is still shut here.
        QVERIFY(closed.succeeded());
        gate.release();
        QVERIFY(finish(open));
        QVERIFY(open.failed());
        // The message says that the call ended while the media were being opened. The open notices
        // this only after the gate lets it continue.
        QCOMPARE(open.errorText(), QStringLiteral("CallMediaException(取流途中通话已结束)"));
        // The resumed open must not leave a connection or a stream behind in the closed engine.
        QVERIFY(!engine->peerConnection());
        QVERIFY(!engine->localStream());
    }

    // A page reset closes the engine while its open still waits for the ICE
    // list, and the next call opens at once: that open must not join the
    // one the close ended.
    void anOpenAfterACloseDuringOpenStartsAfresh()
    {
        Gate gate;
        // Only the first request waits at the gate, so the second open can finish while the first
        // still hangs.
        int asked = 0;
        auto engine = makeEngine(testSources(320, 240), [&gate, &asked]() -> QCoro::Task<QJsonArray> {
            if (++asked == 1)
                co_await gate.wait();
            co_return QJsonArray();
        });
        TaskProbe<> first(engine->open(true));
        QVERIFY(!first.done());
        TaskProbe<> closed(engine->close());
        QVERIFY(closed.succeeded());
        TaskProbe<> second(engine->open(false));
        QVERIFY(finish(second));
        QVERIFY2(second.succeeded(), qPrintable(second.errorText()));
        QVERIFY(engine->peerConnection());
        QVERIFY(engine->localStream());
        // The first open wakes up only now, with the second call's media already in place.
        gate.release();
        QVERIFY(finish(first));
        QVERIFY(first.failed());
        // The late failure leaves the next call's media alone.
        QVERIFY(engine->peerConnection());
        QVERIFY(engine->localStream());
        QVERIFY(finish(TaskProbe<>(engine->close())));
    }

    // The messages are compared word for word. Both kinds of bad server address share one, and the
    // last row covers calls made before any open.
    void failuresNameTheirKind_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing-camera") << QStringLiteral("camera") << QStringLiteral("打开本机媒体失败");
        QTest::newRow("bad-stun-url") << QStringLiteral("stun") << QStringLiteral("建连接失败（ICE 服务器地址可能不合法）");
        QTest::newRow("bad-turn-url") << QStringLiteral("turn") << QStringLiteral("建连接失败（ICE 服务器地址可能不合法）");
        QTest::newRow("garbage-offer") << QStringLiteral("offer") << QStringLiteral("响应 offer 失败");
        QTest::newRow("garbage-answer") << QStringLiteral("answer") << QStringLiteral("设置对方 answer 失败");
        QTest::newRow("offer-before-open") << QStringLiteral("early") << QStringLiteral("PeerConnection 还没建立");
    }

    void failuresNameTheirKind()
    {
        QFETCH(QString, step);
        QFETCH(QString, message);
        CallMediaSources sources = testSources(320, 240);
        QJsonArray site;
        if (step == u"camera")
            sources.camera = MediaSourceSpec::customSource(
                true, QStringLiteral("v4l2src device=/dev/tessaro-no-such-camera"));
        // The blank in the host name makes the address invalid.
        if (step == u"stun")
            site.append(QJsonObject{{QStringLiteral("urls"), QStringLiteral("stun:bad host:3478")}});
        if (step == u"turn")
            site.append(QJsonObject{{QStringLiteral("urls"), QStringLiteral("turn:@@@")},
                                    {QStringLiteral("username"), QStringLiteral("u")},
                                    {QStringLiteral("credential"), QStringLiteral("p")}});
        auto engine = makeEngine(sources, {}, site);
        QString cause;
        // Answering, applying an answer and offering all need the connection that open() builds,
        // so all three must give the same message.
        if (step == u"early") {
            QCOMPARE(mediaFailure(engine->acceptOffer(QStringLiteral("v=0"), true)), message);
            QCOMPARE(mediaFailure(engine->applyAnswer(QStringLiteral("v=0"))), message);
            QCOMPARE(mediaFailure(engine->createOffer(true)), message);
            return;
        }
        // These three fail inside open() itself, which must leave no connection behind.
        if (step == u"camera" || step == u"stun" || step == u"turn") {
            QCOMPARE(mediaFailure(engine->open(true), &cause), message);
            QVERIFY(!engine->peerConnection());
            // The message is general, so the cause has to name the device that could not be
            // opened.
            if (step == u"camera")
                QVERIFY2(cause.contains(u"/dev/tessaro-no-such-camera"), qPrintable(cause));
            // The engine still serves the next call.
            return;
        }
        TaskProbe<> open(engine->open(true));
        QVERIFY(finish(open) && open.succeeded());
        // Begins like a session description, but its second line has no valid form.
        const QString garbage = QStringLiteral("v=0\r\nthis is not a session\r\n");
        if (step == u"offer") {
            QCOMPARE(mediaFailure(engine->acceptOffer(garbage, true)), message);
        } else {
            // An answer is only in place after an offer, so a good offer comes first and the
            // answer's text is the sole thing wrong.
            TaskProbe<QString> offer(engine->createOffer(true));
            QVERIFY(finish(offer) && offer.succeeded());
            QCOMPARE(mediaFailure(engine->applyAnswer(garbage)), message);
        }
        // An unreadable description from the peer fails that step but doesn't tear down the
        // connection.
        QVERIFY(engine->peerConnection());
    }

    void remoteCandidatesAreCheckedAndQueued()
    {
        auto engine = makeEngine(testSources(320, 240));
        // No offer or answer follows in this test, so the candidates arrive before there is a
        // remote description to attach them to.
        TaskProbe<> open(engine->open(false));
        QVERIFY(finish(open) && open.succeeded());
        const QString line = QStringLiteral("candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host");
        // Wrong field types are refused; an empty or broken line is dropped.
        QCOMPARE(mediaFailure(engine->addIceCandidate({{QStringLiteral("candidate"), line},
                                                       {QStringLiteral("sdpMLineIndex"), QStringLiteral("0")}})),
                 QStringLiteral("ICE 候选的 sdpMLineIndex 不是整数"));
        // The index is left out here and sdpMid is a number, so the refusal can come from sdpMid
        // alone.
        QCOMPARE(mediaFailure(engine->addIceCandidate({{QStringLiteral("candidate"), line},
                                                       {QStringLiteral("sdpMid"), 5}})),
                 QStringLiteral("ICE 候选的 sdpMid 不是文字"));
        // An empty line, a valid line with a line break and a further attribute behind it, and a
        // line without its "candidate:" start. Each is dropped and the task still succeeds, so one
        // bad candidate doesn't end the call.
        for (const QString& bad : {QString(), line + QStringLiteral("\r\na=x"), QStringLiteral("typ host")}) {
            TaskProbe<> added(engine->addIceCandidate({{QStringLiteral("candidate"), bad}}));
            QVERIFY(added.succeeded());
        }
    }
};

// A GUI application is needed here, because a test opens a window and grabs its contents.
QTEST_MAIN(TestWebrtcCallMediaEngine)
#include "tst_webrtc_call_media_engine.moc"
