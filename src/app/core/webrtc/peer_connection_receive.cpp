// The receiving side: a decode branch for each stream the peer sends, built
// on webrtcbin's streaming thread as the stream arrives.
#include "core/webrtc/peer_link.h"

namespace tessaro {

using namespace pc_detail;

namespace {

GstPadProbeReturn watchDecodedVideo(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* link = static_cast<PeerLink*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        link->videoFrames.fetch_add(1, std::memory_order_relaxed);
    } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
               event && GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
        GstCaps* caps = nullptr;
        gst_event_parse_caps(event, &caps);
        const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
        int w = 0;
        int h = 0;
        if (s && gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h)) {
            link->width = w;
            link->height = h;
        }
    }
    return GST_PAD_PROBE_OK;
}


// The element that plays the peer's sound. One that cannot open (no sound
// server) is reported, and a fakesink takes its place so the call goes on.
GstElement* makeAudioOutput(PeerLink* link)
{
    GstElement* output = gst_element_factory_make(link->audioOutput.constData(), nullptr);
    if (output && gst_element_set_state(output, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) {
        g_object_set(output, "async", FALSE, nullptr);
        return output;
    }
    if (output) {
        gst_element_set_state(output, GST_STATE_NULL);
        gst_object_unref(output);
    }
    const QString text = QStringLiteral("the sound output %1 did not open; the peer is not heard")
                             .arg(QString::fromLatin1(link->audioOutput));
    link->post([link, text] { link->mediaError(QString(), text); });
    GstElement* discard = makeElement("fakesink");
    g_object_set(discard, "sync", FALSE, "async", FALSE, nullptr);
    return discard;
}

} // namespace

namespace pc_detail {

GstPadProbeReturn countBuffer(GstPad*, GstPadProbeInfo*, gpointer data)
{
    static_cast<std::atomic<qint64>*>(data)->fetch_add(1, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}


// The receiving branch for one incoming stream, built on its streaming thread.
void onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data)
{
    auto* link = static_cast<PeerLink*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    const QString media = QString::fromUtf8(s ? gst_structure_get_string(s, "media") : nullptr);
    const QString encoding =
        QString::fromUtf8(s ? gst_structure_get_string(s, "encoding-name") : nullptr).toUpper();
    if (caps)
        gst_caps_unref(caps);
    QString mid;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        gchar* m = nullptr;
        g_object_get(transceiver, "mid", &m, nullptr);
        mid = QString::fromUtf8(m);
        g_free(m);
        gst_object_unref(transceiver);
    }

    GstElement* pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
    if (!pipeline)
        return;
    QList<GstElement*> chain;
    try {
        chain.append(makeElement("queue"));
        if (media == u"audio" && encoding == u"OPUS") {
            chain.append(makeElement("rtpopusdepay"));
            chain.append(makeElement("opusdec"));
            chain.append(makeElement("audioconvert"));
            // Named after the pad: the bus handler keeps one reading per stream.
            const QByteArray meter = QByteArrayLiteral("remote-level-") + GST_PAD_NAME(pad);
            chain.append(makeElement("level", meter.constData()));
            g_object_set(chain.last(), "post-messages", TRUE, "interval", guint64(100'000'000),
                         nullptr);
            chain.append(makeAudioOutput(link));
        } else if (media == u"video" && encoding == u"VP8") {
            chain.append(makeElement("rtpvp8depay"));
            chain.append(makeElement("vp8dec"));
            chain.append(makeElement("videoconvert"));
            chain.append(makeFrameSink(link, &link->remoteFrames, nullptr));
        } else {
            chain.append(makeElement("fakesink"));
            g_object_set(chain.last(), "async", FALSE, nullptr);
        }
    } catch (const PeerConnectionError& e) {
        for (GstElement* element : chain)
            gst_object_unref(element);
        gst_object_unref(pipeline);
        const QString text = e.message();
        link->post([link, text] { link->mediaError(QString(), text); });
        return;
    }
    for (GstElement* element : chain)
        gst_bin_add(GST_BIN(pipeline), element);
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i], chain[i + 1]);
    for (GstElement* element : chain)
        gst_element_sync_state_with_parent(element);
    GstPad* queueSink = gst_element_get_static_pad(chain.first(), "sink");
    gst_pad_link(pad, queueSink);
    gst_object_unref(queueSink);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countBuffer,
                      media == u"video" ? &link->videoPackets : &link->audioPackets, nullptr);
    if (chain.size() >= 3 && media == u"audio") {
        GstPad* decoded = gst_element_get_static_pad(chain[2], "src");
        gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_BUFFER, countBuffer, &link->audioBuffers,
                          nullptr);
        gst_object_unref(decoded);
    } else if (chain.size() >= 3 && media == u"video") {
        GstPad* decoded = gst_element_get_static_pad(chain[2], "src");
        gst_pad_add_probe(decoded,
                          GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER |
                                          GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          watchDecodedVideo, link, nullptr);
        gst_object_unref(decoded);
    }
    gst_object_unref(pipeline);
    link->post([link, media, mid] { link->remoteTrack(media, mid); });
}

} // namespace pc_detail

} // namespace tessaro
