// How far a shared screen's picture runs behind the sharer on a receiver
// that cannot keep up, and how soon that receiver notices the sharer stopped.
//
// One live sharer (a moving 1280x720 picture at 15 fps, encoded and
// packetised as the client sends a screen) feeds several receivers in one
// pipeline through a tee, each behind an unbounded queue that stands in for
// the network and webrtcbin's jitter buffer (it never holds the sharer up
// and keeps whatever its receiver does not take). Each receiver decodes,
// converts to RGBA and copies the picture out of an appsink, as the client
// does:
//   floor          the client's receive chain (makeVideoReceiveChain), not slowed
//   before/after   the chain as it was (a plain queue, depayloader, decoder)
//                  and as it is, with the decoder slowed (each picture held
//                  `slow` ms before it decodes) or the sink slowed (each
//                  picture held `slow` ms after it was copied out)
// A picture's delay is the pipeline's running time when the receiver has it
// on screen minus the running time the sharer captured it at (its
// timestamp, kept from the source to the sink). Every 100 ms the age of the
// newest picture each receiver has shown is sampled; the figures are the
// median and the largest age over the second before 10 s and before the end.
//
// Then the sharer's machine sleeps: nothing more leaves the encoder. Each
// receiver's counters go through the room's own reading
// (sfuInboundVideoCountersOf) and stall rule (SfuStreamWatch, polled every
// 2 s as the room polls): "before" reported decoded pictures under both
// counter names, as the client did; "after" reports the pictures received
// from the network (countPictureEnds at its entry) beside those decoded. The
// time from the sharer's last picture to each notice is printed.
#include "core/webrtc/media_source.h"
#include "core/webrtc/peer_connection.h"
#include "core/webrtc/video_receive_chain.h"
#include "domain/group_call/sfu_stats_readers.h"
#include "domain/group_call/sfu_stream_watch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace tessaro;

namespace {

enum class Slow { nothing, decoder, sink };

struct Receiver {
    Receiver(const char* name, bool before = false, Slow slow = Slow::nothing, qint64 slowMs = 0)
        : name(name), before(before), slow(slow), slowMs(slowMs)
    {
    }

    const char* name;
    bool before; // the chain as it was
    Slow slow;
    qint64 slowMs;
    std::atomic<qint64> received{0}; // pictures whose last packet arrived
    std::atomic<qint64> decoded{0};
    std::atomic<qint64> shown{0};
    std::atomic<qint64> shownPts{-1}; // the newest picture shown, its capture time (ns)
    qint64 shownAwake = 0;   // shown and decoded while the sharer was awake
    qint64 decodedAwake = 0;
    std::vector<std::pair<qint64, qint64>> ages; // sample time (ms), age (ms); main thread
    SfuStreamWatch watch;
    std::optional<qint64> noticeMs; // when the stall rule fired after the sharer slept
    int falseNotices = 0;            // fired while the sharer was still sending
    std::vector<uchar> copy;         // where the sink copies each picture
};

void sleepMs(qint64 ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

GstPadProbeReturn holdBeforeDecoding(GstPad*, GstPadProbeInfo*, gpointer data)
{
    sleepMs(static_cast<Receiver*>(data)->slowMs);
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn countInto(GstPad*, GstPadProbeInfo*, gpointer counter)
{
    static_cast<std::atomic<qint64>*>(counter)->fetch_add(1, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}

// The client's sink: copies the RGBA picture out, as it does into a QVideoFrame.
GstFlowReturn onSample(GstAppSink* sink, gpointer data)
{
    auto* r = static_cast<Receiver*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        r->copy.resize(map.size);
        std::memcpy(r->copy.data(), map.data, map.size);
        gst_buffer_unmap(buffer, &map);
    }
    if (r->slow == Slow::sink)
        sleepMs(r->slowMs);
    if (buffer && GST_BUFFER_PTS_IS_VALID(buffer))
        r->shownPts = qint64(GST_BUFFER_PTS(buffer));
    ++r->shown;
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstElement* make(const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element)
        throw PeerConnectionError(QString::fromLatin1(factory) + QStringLiteral(" is missing"));
    return element;
}

// tee -> network -> receive chain -> videoconvert -> appsink
void addReceiver(GstElement* pipeline, GstElement* tee, Receiver& r)
{
    GstElement* network = make("queue");
    g_object_set(network, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
                 guint64(0), nullptr);
    QList<GstElement*> chain{network};
    GstElement* decoder = nullptr;
    if (r.before) {
        chain << make("queue") << make("rtpvp8depay");
        decoder = make("vp8dec");
        chain << decoder;
    } else {
        const VideoReceiveChain made = makeVideoReceiveChain();
        chain << made.elements;
        decoder = made.decoder;
    }
    chain << make("videoconvert");
    GstElement* sink = make("appsink");
    GstCaps* rgba = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr);
    g_object_set(sink, "caps", rgba, "sync", FALSE, "async", FALSE, "max-buffers", 2, "drop",
                 TRUE, nullptr);
    gst_caps_unref(rgba);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &r, nullptr);
    chain << sink;
    for (GstElement* element : chain)
        gst_bin_add(GST_BIN(pipeline), element);
    gst_element_link(tee, network);
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i], chain[i + 1]);

    GstPad* entry = gst_element_get_static_pad(network, "src");
    gst_pad_add_probe(entry,
                      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      countPictureEnds, &r.received, nullptr);
    gst_object_unref(entry);
    GstPad* decoded = gst_element_get_static_pad(decoder, "src");
    gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_BUFFER, countInto, &r.decoded, nullptr);
    gst_object_unref(decoded);
    if (r.slow == Slow::decoder) {
        GstPad* in = gst_element_get_static_pad(decoder, "sink");
        gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, holdBeforeDecoding, &r, nullptr);
        gst_object_unref(in);
    }
}

