#pragma once

#include <QString>

#include <functional>
#include <optional>

typedef struct _GstElement GstElement;

namespace tessaro {

// Where the sound or picture of an outgoing track comes from. Production
// code names devices; the test patterns are only ever chosen by a caller
// that asks for them, never as a stand-in for a device that failed.
enum class MediaSourceKind {
    microphone,    // pulsesrc (PipeWire's pulse server on current desktops)
    computerSound, // the default sink's monitor through pulsesrc
    camera,        // v4l2src
    screen,        // ximagesrc of the whole X11 screen
    window,        // ximagesrc of one X11 window (xid)
    silence,       // the stand-in while a track sends nothing
    black,         // the picture while the camera is off
    testTone,      // audiotestsrc sine
    testPattern,   // videotestsrc
    custom,        // a fixed element description given by code (tests: a failing device)
};

struct MediaSourceSpec {
    MediaSourceKind kind = MediaSourceKind::silence;
    QString device;       // pulse source or v4l2 device; empty: the default
    quint64 xid = 0;      // window capture
    QString display;      // screen and window capture: the X11 display, empty for $DISPLAY
    double volume = 0.3;  // testTone
    double frequency = 440;
    QString pattern;      // testPattern: videotestsrc pattern nick, empty = smpte
    int width = 320;      // testPattern, black
    int height = 240;
    int fps = 15;
    QString description;  // custom

    [[nodiscard]] bool isVideo() const;
    [[nodiscard]] QString describe() const;

    static MediaSourceSpec of(MediaSourceKind kind);
    static MediaSourceSpec tone(double frequency, double volume);
    static MediaSourceSpec picture(int width, int height, const QString& pattern = {});
    static MediaSourceSpec windowCapture(quint64 xid);
    static MediaSourceSpec customSource(bool video, const QString& description);

    bool operator==(const MediaSourceSpec&) const = default;

private:
    bool customVideo_ = false;
};

// A bin with one ghost "src" pad giving raw audio (48 kHz stereo S16) or raw
// video (I420 at the spec's rate) from the source the spec names. Device
// names and window ids are set as properties, never spliced into a pipeline
// text. Null with the reason in *error when an element is missing.
[[nodiscard]] GstElement* makeMediaSourceBin(const MediaSourceSpec& spec, const QString& name,
                                             QString* error);

// Starts the source once on its own and stops it again: the error text of a
// missing or refused device, or empty when it delivered.
[[nodiscard]] QString probeMediaSource(const MediaSourceSpec& spec);

// gst_init once; false when GStreamer cannot start.
bool ensureGstreamerReady();

// What the process does once the last call's pipelines are gone: hands the
// heap's free pages back to the system and ends any idle GLib worker thread
// the calls left (their streaming tasks run on threads of their own, see
// streaming_threads.h; some elements still use GLib's pool).
void releaseCallLeftovers();

// Replaces what releaseCallLeftovers does (an empty function restores the
// real release): tests see when the process lets go of its calls.
void setCallLeftoversRelease(std::function<void()> release);

} // namespace tessaro
