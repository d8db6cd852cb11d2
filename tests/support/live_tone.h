#pragma once

#include "core/webrtc/media_source.h"

#include <QString>

typedef struct _GstElement GstElement;

namespace tessaro::test {

// A test tone whose loudness changes while a call sends it. The sender of a
// call builds its own source from a spec, out of the test's reach; so the
// tone plays in a pipeline of its own into an inter-pipeline channel named
// after it, and the microphone spec reads that channel: setVolume reaches
// every sender at once.
class LiveTone {
public:
    // channel: unique in the process.
    LiveTone(QString channel, double frequency, double volume);
    ~LiveTone();
    LiveTone(const LiveTone&) = delete;
    LiveTone& operator=(const LiveTone&) = delete;

    // False when GStreamer or the inter elements are missing.
    [[nodiscard]] bool playing() const { return tone_ != nullptr; }
    // What a call's microphone reads: the channel, as a live source.
    [[nodiscard]] MediaSourceSpec microphone() const;
    void setVolume(double volume);
    [[nodiscard]] double volume() const { return volume_; }

private:
    QString channel_;
    double volume_;
    GstElement* pipeline_ = nullptr;
    GstElement* tone_ = nullptr;
};

} // namespace tessaro::test