// Once set, nothing more leaves the sharer; the capture time of the last
// picture that did is kept.
struct Sharer {
    std::atomic<bool> asleep{false};
    std::atomic<qint64> lastPts{-1};
};

GstPadProbeReturn onSent(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* sharer = static_cast<Sharer*>(data);
    if (sharer->asleep)
        return GST_PAD_PROBE_DROP;
    if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info); GST_BUFFER_PTS_IS_VALID(buffer))
        sharer->lastPts = qint64(GST_BUFFER_PTS(buffer));
    return GST_PAD_PROBE_OK;
}

qint64 runningTimeNs(GstElement* pipeline)
{
    GstClock* clock = gst_element_get_clock(pipeline);
    if (!clock)
        return -1;
    const GstClockTime now = gst_clock_get_time(clock);
    gst_object_unref(clock);
    return qint64(now - gst_element_get_base_time(pipeline));
}

struct Window {
    qint64 median = -1;
    qint64 worst = -1;
};

// The ages sampled in the second before `endMs`.
Window ageBefore(const Receiver& r, qint64 endMs)
{
    std::vector<qint64> ages;
    for (const auto& [at, age] : r.ages) {
        if (at > endMs - 1000 && at <= endMs)
            ages.push_back(age);
    }
    if (ages.empty())
        return {};
    std::sort(ages.begin(), ages.end());
    return {ages[ages.size() / 2], ages.back()};
}

// The reading the room takes of a receiver, through its own reader.
qint64 counterOf(const Receiver& r)
{
    QJsonObject values{{QStringLiteral("kind"), QStringLiteral("video")},
                       {QStringLiteral("mid"), QStringLiteral("1")},
                       {QStringLiteral("framesDecoded"), r.decoded.load()}};
    values.insert(QStringLiteral("framesReceived"), r.before ? r.decoded.load() : r.received.load());
    const QHash<QString, qint64> counters =
        sfuInboundVideoCountersOf({{QStringLiteral("in"), QStringLiteral("inbound-rtp"), values}});
    return counters.value(QStringLiteral("1"), -1);
}

