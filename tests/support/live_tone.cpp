/*
 * Plays an adjustable test tone into an in-process audio channel and describes a source that reads
 * the same channel. A constructor that fails early leaves both element pointers null, and the
 * other methods test them before use. Volume changes go straight to the running tone element, so
 * the pipeline is not rebuilt.
 */
#include "live_tone.h"

#include "core/util/log.h"
#include "core/webrtc/streaming_threads.h"

#include <gst/gst.h>

namespace tessaro::test {

LiveTone::LiveTone(QString channel, double frequency, double volume)
    : channel_(std::move(channel)), volume_(volume)
{
    if (!ensureGstreamerReady())
        return;
    // The channel carries what the microphone chain asks for anyway, so the
    // reading side never has to follow a change of format.
    const QByteArray description =
        QStringLiteral("audiotestsrc is-live=true name=tone freq=%1 volume=%2 ! "
                       "audio/x-raw,format=S16LE,rate=48000,channels=2,layout=interleaved ! "
                       "interaudiosink channel=%3")
            .arg(frequency)
            .arg(volume)
            .arg(channel_)
            .toUtf8();
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.constData(), &error);
    if (error) {
        logEvent(u"[测试音]", QStringLiteral("放不了可调的测试音：") + QString::fromUtf8(error->message));
        g_error_free(error);
        // gst_parse_launch can return a partly built pipeline along with an error, so both are
        // released.
        if (pipeline_)
            gst_object_unref(pipeline_);
        pipeline_ = nullptr;
        return;
    }
    // This returns a new reference, which the destructor drops apart from the pipeline's own.
    tone_ = gst_bin_get_by_name(GST_BIN(pipeline_), "tone");
    adoptStreamingTasksOf(pipeline_);
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

LiveTone::~LiveTone()
{
    if (tone_)
        gst_object_unref(tone_);
    if (pipeline_) {
        // An element must be back in the NULL state before its last reference goes.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
}

MediaSourceSpec LiveTone::microphone() const
{
    return MediaSourceSpec::customSource(false, QStringLiteral("interaudiosrc channel=") + channel_);
}

void LiveTone::setVolume(double volume)
{
    volume_ = volume;
    if (tone_)
        g_object_set(tone_, "volume", volume, nullptr);
}

} // namespace tessaro::test
