// A three-member group call through the forwarding SFU beside a bare webrtcbin
// pair carrying the same sources, in the same run: the time from a member's
// join to its first decoded frame and, each on its own, to audible sound
// (the bare pair timed the same way from its receiver's offer, its sources
// already running, as A's and B's are when C joins), and the process CPU
// per second once everything flows; then the forwarder's own CPU per
// forwarded stream, read from its branch threads.
//
// The members run the client's whole media stack (SfuRoom over SfuApi and
// the fake SFU's paths, WebrtcSfuPeerConnection, WebrtcSfuLocalMedia with
// test sources) on real time, ICE on 127.0.0.1 only.
#include "run_to_end.h"
#include "core/util/clock.h"
#include "core/util/scheduler.h"
#include "core/webrtc/peer_connection.h"
#include "group_call_media_rig.h"
#include "sfu_forwarder.h"
#include "sfu_sdp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTest>

#include <gst/gst.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>

using namespace tessaro;
using tessaro::test::SfuForwarder;

namespace {

// In milliseconds, and a limit for each wait on its own, not for the whole run. A condition that
// holds earlier ends its wait at once, so raising this slows only failing runs.
constexpr int kWait = 30'000;
// Audible: the decoded sound's RMS above this (the quiet tone reads -23 dB).
constexpr double kAudibleDb = -40;

// User plus system time of the whole process, so the members, the encoders and the forwarder in it
// are all counted together. The number is a running total; callers read it twice and use the
// difference.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of this process's threads whose name starts with `prefix`.
double threadCpuSeconds(const QByteArray& prefix)
{
    // The kernel gives thread times in clock ticks. At 100 ticks per second, for example, utime
    // 200 and stime 50 add up to 2.5 s.
    const double tick = double(sysconf(_SC_CLK_TCK));
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        // A thread can end between the listing and this open, so a file that fails to open is
        // skipped. A thread that has ended also drops out of the total, so two readings compare
        // only while the same threads live.
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith(prefix))
            continue;
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // After the ")" that ends the name: state is field 3, utime 14, stime 15.
        const QByteArray line = stat.readAll();
        // The search goes for the last ")" because a thread name may itself hold spaces or
        // brackets. Two characters on, the first field is number 3, so field n sits at index n -
        // 3: utime at 11 and stime at 12.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            total += (fields[11].toDouble() + fields[12].toDouble()) / tick;
    }
    return total;
}

// Keeps the event loop running while it polls, which lets coroutines and timers on this thread
// make progress. On a timeout it returns false and does not throw, so each caller decides what
// that means.
bool waitFor(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, kWait);
}

// Lets plain blocking code use a coroutine: a small wrapper stores the task's value or its
// exception, and the event loop runs until one of them is there. The exception is caught inside
// the wrapper and thrown again here, so it reaches the caller's own stack.
template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    auto run = [&]() -> QCoro::Task<> {
        try {
            value = co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
    };
    // The wrapper works through the captures of the lambda, which live in the lambda object and
    // not in the coroutine. That is why the lambda has a name and outlasts the wait, instead of
    // being called as a temporary.
    [[maybe_unused]] auto running = run();
    if (!waitFor([&] { return value.has_value() || error; }))
        throw std::runtime_error("an exchange did not finish");
    if (error)
        std::rethrow_exception(error);
    return *value;
}

// await() keeps its result in an optional, which cannot hold void. This turns a task without a
// value into one that gives true; a failure still arrives as an exception, so the bool itself
// carries no news.
QCoro::Task<bool> done(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return true;
}

// Times are milliseconds on the run's own clock, and a negative one means not seen yet, which
// firstOfEach() relies on. The CPU figure is CPU seconds per second of wall time and can pass 1
// when several threads are busy.
struct Result {
    // The room: C's join completed (its first publish and subscriptions).
    double answeredMs = -1;
    double firstFrameMs = -1;
    double audibleMs = -1;
    double cpuPerSecond = -1;
};

