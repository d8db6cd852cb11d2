/*
 * Writes a small VP8 video in a WebM file by running a GStreamer pipeline to its end, and reports
 * whether it got there.
 */
#include "test_video.h"

#include <gst/gst.h>

namespace tessaro::test {

// At one frame a second the buffer count equals the length: seconds = 5 gives five frames of 32 by
// 32.
bool writeTestVideo(const QString& path, int seconds)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    // The location is a property, never part of the pipeline text.
    const QByteArray description =
        QStringLiteral("videotestsrc pattern=ball num-buffers=%1 ! video/x-raw,width=32,height=32,"
                       "framerate=1/1 ! vp8enc ! webmmux ! filesink name=out")
            .arg(seconds)
            .toUtf8();
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    if (!pipeline) {
        g_clear_error(&error);
        return false;
    }
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
    g_object_set(sink, "location", path.toUtf8().constData(), nullptr);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // Blocks until the stream ends, an error is posted or 60 seconds pass; a time-out gives no
    // message and counts as failure.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ok = message && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message)
        gst_message_unref(message);
    gst_object_unref(bus);
    // GStreamer requires a pipeline to be in the NULL state before its last reference is dropped.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

} // namespace tessaro::test
