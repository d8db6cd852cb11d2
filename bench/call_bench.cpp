// A 640x480 loopback call through PeerConnection beside a bare pair of
// webrtcbins fed by the same test sources, in the same run: time from the
// offer to connected and to the first decoded remote frame, and the process
// CPU per second of call while both directions carry sound and picture.
#include "run_to_end.h"
#include "core/webrtc/peer_connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

using namespace tessaro;

namespace {

// Milliseconds. The limit applies to each wait on its own, so a call with several slow steps can
// take longer than this in total.
constexpr int kWait = 30'000;

// User plus system time of the whole process, so work on GStreamer's threads counts too. 1.25 s of
// user and 0.5 s of system time give 1.75. Callers use only the difference of two readings.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// -1 stands for not measured. Both times run from the start of the call's own clock. cpuPerSecond
// is a share of one core, so it passes 1 when several cores are busy.
struct Result {
    double connectedMs = -1;
    double firstFrameMs = -1;
    double cpuPerSecond = -1;
};

// Keeps the Qt event loop running while it polls, so queued signals and coroutines go on during
// the wait. It returns false on timeout and leaves the reaction to the caller.
bool waitFor(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, kWait);
}

template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    // The coroutine reaches its captures through the closure object, so the closure is a named
    // local that outlives the wait, not a temporary.
    auto run = [&]() -> QCoro::Task<> {
        try {
            value = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    auto t = run();
    waitFor([&] { return value.has_value() || error; });
    // The exception is carried out of the coroutine and thrown again on the caller's stack, where
    // the catch in main can report it.
    if (error)
        std::rethrow_exception(error);
    return *value;
}

void awaitVoid(QCoro::Task<> task)
{
    runToEnd(std::move(task), [](const auto& done) { return waitFor(done); }, "a call step");
}

Result wrapperCall(int seconds)
{
    PeerConnectionConfig config;
    config.localAddresses = {QStringLiteral("127.0.0.1")};
    config.audioOutput = QStringLiteral("fakesink"); // no sound server here
    PeerConnection a(config);
    PeerConnection b(config);
    // Both directions are linked before the offer is made, so no candidate emitted from then on is
    // missed.
    QObject::connect(&a, &PeerConnection::iceCandidate, &b,
                     [&](const IceCandidateLine& c) { b.addIceCandidate(c); });
    QObject::connect(&b, &PeerConnection::iceCandidate, &a,
                     [&](const IceCandidateLine& c) { a.addIceCandidate(c); });
    QVideoSink sinkA;
    QVideoSink sinkB;
    a.setRemoteVideoSink(&sinkA);
    b.setRemoteVideoSink(&sinkB);
    QElapsedTimer clock;
    clock.start();
    a.addSendTrack(MediaSourceSpec::tone(440, 0.3));
    a.addSendTrack(MediaSourceSpec::picture(640, 480));
    const QString offer = await(a.createOffer());
    awaitVoid(b.setRemoteDescription(SdpKind::offer, offer));
    // The offered media are known only once the remote description is set. Each answering track
    // takes over the payload type and media line of the offer, because an answer must keep the
    // offer's media lines in order. Any kind other than video gets a tone.
    for (const OfferedMedia& m : b.remoteMedia())
        b.addSendTrack(m.kind == u"video" ? MediaSourceSpec::picture(640, 480)
                                          : MediaSourceSpec::tone(880, 0.3),
                       m.payloadType, m.mline);
    const QString answer = await(b.createAnswer());
    awaitVoid(a.setRemoteDescription(SdpKind::answer, answer));
    Result r;
    if (!waitFor([&] { return a.state() == PeerConnectionState::connected; }))
        throw std::runtime_error("wrapper call did not connect");
    r.connectedMs = double(clock.nsecsElapsed()) / 1e6;
    // This is a's picture arriving at b, the same direction the bare call counts.
    if (!waitFor([&] { return sinkB.videoFrame().isValid(); }))
        throw std::runtime_error("wrapper call showed no frame");
    r.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
    // The CPU window opens after the first frame, which keeps connection setup out of the figure.
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    // Divides by the measured wall time because the wait can overrun: 2 CPU seconds over 5.1 s
    // give about 0.39.
    r.cpuPerSecond = (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
    // A stalled call would look cheap, so each side must have decoded at least 10 frames per
    // second asked for: 50 for a 5-second run.
    if (b.counters().videoFramesDecoded < seconds * 10 || a.counters().videoFramesDecoded < seconds * 10)
        throw std::runtime_error("wrapper call lost its frames");
    return r;
}

// The floor: two webrtcbins linked by hand with the same sources and
// encoders, no wrapper, no frames copied into Qt.
struct Bare {
    // The pipeline owns both webrtcbins once they are added, so a and b are plain borrowed
    // pointers. The two atomics are written from GStreamer's threads and read by the main thread's
    // polling.
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* a = nullptr;
    GstElement* b = nullptr;
    std::atomic<qint64> frames{0};
    std::atomic<bool> connected{false};
    QString offer;
    QString answer;
};

void addSending(GstElement* pipeline, GstElement* webrtc, int freq, const char* pad96,
                const char* pad97)
{
    GError* error = nullptr;
    const QByteArray audio =
        QStringLiteral("audiotestsrc is-live=true freq=%1 volume=0.3 ! audioconvert ! audioresample "
                       "! audio/x-raw,format=S16LE,rate=48000,channels=2 ! volume ! audioconvert ! "
                       "queue ! opusenc ! rtpopuspay pt=96")
            .arg(freq)
            .toLatin1();
    // TRUE exposes the unlinked end of the chain as a ghost pad named src, which the linking below
    // relies on.
    GstElement* a = gst_parse_bin_from_description(audio.constData(), TRUE, &error);
    GstElement* v = gst_parse_bin_from_description(
        "videotestsrc is-live=true ! videoconvert ! videoscale ! videorate ! "
        "video/x-raw,format=I420,width=640,height=480,framerate=15/1 ! videoconvert ! queue ! "
        "vp8enc deadline=1 keyframe-max-dist=30 cpu-used=8 ! rtpvp8pay pt=97",
        TRUE, &error);
    gst_bin_add_many(GST_BIN(pipeline), a, v, nullptr);
    // Naming the pad makes webrtcbin create it on request. Linking comes before the state change,
    // so the first buffers already have somewhere to go.
    gst_element_link_pads(a, "src", webrtc, pad96);
    gst_element_link_pads(v, "src", webrtc, pad97);
    // The pipeline is already playing when this runs, and an element added later does not follow
    // its state by itself. Without these calls the sources would stay stopped.
    gst_element_sync_state_with_parent(a);
    gst_element_sync_state_with_parent(v);
}

// A pad that does not exist yet counts as having no caps, so this can be polled.
bool padHasCaps(GstElement* element, const char* name)
{
    GstPad* pad = gst_element_get_static_pad(element, name);
    const bool has = pad && gst_pad_has_current_caps(pad);
    if (pad)
        gst_object_unref(pad);
    return has;
}

// Runs on the streaming thread for each decoded buffer and lets it pass on.
GstPadProbeReturn countFrame(GstPad*, GstPadProbeInfo*, gpointer data)
{
    static_cast<std::atomic<qint64>*>(data)->fetch_add(1);
    return GST_PAD_PROBE_OK;
}

void barePadAdded(GstElement* webrtc, GstPad* pad, gpointer data)
{
    auto* bare = static_cast<Bare*>(data);
    // webrtcbin also announces its own sending pads here; only the receiving ones need a decoder.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    const char* media = gst_structure_get_string(gst_caps_get_structure(caps, 0), "media");
    const bool video = g_strcmp0(media, "video") == 0;
    gst_caps_unref(caps);
    GError* error = nullptr;
    // sync=false takes frames as soon as they are decoded, and async=false keeps the late-added
    // sink from holding up the pipeline's state while it waits for data.
    GstElement* branch = gst_parse_bin_from_description(
        video ? "queue ! rtpvp8depay ! vp8dec name=dec ! videoconvert ! "
                "video/x-raw,format=RGBA ! fakesink sync=false async=false"
              : "queue ! rtpopusdepay ! opusdec ! audioconvert ! fakesink sync=false async=false",
        TRUE, &error);
    gst_bin_add(GST_BIN(bare->pipeline), branch);
    // The branch is started before it is linked, so it can accept data from the first buffer.
    gst_element_sync_state_with_parent(branch);
    GstPad* sink = gst_element_get_static_pad(branch, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
    if (video && webrtc == bare->b) {
        GstElement* dec = gst_bin_get_by_name(GST_BIN(branch), "dec");
        GstPad* out = gst_element_get_static_pad(dec, "src");
        gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, countFrame, &bare->frames, nullptr);
        gst_object_unref(out);
        gst_object_unref(dec);
    }
}

// Hands each candidate straight to the other end. Both pointers must be set before the signal is
// connected.
void bareCandidate(GstElement* webrtc, guint mline, gchar* candidate, gpointer data)
{
    auto* bare = static_cast<Bare*>(data);
    g_signal_emit_by_name(webrtc == bare->a ? bare->b : bare->a, "add-ice-candidate", mline,
                          candidate);
}

// The notification carries no value, so the state is read back. The flag is only ever raised, so a
// later disconnect does not clear it.
void bareState(GObject* object, GParamSpec*, gpointer data)
{
    GstWebRTCPeerConnectionState state;
    g_object_get(object, "connection-state", &state, nullptr);
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED)
        static_cast<Bare*>(data)->connected = true;
}

GstWebRTCSessionDescription* describe(GstElement* webrtc, const char* what)
{
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, what, nullptr, promise);
    // Blocks the calling thread until webrtcbin has answered.
    gst_promise_wait(promise);
    GstWebRTCSessionDescription* description = nullptr;
    // The reply belongs to the promise, so the description is copied out before the promise is
    // released. The caller frees the result.
    gst_structure_get(gst_promise_get_reply(promise),
                      g_str_equal(what, "create-offer") ? "offer" : "answer",
                      GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    gst_promise_unref(promise);
    return description;
}

// Waiting for the promise makes the steps strictly ordered. The description stays the caller's,
// which lets one offer be applied to both ends and then freed.
void setDescription(GstElement* webrtc, const char* what, GstWebRTCSessionDescription* d)
{
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, what, d, promise);
    gst_promise_wait(promise);
    gst_promise_unref(promise);
}

