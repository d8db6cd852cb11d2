/*
 * Turns a MediaSourceSpec into a GStreamer bin that gives raw audio or video in one fixed format,
 * whatever the source is. makeMediaSourceBin() makes sure GStreamer is initialised, has
 * sourceElement() pick and set up the source, then puts converters and a caps filter behind it.
 * probeMediaSource() runs such a bin briefly against a fakesink to learn whether the device opens.
 * The rest is process-wide upkeep: the one-time initialisation and the release of what finished
 * calls leave behind.
 */
#include "core/webrtc/media_source.h"
#include "core/webrtc/streaming_threads.h"

#include <QList>

#include <gst/gst.h>

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace tessaro {

bool ensureGstreamerReady()
{
    // The static runs the lambda once, even with several threads calling, and a failed start is
    // remembered: later calls return the same false without another try.
    static const bool ready = [] {
        // GStreamer runs streaming tasks on GLib's shared worker threads
        // unless a pipeline adopts them. GLib parks up to two idle ones for
        // reuse (for a quarter of a minute or more); a call starts its tasks
        // once, so a parked thread saves nothing and only outlives the call.
        // Idle ones end instead.
        g_thread_pool_set_max_unused_threads(0);
        return bool(gst_init_check(nullptr, nullptr, nullptr));
    }();
    return ready;
}

namespace {

// A static inside the function is built on first use, so the setter works whatever the order of
// static initialisation. The reference lets one function assign it and the other read it.
std::function<void()>& leftoversRelease()
{
    static std::function<void()> release;
    return release;
}

} // namespace

void setCallLeftoversRelease(std::function<void()> release)
{
    leftoversRelease() = std::move(release);
}

void releaseCallLeftovers()
{
    if (const std::function<void()>& replaced = leftoversRelease()) {
        replaced();
        return;
    }
    // A call's streaming threads allocate from malloc arenas of their own;
    // what they freed stays in those arenas, held by the process, and the
    // next call's threads land on other arenas and grow them again. The end
    // of the last call is the one moment nothing streams, and the short
    // pause on the owner's thread falls where a screen changes anyway.
    g_thread_pool_stop_unused_threads();
#ifdef M_TRIM_THRESHOLD
    // The macro serves as the test that this C library has malloc_trim. The 0 asks it to keep no
    // spare space at the top of the heap.
    malloc_trim(0);
#endif
}

// Decides which converters and caps makeMediaSourceBin() uses. A custom description does not tell
// its medium, so its creator states it; the sound kinds fall to the default.
bool MediaSourceSpec::isVideo() const
{
    switch (kind) {
    case MediaSourceKind::camera:
    case MediaSourceKind::screen:
    case MediaSourceKind::window:
    case MediaSourceKind::black:
    case MediaSourceKind::testPattern:
        return true;
    case MediaSourceKind::custom:
        return customVideo_;
    default:
        return false;
    }
}

// Gives the short name used in error texts; only a window adds its id, so xid 41 becomes
// "window:41". With no default case, a compiler can warn when a new kind is not handled here.
QString MediaSourceSpec::describe() const
{
    switch (kind) {
    case MediaSourceKind::microphone: return QStringLiteral("microphone");
    case MediaSourceKind::computerSound: return QStringLiteral("computer-sound");
    case MediaSourceKind::camera: return QStringLiteral("camera");
    case MediaSourceKind::screen: return QStringLiteral("screen");
    case MediaSourceKind::window: return QStringLiteral("window:%1").arg(xid);
    case MediaSourceKind::silence: return QStringLiteral("silence");
    case MediaSourceKind::black: return QStringLiteral("black");
    case MediaSourceKind::testTone: return QStringLiteral("tone");
    case MediaSourceKind::testPattern: return QStringLiteral("pattern");
    case MediaSourceKind::custom: return QStringLiteral("custom");
    }
    return {};
}

MediaSourceSpec MediaSourceSpec::of(MediaSourceKind kind)
{
    MediaSourceSpec spec;
    spec.kind = kind;
    return spec;
}

MediaSourceSpec MediaSourceSpec::tone(double frequency, double volume)
{
    MediaSourceSpec spec = of(MediaSourceKind::testTone);
    spec.frequency = frequency;
    spec.volume = volume;
    return spec;
}

MediaSourceSpec MediaSourceSpec::picture(int width, int height, const QString& pattern)
{
    MediaSourceSpec spec = of(MediaSourceKind::testPattern);
    spec.width = width;
    spec.height = height;
    spec.pattern = pattern;
    return spec;
}

MediaSourceSpec MediaSourceSpec::windowCapture(quint64 xid)
{
    MediaSourceSpec spec = of(MediaSourceKind::window);
    spec.xid = xid;
    return spec;
}

// The only place that sets the private customVideo_. A custom spec made with of() would count as
// sound, since the flag starts false.
MediaSourceSpec MediaSourceSpec::customSource(bool video, const QString& description)
{
    MediaSourceSpec spec = of(MediaSourceKind::custom);
    spec.description = description;
    spec.customVideo_ = video;
    return spec;
}

namespace {

// Null when the factory is missing, with the reason in *error if the caller gave one. On success
// *error is left alone and the element comes with a floating reference, which the first bin to
// take it sinks.
GstElement* make(const char* factory, QString* error)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element && error)
        *error = QStringLiteral("GStreamer element %1 is not installed")
                     .arg(QString::fromLatin1(factory));
    return element;
}