// The config holds a plain pointer to the scheduler, so the scheduler has to outlive the
// connections made from it. forwardedStreamCpu() declares it first for that reason.
PeerConnectionConfig loopback(Scheduler& scheduler)
{
    PeerConnectionConfig config;
    config.localAddresses = {QStringLiteral("127.0.0.1")};
    config.audioOutput = QStringLiteral("fakesink"); // no sound server here
    config.scheduler = &scheduler;
    return config;
}

struct Track {
    QString name;
    MediaSourceSpec source;
};

// The sending side offers. Tracks are added before the offer is made so that each gets its media
// line, and the description is sent only after gathering, because no candidates follow it later.
void publish(PeerConnection& pc, SfuForwarder& sfu, const QString& session,
             const QList<Track>& tracks)
{
    QList<int> lines;
    for (const Track& t : tracks)
        lines.append(pc.addSendTrack(t.source));
    await(pc.createOffer());
    const QString offer = await(pc.gatheredLocalDescription());
    QList<SfuPublishTrack> mids;
    // The two lists run in parallel: lines[i] is the media line that addSendTrack() gave for
    // tracks[i]. The mid is looked up in the gathered offer, so that the forwarder can tie each
    // name to the right line.
    for (qsizetype i = 0; i < tracks.size(); ++i)
        mids.append({tracks[i].name, test::sfuSdpMidAt(offer, lines[i])});
    const auto reply = await(sfu.answerPublish(session, offer, mids));
    await(done(pc.setRemoteDescription(SdpKind::answer, reply.answer)));
}

// The direction is turned round here: the forwarder offers and the receiver answers. The remote
// offer must be set before an answer can be created, and the answer goes back only once its
// candidates are gathered.
void subscribe(PeerConnection& pc, SfuForwarder& sfu, const QString& session,
               const QList<SfuSubscribeTrack>& tracks)
{
    const auto reply = await(sfu.offerSubscribe(session, tracks));
    if (reply.offer.isEmpty())
        throw std::runtime_error("the forwarder offered nothing");
    await(done(pc.setRemoteDescription(SdpKind::offer, reply.offer)));
    await(pc.createAnswer());
    await(done(sfu.applyAnswer(session, await(pc.gatheredLocalDescription()))));
}

const QList<Track> kTracksOfA = {{QStringLiteral("mic"), MediaSourceSpec::tone(440, 0.5)},
                                 {QStringLiteral("screen"), MediaSourceSpec::picture(320, 240)}};
// The session and track names must match those used when publishing. forwardedStreamCpu() picks
// the first two entries by index, so A's pair has to stay in front.
const QList<SfuSubscribeTrack> kEverything = {{QStringLiteral("pub-a"), QStringLiteral("mic")},
                                              {QStringLiteral("pub-a"), QStringLiteral("screen")},
                                              {QStringLiteral("pub-b"), QStringLiteral("mic")}};

void runRoomStep(QCoro::Task<> task)
{
    // The lambda's `done` is the condition that runToEnd hands in, not the function done() above.
    // Passing waitFor() gives room steps the same time limit as the other waits.
    runToEnd(std::move(task), [](const auto& done) { return waitFor(done); }, "a room step");
}

// Waits for a decoded frame and for audible sound, noting the time of each
// when it is first seen (both polled alike, whichever comes first).
void firstOfEach(const QElapsedTimer& since, Result& r, const std::function<bool()>& frame,
                 const std::function<bool()>& sound)
{
    // The result is ignored on purpose, since the checks below can tell which of the two is
    // missing. The clock is read once per poll and a time is kept once set: a frame seen at 120 ms
    // and sound at 180 ms stay 120 and 180. Both are only as fine as the polling.
    waitFor([&] {
        const double now = double(since.nsecsElapsed()) / 1e6;
        if (r.firstFrameMs < 0 && frame())
            r.firstFrameMs = now;
        if (r.audibleMs < 0 && sound())
            r.audibleMs = now;
        return r.firstFrameMs >= 0 && r.audibleMs >= 0;
    });
    if (r.firstFrameMs < 0)
        throw std::runtime_error("no frame was decoded");
    if (r.audibleMs < 0)
        throw std::runtime_error("no sound was heard");
}

