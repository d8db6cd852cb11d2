#include "core/webrtc/video_receive_chain.h"

#include "core/webrtc/peer_connection.h"

#include <atomic>

namespace tessaro {

namespace {

GstElement* make(const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element)
        throw PeerConnectionError(QStringLiteral("GStreamer element %1 is not installed")
                                      .arg(QString::fromLatin1(factory)));
    return element;
}

// Lets its oldest items go once it holds more than the bounds allow (0: no
// bound of that kind); the next item out is marked as a discontinuity.
GstElement* leakyQueue(guint buffers, GstClockTime time)
{
    GstElement* queue = make("queue");
    g_object_set(queue, "leaky", 2 /* downstream */, "max-size-buffers", buffers,
                 "max-size-bytes", 0u, "max-size-time", guint64(time), nullptr);
    return queue;
}

} // namespace

VideoReceiveChain makeVideoReceiveChain()
{
    VideoReceiveChain chain;
    try {
        chain.elements.append(leakyQueue(0, kVideoPacketBacklog));
        chain.elements.append(make("rtpvp8depay"));
        g_object_set(chain.elements.last(), "wait-for-keyframe", TRUE, "request-keyframe", TRUE,
                     nullptr);
        chain.decoder = make("vp8dec");
        chain.elements.append(chain.decoder);
        chain.elements.append(leakyQueue(1, 0));
    } catch (...) {
        for (GstElement* element : std::as_const(chain.elements))
            gst_object_unref(gst_object_ref_sink(element));
        throw;
    }
    return chain;
}

GstPadProbeReturn countPictureEnds(GstPad*, GstPadProbeInfo* info, gpointer counter)
{
    qint64 ends = 0;
    const auto look = [&ends](GstBuffer* buffer) {
        // The second byte of the RTP header: the marker bit and the payload type.
        guint8 header[2] = {0, 0};
        if (buffer && gst_buffer_extract(buffer, 0, header, 2) == 2 && (header[1] & 0x80))
            ++ends;
    };
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER) {
        look(GST_PAD_PROBE_INFO_BUFFER(info));
    } else if (GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info)) {
        for (guint i = 0, n = gst_buffer_list_length(list); i < n; ++i)
            look(gst_buffer_list_get(list, i));
    }
    if (ends)
        static_cast<std::atomic<qint64>*>(counter)->fetch_add(ends, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}

} // namespace tessaro