GstElement* sourceElement(const MediaSourceSpec& spec, QString* error)
{
    GstElement* source = nullptr;
    const QByteArray device = spec.device.toUtf8();
    switch (spec.kind) {
    case MediaSourceKind::microphone:
    case MediaSourceKind::computerSound:
        // Computer sound names the default monitor itself and ignores spec.device. For a
        // microphone an empty device leaves the property unset, so the element picks its default.
        source = make("pulsesrc", error);
        if (source && spec.kind == MediaSourceKind::computerSound)
            g_object_set(source, "device", "@DEFAULT_MONITOR@", nullptr);
        else if (source && !device.isEmpty())
            g_object_set(source, "device", device.constData(), nullptr);
        break;
    case MediaSourceKind::camera:
        source = make("v4l2src", error);
        if (source && !device.isEmpty())
            g_object_set(source, "device", device.constData(), nullptr);
        break;
    case MediaSourceKind::screen:
    case MediaSourceKind::window:
        source = make("ximagesrc", error);
        if (source) {
            // Without use-damage, ximagesrc grabs the whole picture for each frame instead of
            // patching in the regions X reports as changed.
            g_object_set(source, "use-damage", FALSE, "show-pointer", TRUE, nullptr);
            if (!spec.display.isEmpty())
                g_object_set(source, "display-name", spec.display.toUtf8().constData(), nullptr);
            // g_object_set takes variable arguments and reads each at the width of its property.
            // The cast makes the 64-bit id match the gulong that xid expects.
            if (spec.kind == MediaSourceKind::window)
                g_object_set(source, "xid", static_cast<gulong>(spec.xid), nullptr);
        }
        break;
    case MediaSourceKind::silence:
        source = make("audiotestsrc", error);
        // A live source produces at the pace of the clock, as a microphone does; otherwise it
        // would run as fast as the elements behind it accept data.
        if (source)
            g_object_set(source, "is-live", TRUE, "wave", 4 /* silence */, nullptr);
        break;
    case MediaSourceKind::testTone:
        source = make("audiotestsrc", error);
        if (source)
            g_object_set(source, "is-live", TRUE, "freq", spec.frequency, "volume", spec.volume,
                         nullptr);
        break;
    case MediaSourceKind::black:
    case MediaSourceKind::testPattern:
        source = make("videotestsrc", error);
        if (source) {
            g_object_set(source, "is-live", TRUE, nullptr);
            const QByteArray pattern = spec.kind == MediaSourceKind::black
                                           ? QByteArrayLiteral("black")
                                           : (spec.pattern.isEmpty() ? QByteArrayLiteral("smpte")
                                                                     : spec.pattern.toLatin1());
            // The pattern property is an enum, and this call converts the nick text to its value.
            // Black ignores spec.pattern.
            gst_util_set_object_arg(G_OBJECT(source), "pattern", pattern.constData());
        }
        break;
    case MediaSourceKind::custom: {
        GError* parseError = nullptr;
        // TRUE gives the parsed bin ghost pads for its unlinked ends, which the chain needs to
        // link it like a single element.
        source = gst_parse_bin_from_description(spec.description.toUtf8().constData(), TRUE,
                                                &parseError);
        // Only a null source counts as failure. The parser may return a bin together with an
        // error, in which case the bin is used and the error merely freed.
        if (!source && error)
            *error = QString::fromUtf8(parseError ? parseError->message : "bad description");
        if (parseError)
            g_error_free(parseError);
        break;
    }
    }
    return source;
}

} // namespace

