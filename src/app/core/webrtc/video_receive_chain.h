#pragma once

#include <QList>

#include <gst/gst.h>

namespace tessaro {

// The elements that turn one incoming VP8 stream (webrtcbin's RTP packets)
// into decoded pictures, unlinked, in link order: the first takes the RTP
// packets, the last hands out raw video for a converter and a sink.
//
// A receiver that cannot keep up (a slow machine, a busy core) drops late
// pictures instead of queueing them: the picture may go choppy, never late.
// In front of the depayloader a leaky queue keeps at most a short stretch of
// packets and lets the oldest go; the depayloader then waits for the next
// keyframe and asks the sender for one, so a dropped packet never shows as
// a broken picture. (A plain queue there, once full, held up webrtcbin's
// jitter buffer, which then kept every packet: the picture fell further
// behind for as long as the stream lasted.) Behind the decoder a second
// leaky queue keeps only the newest picture, so a slow converter or sink
// never holds the decoder up and costs no keyframe.
struct VideoReceiveChain {
    QList<GstElement*> elements;   // floating references
    GstElement* decoder = nullptr; // one of them
};

// The longest stretch of packets, by their timestamps, held for a decoder
// that is busy (webrtcbin's jitter buffer stamps every packet it hands out).
inline constexpr GstClockTime kVideoPacketBacklog = 200 * GST_MSECOND;

// Throws PeerConnectionError naming an element that is not installed.
VideoReceiveChain makeVideoReceiveChain();

// A buffer and buffer-list probe for webrtcbin's src pad: counts into the
// std::atomic<qint64> it is given each RTP packet that ends a picture (its
// marker bit set), so pictures are counted as they come from the network,
// whatever the decoder manages to make of them.
GstPadProbeReturn countPictureEnds(GstPad* pad, GstPadProbeInfo* info, gpointer counter);

} // namespace tessaro