QString seconds(qint64 ms)
{
    return ms < 0 ? QStringLiteral("-") : QString::number(double(ms) / 1000, 'f', 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 totalMs = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 180) * 1000;
    const qint64 slowMs = argc > 2 ? QByteArray(argv[2]).toLongLong() : 100;
    constexpr qint64 earlyMs = 10'000;
    constexpr qint64 noticeWaitMs = 60'000;
    if (!ensureGstreamerReady() || totalMs <= earlyMs) {
        std::fprintf(stderr, "usage: bench_screen_share_delay [seconds > 10] [slow ms]\n");
        return 1;
    }

    Receiver receivers[] = {
        {"floor (after, not slowed)"},
        {"before, slow decoder", true, Slow::decoder, slowMs},
        {"after, slow decoder", false, Slow::decoder, slowMs},
        {"before, slow sink", true, Slow::sink, slowMs},
        {"after, slow sink", false, Slow::sink, slowMs},
    };

    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "videotestsrc is-live=true pattern=smpte horizontal-speed=8 ! "
        "video/x-raw,width=1280,height=720,framerate=15/1 ! queue leaky=downstream ! "
        "vp8enc name=enc deadline=1 keyframe-max-dist=30 cpu-used=8 ! rtpvp8pay pt=97 ! "
        "tee name=share allow-not-linked=true",
        &error);
    if (!pipeline) {
        std::fprintf(stderr, "sharer: %s\n", error ? error->message : "?");
        return 1;
    }
    Sharer sharer;
    GstElement* encoder = gst_bin_get_by_name(GST_BIN(pipeline), "enc");
    GstPad* encoded = gst_element_get_static_pad(encoder, "src");
    gst_pad_add_probe(encoded, GST_PAD_PROBE_TYPE_BUFFER, onSent, &sharer, nullptr);
    gst_object_unref(encoded);
    gst_object_unref(encoder);
    GstElement* tee = gst_bin_get_by_name(GST_BIN(pipeline), "share");
    try {
        for (Receiver& r : receivers)
            addReceiver(pipeline, tee, r);
    } catch (const PeerConnectionError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    gst_object_unref(tee);

    std::printf("sharer: 1280x720 at 15 fps; slowed receivers hold each picture %lld ms "
                "(0: only the machine slows them); %lld s, then the sharer sleeps\n",
                slowMs, totalMs / 1000);
    std::fflush(stdout);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);

    QElapsedTimer clock;
    clock.start();
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, [&] {
        const qint64 now = runningTimeNs(pipeline);
        for (Receiver& r : receivers) {
            const qint64 pts = r.shownPts.load();
            if (pts >= 0 && now >= 0)
                r.ages.emplace_back(clock.elapsed(), (now - pts) / 1'000'000);
        }
    });
    sample.start(100);
    // The room's poll of its receive side's counters.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        for (Receiver& r : receivers) {
            if (r.noticeMs)
                continue;
            if (r.watch.tick({{QStringLiteral("1"), counterOf(r)}}, now).isEmpty())
                continue;
            // Timed afresh, as the room does after each notice.
            r.watch.forget(QStringLiteral("1"));
            if (sharer.asleep)
                r.noticeMs = now;
            else
                ++r.falseNotices;
        }
    });
    poll.start(2000);

    QTest::qWait(int(totalMs));
    const qint64 asleepAtMs = clock.elapsed();
    sharer.asleep = true;
    for (Receiver& r : receivers) {
        r.shownAwake = r.shown.load();
        r.decodedAwake = r.decoded.load();
    }
    const qint64 lastPicture = sharer.lastPts.load();
    const qint64 sleptAtRunning = runningTimeNs(pipeline);
    // The stall rule's notices: the floor's within 10 s; a receiver still
    // drawing a backlog is given noticeWaitMs.
    (void)QTest::qWaitFor(
        [&] {
            return std::all_of(std::begin(receivers), std::end(receivers),
                               [](const Receiver& r) { return bool(r.noticeMs); });
        },
        int(noticeWaitMs));
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    // The sharer's last picture left this long before the sleep.
    const qint64 lastPictureBeforeSleepMs = (sleptAtRunning - lastPicture) / 1'000'000;

    std::printf("%-28s %22s %22s %10s %10s %22s\n", "receiver", "delay at 10 s (s)",
                "delay at end (s)", "shown/s", "decoded/s", "stall notice after (s)");
    bool ok = true;
    for (const Receiver& r : receivers) {
        const Window early = ageBefore(r, earlyMs);
        const Window late = ageBefore(r, totalMs);
        const qint64 notice =
            r.noticeMs ? *r.noticeMs - asleepAtMs + lastPictureBeforeSleepMs : -1;
        const QString noticeText =
            r.noticeMs ? seconds(notice) : QStringLiteral("> %1").arg(seconds(noticeWaitMs));
        std::printf("%-28s %10s (max %6s) %10s (max %6s) %10.1f %10.1f %22s\n", r.name,
                    qPrintable(seconds(early.median)), qPrintable(seconds(early.worst)),
                    qPrintable(seconds(late.median)), qPrintable(seconds(late.worst)),
                    double(r.shownAwake) * 1000 / double(asleepAtMs),
                    double(r.decodedAwake) * 1000 / double(asleepAtMs), qPrintable(noticeText));
        if (r.falseNotices)
            std::printf("%-28s the stall rule fired %d times while the sharer was sending\n",
                        r.name, r.falseNotices);
        if (r.shown.load() == 0)
            ok = false;
    }
    if (!ok) {
        std::fprintf(stderr, "a receiver showed nothing\n");
        return 1;
    }
    return 0;
}