// A shares its screen, B is in the room; timed from C's join to C's first
// decoded frame of A's screen and to A's sound at C.
Result room(int seconds)
{
    // The schedulers and the clock are declared before the rig that is given them, so they are
    // destroyed after it.
    TimerScheduler memberTime;
    const SystemClock clock;
    TimerScheduler mediaTime;
    test::GroupCallMediaRig rig(memberTime, clock, mediaTime);
    if (!rig.start())
        throw std::runtime_error("the fake server did not start");
    auto& a = rig.addMember(QStringLiteral("a"), 440, 0.5);
    auto& b = rig.addMember(QStringLiteral("b"), 660, 0.1);
    auto& c = rig.addMember(QStringLiteral("c"), 550, 0.05);
    const QString roomId = QStringLiteral("bench");
    a.enter(roomId);
    // Each step runs to its end before the next begins. A is joined and sharing, and B has joined,
    // before the clock starts, so their setup is not part of C's time.
    runRoomStep(a.room->join());
    runRoomStep(a.room->startScreenShare(std::nullopt, false));
    b.enter(roomId);
    runRoomStep(b.room->join());
    c.enter(roomId);
    QElapsedTimer clockOfJoin;
    clockOfJoin.start();
    runRoomStep(c.room->join());
    Result r;
    r.answeredMs = double(clockOfJoin.nsecsElapsed()) / 1e6;
    const auto soundAtC = [&] {
        // Either pointer may still be null while C's receiving side is being set up. The -200 dB
        // given then lies far below the audible limit and so counts as silence.
        WebrtcSfuPeerConnection* side = c.receiveSide();
        return side && side->peerConnection()
                   ? side->peerConnection()->counters().remoteAudioLevelDb
                   : -200.0;
    };
    // Frame and sound each timed when it is first seen, whichever comes first.
    firstOfEach(
        clockOfJoin, r, [&] { return c.framesOf(a.userId()).count > 0; },
        [&] { return soundAtC() > kAudibleDb; });
    const qint64 frames = c.framesOf(a.userId()).count;
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    // Divides by the measured wall time, as the wait may run longer than asked: 2 CPU seconds over
    // 5 s give 0.4.
    r.cpuPerSecond = (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
    // Makes sure the CPU figure belongs to a call that was really flowing. Over 5 s at least 50
    // new frames are needed, while a 15 fps source makes about 75, which leaves room for some
    // loss.
    if (c.framesOf(a.userId()).count < frames + seconds * 10)
        throw std::runtime_error("the room lost its frames");
    for (auto* m : {&a, &b, &c})
        runRoomStep(m->room->dispose());
    return r;
}

// The forwarder's branch threads (depayload, payload, encrypt, send) with
// `subscribers` receivers of A's two tracks, per forwarded stream.
double forwardedStreamCpu(int subscribers, int seconds)
{
    TimerScheduler scheduler;
    SfuForwarder::Options options;
    options.scheduler = &scheduler;
    SfuForwarder sfu(options);
    PeerConnection a(loopback(scheduler));
    publish(a, sfu, QStringLiteral("pub-a"), kTracksOfA);
    std::vector<std::unique_ptr<PeerConnection>> receivers;
    for (int i = 0; i < subscribers; ++i) {
        // Held by pointer so that a connection keeps its address when the vector grows.
        receivers.push_back(std::make_unique<PeerConnection>(loopback(scheduler)));
        subscribe(*receivers.back(), sfu, QStringLiteral("recv-%1").arg(i),
                  {kEverything[0], kEverything[1]});
    }
    // Every receiver must have decoded a frame before the first CPU reading, which keeps the
    // connection setup out of the measured span.
    for (const auto& r : receivers) {
        if (!waitFor([&] { return r->counters().videoFramesDecoded > 0; }))
            throw std::runtime_error("a subscriber showed no frame");
    }
    const double cpu0 = threadCpuSeconds("fwd-");
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    const double cpu = threadCpuSeconds("fwd-") - cpu0;
    // Each subscriber takes two tracks, so four of them make 8 streams. The check guards the
    // division below: 0.4 CPU seconds over 5 s and 8 streams give 0.01, which main() prints as 10
    // ms per second.
    if (sfu.forwardedStreams() != subscribers * 2)
        throw std::runtime_error("the forwarder lost a stream");
    return cpu / (double(wall.nsecsElapsed()) / 1e9) / double(sfu.forwardedStreams());
}

// The floor: one webrtcbin sending the same three tracks straight to another
// that decodes them, in one pipeline, signalled by hand.
struct Bare {
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* sender = nullptr;
    GstElement* receiver = nullptr;
    // Both are written on GStreamer's streaming threads and read by the polling main thread, hence
    // atomic. The callbacks hold plain pointers into this struct, so it must outlive the running
    // pipeline.
    std::atomic<qint64> frames{0};
    std::atomic<bool> audible{false};
};

void addSource(Bare& bare, const char* description, const char* pad)
{
    GError* error = nullptr;
    // TRUE exposes the unlinked end of the chain as a pad named "src" on the bin, which the link
    // below needs. Linking to a name such as "sink_0" makes webrtcbin create that pad on request.
    GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
    if (!bin)
        throw std::runtime_error(error ? error->message : "no source");
    gst_bin_add(GST_BIN(bare.pipeline), bin);
    gst_element_link_pads(bin, "src", bare.sender, pad);
    // The pipeline is already playing when sources are added, and a new element does not follow
    // its parent's state by itself.
    gst_element_sync_state_with_parent(bin);
}

GstPadProbeReturn countFrame(GstPad*, GstPadProbeInfo*, gpointer data)
{
    static_cast<std::atomic<qint64>*>(data)->fetch_add(1);
    return GST_PAD_PROBE_OK;
}

// Runs on whichever thread posts the message. Everything is dropped here, so nothing piles up in a
// bus queue that no one reads; a handler that drops a message must also release it.
GstBusSyncReply bareBus(GstBus*, GstMessage* message, gpointer data)
{
    const GstStructure* s = gst_message_get_structure(message);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT && s && gst_structure_has_name(s, "level")) {
        const GValue* rms = gst_structure_get_value(s, "rms");
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        const auto* array = rms ? static_cast<const GValueArray*>(g_value_get_boxed(rms)) : nullptr;
        // Looks at the first channel only. The flag is set and not cleared again, so one loud
        // enough interval is sufficient.
        if (array && array->n_values > 0 &&
            g_value_get_double(g_value_array_get_nth(const_cast<GValueArray*>(array), 0)) > kAudibleDb)
            static_cast<Bare*>(data)->audible = true;
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void barePadAdded(GstElement*, GstPad* pad, gpointer data)
{
    auto* bare = static_cast<Bare*>(data);
    // Only source pads carry received media; the sink pads are skipped.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    const bool video =
        g_strcmp0(gst_structure_get_string(gst_caps_get_structure(caps, 0), "media"), "video") == 0;
    gst_caps_unref(caps);
    GError* error = nullptr;
    // The sinks do not sync to the clock, so a frame counts when decoded and not when due, and
    // async=false lets them join a playing pipeline without a preroll. The level interval is in
    // nanoseconds: 0.1 s, which is also the grain of the sound time.
    GstElement* branch = gst_parse_bin_from_description(
        video ? "queue ! rtpvp8depay request-keyframe=true wait-for-keyframe=true ! vp8dec name=dec "
                "! videoconvert ! video/x-raw,format=RGBA ! fakesink sync=false async=false"
              : "queue ! rtpopusdepay ! opusdec ! audioconvert ! level interval=100000000 "
                "post-messages=true ! fakesink sync=false async=false",
        TRUE, &error);
    // The branch is added and started before it is linked, because data may arrive as soon as the
    // link exists and an element that is not running would refuse it.
    gst_bin_add(GST_BIN(bare->pipeline), branch);
    gst_element_sync_state_with_parent(branch);
    GstPad* sink = gst_element_get_static_pad(branch, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
    if (video) {
        GstElement* dec = gst_bin_get_by_name(GST_BIN(branch), "dec");
        GstPad* out = gst_element_get_static_pad(dec, "src");
        gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, countFrame, &bare->frames, nullptr);
        gst_object_unref(out);
        gst_object_unref(dec);
    }
}

// Hands each candidate straight to the other end as it is found. So the pair trickles, while the
// room waits for gathering to finish.
void bareCandidate(GstElement* webrtc, guint mline, gchar* candidate, gpointer data)
{
    auto* bare = static_cast<Bare*>(data);
    g_signal_emit_by_name(webrtc == bare->sender ? bare->receiver : bare->sender,
                          "add-ice-candidate", mline, candidate);
}

// Blocks until webrtcbin has made the description. The reply's field is named after the kind asked
// for, and the caller owns the result and must free it.
GstWebRTCSessionDescription* describe(GstElement* webrtc, const char* what)
{
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, what, nullptr, promise);
    gst_promise_wait(promise);
    GstWebRTCSessionDescription* description = nullptr;
    gst_structure_get(gst_promise_get_reply(promise),
                      g_str_equal(what, "create-offer") ? "offer" : "answer",
                      GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    gst_promise_unref(promise);
    return description;
}

// Waits until the description is applied, since the next signalling step builds on it. The
// description stays the caller's, which lets bare() set one offer on both ends before freeing it.
void setDescription(GstElement* webrtc, const char* what, GstWebRTCSessionDescription* d)
{
    GstPromise* promise = gst_promise_new();
    g_signal_emit_by_name(webrtc, what, d, promise);
    gst_promise_wait(promise);
    gst_promise_unref(promise);
}

bool padHasCaps(GstElement* element, const char* name)
{
    GstPad* pad = gst_element_get_static_pad(element, name);
    const bool has = pad && gst_pad_has_current_caps(pad);
    if (pad)
        gst_object_unref(pad);
    return has;
}

Result bare(int seconds)
{
    Bare bare;
    GstBus* bus = gst_element_get_bus(bare.pipeline);
    // Set before the pipeline plays, so that no message goes past the handler.
    gst_bus_set_sync_handler(bus, bareBus, &bare, nullptr);
    gst_object_unref(bus);
    bare.sender = gst_element_factory_make("webrtcbin", "sender");
    bare.receiver = gst_element_factory_make("webrtcbin", "receiver");
    for (GstElement* w : {bare.sender, bare.receiver}) {
        gst_util_set_object_arg(G_OBJECT(w), "bundle-policy", "max-bundle");
        gst_bin_add(GST_BIN(bare.pipeline), w);
        GObject* ice = nullptr;
        // Reading the property gives a reference of our own, released below. The address is added
        // before any signalling, so gathering stays on loopback as it does for the room.
        g_object_get(w, "ice-agent", &ice, nullptr);
        gboolean ok = FALSE;
        g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &ok);
        g_object_unref(ice);
        g_signal_connect(w, "on-ice-candidate", G_CALLBACK(bareCandidate), &bare);
    }
    g_signal_connect(bare.receiver, "pad-added", G_CALLBACK(barePadAdded), &bare);
    gst_element_set_state(bare.pipeline, GST_STATE_PLAYING);
    const char* tone = "audiotestsrc is-live=true wave=sine freq=%1 volume=%2 ! audioconvert ! "
                       "audioresample ! audio/x-raw,rate=48000,channels=2 ! queue ! opusenc ! "
                       "rtpopuspay pt=96";
    addSource(bare, QString::fromLatin1(tone).arg(440).arg(0.5).toLatin1().constData(), "sink_0");
    addSource(bare,
              "videotestsrc is-live=true ! video/x-raw,format=I420,width=320,height=240,"
              "framerate=15/1 ! queue ! vp8enc deadline=1 keyframe-max-dist=30 ! rtpvp8pay pt=97",
              "sink_1");
    addSource(bare, QString::fromLatin1(tone).arg(660).arg(0.1).toLatin1().constData(), "sink_2");
    // webrtcbin builds its offer from the caps on its sink pads, so an offer made earlier could
    // lack a track. This also makes sure that the sources are running before the clock starts.
    if (!waitFor([&] {
            return padHasCaps(bare.sender, "sink_0") && padHasCaps(bare.sender, "sink_1") &&
                   padHasCaps(bare.sender, "sink_2");
        }))
        throw std::runtime_error("the bare sender's pads got no caps");
    // Timed as the room is: from the receiver's start of signalling, the
    // senders' sources already running (in the room, A and B send before C
    // joins).
    QElapsedTimer clock;
    clock.start();
    GstWebRTCSessionDescription* offer = describe(bare.sender, "create-offer");
    setDescription(bare.sender, "set-local-description", offer);
    setDescription(bare.receiver, "set-remote-description", offer);
    gst_webrtc_session_description_free(offer);
    GstWebRTCSessionDescription* answer = describe(bare.receiver, "create-answer");
    setDescription(bare.receiver, "set-local-description", answer);
    setDescription(bare.sender, "set-remote-description", answer);
    gst_webrtc_session_description_free(answer);
    Result r;
    firstOfEach(
        clock, r, [&] { return bare.frames.load() > 0; }, [&] { return bare.audible.load(); });
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    r.cpuPerSecond = (cpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
    // Stops the streaming threads while the local struct still exists, as their callbacks write
    // into it.
    gst_element_set_state(bare.pipeline, GST_STATE_NULL);
    gst_object_unref(bare.pipeline);
    return r;
}

// Takes a copy, so the caller's order is kept. For an even count it gives the upper of the middle
// two, so 1, 2, 3, 9 yield 3.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so at least one run is made.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QList<double> rs, rsa, rf, ra, ru, bf, ba, bu, one, four;
    try {
        for (int i = 0; i < runs; ++i) {
            // Room and bare pair take turns within each run, so a change in the machine's load
            // touches both. An exception from either ends the benchmark without a partial table.
            const Result r = room(seconds);
            const Result b = bare(seconds);
            // Both times come from the same clock, started at C's join, so the difference is what
            // was left after the join completed: 900 ms less 850 ms is 50 ms.
            rs.append(r.firstFrameMs - r.answeredMs);
            rsa.append(r.audibleMs - r.answeredMs);
            rf.append(r.firstFrameMs);
            ra.append(r.audibleMs);
            ru.append(r.cpuPerSecond);
            bf.append(b.firstFrameMs);
            ba.append(b.audibleMs);
            bu.append(b.cpuPerSecond);
            one.append(forwardedStreamCpu(1, seconds));
            four.append(forwardedStreamCpu(4, seconds));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "group call benchmark failed: %s\n", e.what());
        return 1;
    }
    std::printf("A group call of three through the forwarding SFU (A: tone + 320x240 VP8 at "
                "15 fps, B: tone; C joins and receives all three) beside a bare webrtcbin pair "
                "with the same sources, median of %d runs\n",
                runs);
    std::printf("%-34s %12s %12s %8s\n", "", "room", "bare pair", "ratio");
    // The ratio is that of the two medians, which may come from different runs, not the median of
    // each run's ratio.
    std::printf("%-34s %12.1f %12.1f %7.2fx\n", "join -> first decoded frame (ms)", median(rf),
                median(bf), median(rf) / median(bf));
    std::printf("%-34s %12.1f %12.1f %7.2fx\n", "join -> audible sound (ms)", median(ra),
                median(ba), median(ra) / median(ba));
    std::printf("%-34s %12.3f %12.3f %7.2fx\n", "CPU s per s", median(ru), median(bu),
                median(ru) / median(bu));
    std::printf("Each timed from the receiver's start (C's join; the bare receiver's offer), the "
                "senders' sources already running; frame and sound each when first seen. Of the "
                "room's times, %.1f ms (frame) and %.1f ms (sound) came after C's join completed "
                "(its publish and first subscriptions, each waiting for ICE gathering on both "
                "sides: nothing is trickled)\n",
                median(rs), median(rsa));
    std::printf("Forwarder CPU per forwarded stream (its branch threads), CPU ms per s: "
                "%.2f with 2 streams, %.2f with 8\n",
                median(one) * 1000, median(four) * 1000);
    return 0;
}