Result bareCall(int seconds)
{
    Bare bare;
    bare.a = gst_element_factory_make("webrtcbin", "a");
    bare.b = gst_element_factory_make("webrtcbin", "b");
    for (GstElement* w : {bare.a, bare.b}) {
        gst_util_set_object_arg(G_OBJECT(w), "bundle-policy", "max-bundle");
        gst_bin_add(GST_BIN(bare.pipeline), w);
        GObject* ice = nullptr;
        g_object_get(w, "ice-agent", &ice, nullptr);
        gboolean ok = FALSE;
        // Restricts ICE to the loopback address, as localAddresses does for the wrapper.
        g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &ok);
        g_object_unref(ice);
        g_signal_connect(w, "pad-added", G_CALLBACK(barePadAdded), &bare);
        g_signal_connect(w, "on-ice-candidate", G_CALLBACK(bareCandidate), &bare);
    }
    g_signal_connect(bare.a, "notify::connection-state", G_CALLBACK(bareState), &bare);
    gst_element_set_state(bare.pipeline, GST_STATE_PLAYING);
    // Timed from the sources' start, as the wrapper's run is.
    QElapsedTimer clock;
    clock.start();
    addSending(bare.pipeline, bare.a, 440, "sink_0", "sink_1");
    // Caps must reach the pads before the offer (a=ssrc), as in the wrapper.
    waitFor([&] { return padHasCaps(bare.a, "sink_1"); });
    GstWebRTCSessionDescription* offer = describe(bare.a, "create-offer");
    setDescription(bare.a, "set-local-description", offer);
    setDescription(bare.b, "set-remote-description", offer);
    gst_webrtc_session_description_free(offer);
    // The answering side adds its sources only after it has the offer, in the same order as the
    // wrapper call.
    addSending(bare.pipeline, bare.b, 880, "sink_0", "sink_1");
    waitFor([&] { return padHasCaps(bare.b, "sink_1"); });
    GstWebRTCSessionDescription* answer = describe(bare.b, "create-answer");
    setDescription(bare.b, "set-local-description", answer);
    setDescription(bare.a, "set-remote-description", answer);
    gst_webrtc_session_description_free(answer);
    Result r;
    if (!waitFor([&] { return bare.connected.load(); }))
        throw std::runtime_error("bare call did not connect");
    r.connectedMs = double(clock.nsecsElapsed()) / 1e6;
    if (!waitFor([&] { return bare.frames.load() > 0; }))
        throw std::runtime_error("bare call showed no frame");
    r.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    r.cpuPerSecond = (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
    // Stopping the pipeline ends the streaming threads before bare goes out of scope; the
    // callbacks and the probe hold pointers into it.
    gst_element_set_state(bare.pipeline, GST_STATE_NULL);
    gst_object_unref(bare.pipeline);
    return r;
}