GstElement* makeMediaSourceBin(const MediaSourceSpec& spec, const QString& name, QString* error)
{
    if (!ensureGstreamerReady()) {
        if (error)
            *error = QStringLiteral("GStreamer did not start");
        return nullptr;
    }
    GstElement* source = sourceElement(spec, error);
    if (!source)
        return nullptr;

    const QByteArray binName = name.toUtf8();
    GstElement* bin = gst_bin_new(binName.constData());
    GstCaps* caps = nullptr;
    QList<GstElement*> chain{source};
    bool ok = true;
    // Goes on after a missing element, so chain holds just those that exist and the clean-up below
    // can walk it without null checks. If several are missing, *error names the last.
    const auto add = [&](const char* factory) {
        GstElement* element = make(factory, error);
        ok = ok && element;
        if (element)
            chain.append(element);
    };
    if (spec.isVideo()) {
        add("videoconvert");
        add("videoscale");
        add("videorate");
        // A rate of zero or less becomes 15, so fps 0 asks for 15/1. Only the generated pictures
        // get a width and height in their caps; a camera or screen keeps the size it delivers.
        const int fps = spec.fps > 0 ? spec.fps : 15;
        if (spec.kind == MediaSourceKind::testPattern || spec.kind == MediaSourceKind::black)
            caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width",
                                       G_TYPE_INT, spec.width, "height", G_TYPE_INT, spec.height,
                                       "framerate", GST_TYPE_FRACTION, fps, 1, nullptr);
        else
            caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420",
                                       "framerate", GST_TYPE_FRACTION, fps, 1, nullptr);
    } else {
        add("audioconvert");
        add("audioresample");
        caps = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "rate",
                                   G_TYPE_INT, 48000, "channels", G_TYPE_INT, 2, nullptr);
    }
    add("capsfilter");
    if (!ok) {
        // Nothing has been added to the bin yet, so each element still holds its own reference and
        // must be released singly. Once they are added, releasing the bin would be enough.
        for (GstElement* element : chain)
            gst_object_unref(element);
        gst_object_unref(bin);
        gst_caps_unref(caps);
        return nullptr;
    }
    // The caps filter was added last, so chain.last() is it. The property keeps its own reference
    // to the caps, and the one made here is given up.
    g_object_set(chain.last(), "caps", caps, nullptr);
    gst_caps_unref(caps);
    // The bin takes ownership of each element. This comes before linking because pads can only be
    // linked between elements with the same parent.
    for (GstElement* element : chain)
        gst_bin_add(GST_BIN(bin), element);
    // Links neighbours in order. A video chain has five elements, so i runs from 0 to 3 and makes
    // four links; the bound i + 1 keeps the last element from looking past the end.
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        gst_element_link(chain[i], chain[i + 1]);
    // The filter's output becomes the bin's own "src", the one pad callers link to. The ghost pad
    // holds its target itself, so the reference fetched here can go.
    GstPad* pad = gst_element_get_static_pad(chain.last(), "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", pad));
    gst_object_unref(pad);
    return bin;
}

} // namespace tessaro

namespace tessaro {

QString probeMediaSource(const MediaSourceSpec& spec)
{
    QString error;
    GstElement* bin = makeMediaSourceBin(spec, QStringLiteral("probe"), &error);
    if (!bin)
        return error;
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    // With async off, the sink changes state without waiting for a first buffer, and with sync off
    // it does not hold buffers back for the clock.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), bin, sink, nullptr);
    gst_element_link(bin, sink);
    // Must come before the state change below, which is what starts the streaming tasks.
    adoptStreamingTasksOf(pipeline);
    const GstStateChangeReturn result = gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // A device that cannot open fails its state change at once and has put its
    // error on the bus by then; no waiting is needed.
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    // The bus error comes first because it carries the element's own text. A failure without one
    // gets a general text from describe(), such as "the camera did not start".
    if (message) {
        GError* gerror = nullptr;
        gst_message_parse_error(message, &gerror, nullptr);
        error = QString::fromUtf8(gerror ? gerror->message : "error");
        if (gerror)
            g_error_free(gerror);
        gst_message_unref(message);
    } else if (result == GST_STATE_CHANGE_FAILURE) {
        error = QStringLiteral("the %1 did not start").arg(spec.describe());
    }
    gst_object_unref(bus);
    // A pipeline has to be back in the NULL state before its last reference goes. It owns the bin
    // and the sink, so they end with it.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return error;
}

} // namespace tessaro
