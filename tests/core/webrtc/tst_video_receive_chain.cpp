// The decode side of a received VP8 stream in a pipeline of the test's own:
// a live picture encoded and packetised as a sender does, an unbounded queue
// standing in for the network and webrtcbin's jitter buffer (it never holds
// the sender up and keeps whatever the receiver does not take), the receive
// chain, a converter and a sink. One stage of the receiver is made slower
// than the sender, not by time but by pictures: it passes each picture on
// only once the sender has encoded three more. Each picture is known by its
// timestamp, which it keeps from the encoder to the sink.
#include "core/webrtc/media_source.h"
#include "core/webrtc/video_receive_chain.h"

#include <QHash>
#include <QTest>

#include <condition_variable>
#include <gst/gst.h>
#include <mutex>

using namespace tessaro;

namespace {

enum class Slow { nothing, decoder, sink };

// A stage this many pictures slower than the sender waits for as many more.
constexpr qint64 kSlowerBy = 3;
// Pictures shown before the lag counts: the pipeline is still starting.
constexpr qint64 kSettle = 5;

struct Receiver {
    std::mutex mutex;
    std::condition_variable encoded;
    bool stopping = false;
    qint64 sent = 0;                      // pictures into the encoder
    QHash<GstClockTime, qint64> numberOf; // timestamp -> picture number
    qint64 shown = 0;
    qint64 lastShown = -1;  // the number of the newest picture shown
    qint64 worstLag = 0;    // most pictures sent after the one being shown
    qint64 unknown = 0;     // shown pictures with a timestamp never sent
    bool slowSink = false;

    // Holds the calling stage until the sender has encoded kSlowerBy more.
    void lagBehind(std::unique_lock<std::mutex>& lock)
    {
        const qint64 until = sent + kSlowerBy;
        encoded.wait(lock, [&] { return stopping || sent >= until; });
    }

    void stop()
    {
        std::lock_guard lock(mutex);
        stopping = true;
        encoded.notify_all();
    }
};

GstPadProbeReturn onEncode(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* r = static_cast<Receiver*>(data);
    std::lock_guard lock(r->mutex);
    r->numberOf.insert(GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)), r->sent++);
    r->encoded.notify_all();
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onDecode(GstPad*, GstPadProbeInfo*, gpointer data)
{
    auto* r = static_cast<Receiver*>(data);
    std::unique_lock lock(r->mutex);
    r->lagBehind(lock);
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn onShow(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* r = static_cast<Receiver*>(data);
    std::unique_lock lock(r->mutex);
    if (r->slowSink)
        r->lagBehind(lock);
    const auto it = r->numberOf.constFind(GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)));
    if (it == r->numberOf.cend()) {
        ++r->unknown;
        return GST_PAD_PROBE_OK;
    }
    if (++r->shown > kSettle)
        r->worstLag = std::max(r->worstLag, r->sent - 1 - *it);
    r->lastShown = *it;
    return GST_PAD_PROBE_OK;
}

void addProbe(GstElement* element, GstPadProbeCallback probe, Receiver* r)
{
    GstPad* pad = gst_element_get_static_pad(element, "sink");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, probe, r, nullptr);
    gst_object_unref(pad);
}

GstElement* byName(GstElement* pipeline, const char* name)
{
    GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline), name);
    gst_object_unref(element); // the pipeline keeps it
    return element;
}

} // namespace

Q_DECLARE_METATYPE(Slow)

class TestVideoReceiveChain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(ensureGstreamerReady()); }

    // A receiver slower than its sender shows pictures that are choppy but
    // recent: however long the stream runs, the one it shows is among the
    // newest few sent, and the ones it could not handle in time were
    // skipped. One that keeps up shows them all as they come.
    void aSlowReceiverSkipsPicturesInsteadOfFallingBehind_data()
    {
        QTest::addColumn<Slow>("slow");
        QTest::newRow("keeps up") << Slow::nothing;
        QTest::newRow("slow decoder") << Slow::decoder;
        QTest::newRow("slow sink") << Slow::sink;
    }

    void aSlowReceiverSkipsPicturesInsteadOfFallingBehind()
    {
        QFETCH(Slow, slow);
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(
            "videotestsrc is-live=true pattern=ball ! video/x-raw,width=320,height=240,"
            "framerate=30/1 ! vp8enc name=enc deadline=1 keyframe-max-dist=30 ! rtpvp8pay ! "
            "queue name=network max-size-buffers=0 max-size-bytes=0 max-size-time=0 "
            "videoconvert name=convert ! fakesink name=out sync=false async=false",
            &error);
        QVERIFY2(pipeline, error ? error->message : "no pipeline");
        const VideoReceiveChain chain = makeVideoReceiveChain();
        for (GstElement* element : chain.elements)
            gst_bin_add(GST_BIN(pipeline), element);
        QList<GstElement*> links{byName(pipeline, "network")};
        links << chain.elements << byName(pipeline, "convert");
        for (qsizetype i = 0; i + 1 < links.size(); ++i)
            QVERIFY(gst_element_link(links[i], links[i + 1]));

        Receiver receiver;
        receiver.slowSink = slow == Slow::sink;
        addProbe(byName(pipeline, "enc"), onEncode, &receiver);
        if (slow == Slow::decoder)
            addProbe(chain.decoder, onDecode, &receiver);
        addProbe(byName(pipeline, "out"), onShow, &receiver);
        const auto shown = [&] {
            std::lock_guard lock(receiver.mutex);
            return receiver.shown;
        };

        QVERIFY(gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
        // Without the drops the lag grows by two pictures with each one shown.
        const bool enough = QTest::qWaitFor([&] { return shown() >= 40; }, 120'000);
        receiver.stop();
        gst_element_set_state(pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* failure = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        gst_object_unref(pipeline);
        if (failure) {
            GError* e = nullptr;
            gst_message_parse_error(failure, &e, nullptr);
            const QByteArray text = e ? e->message : "error";
            g_clear_error(&e);
            gst_message_unref(failure);
            QFAIL(text.constData());
        }
        QVERIFY(enough);

        QCOMPARE(receiver.unknown, 0);
        QVERIFY2(receiver.worstLag <= 16,
                 qPrintable(QStringLiteral("the picture shown was %1 behind the newest sent")
                                .arg(receiver.worstLag)));
        const qint64 skipped = receiver.lastShown + 1 - receiver.shown;
        if (slow != Slow::nothing)
            QVERIFY2(skipped > 0, "every picture was shown: none dropped");
    }
};

QTEST_MAIN(TestVideoReceiveChain)
#include "tst_video_receive_chain.moc"