// Sorts its own copy. An even count yields the upper middle value: 10 and 20 give 20. An empty
// list gives 0.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QList<double> wc, wf, wu, bc, bf, bu;
    try {
        // The two calls alternate within each run, so slow changes in the machine's load fall on
        // both.
        for (int i = 0; i < runs; ++i) {
            const Result w = wrapperCall(seconds);
            const Result b = bareCall(seconds);
            wc.append(w.connectedMs);
            wf.append(w.firstFrameMs);
            wu.append(w.cpuPerSecond);
            bc.append(b.connectedMs);
            bf.append(b.firstFrameMs);
            bu.append(b.cpuPerSecond);
        }
    } catch (const std::exception& e) {
        // One failed call ends the benchmark without printing medians of the runs already done.
        std::fprintf(stderr, "call benchmark failed: %s\n", e.what());
        return 1;
    }
    std::printf("640x480 loopback call, Opus + VP8 both ways, median of %d runs\n", runs);
    std::printf("%-28s %12s %12s\n", "", "PeerConnection", "bare webrtcbin");
    std::printf("%-28s %12.1f %12.1f\n", "start -> connected (ms)", median(wc), median(bc));
    std::printf("%-28s %12.1f %12.1f\n", "start -> first frame (ms)", median(wf), median(bf));
    std::printf("%-28s %12.3f %12.3f\n", "CPU s per s of call", median(wu), median(bu));
    return 0;
}
