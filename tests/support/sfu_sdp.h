#pragma once

#include <QList>
#include <QString>

namespace tessaro::test {

// What the forwarder needs to know of one m-line of a session description.
struct SfuSdpMedia {
    QString kind; // "audio", "video", or what the m= line names
    QString mid;
    // Neither rejected (port 0 without a=bundle-only) nor recvonly or
    // inactive.
    bool sends = true;
    bool portZero = false;
    bool bundleOnly = false;
    QString direction = QStringLiteral("sendrecv");
    bool hasSsrc = false;
    // The payload type of the codec the forwarder speaks on this kind
    // (Opus for audio, VP8 for video), or -1 when it is not offered.
    int payloadType = -1;
};

// The m-lines of a description in order; empty when the text is not one.
[[nodiscard]] QList<SfuSdpMedia> sfuSdpMedia(const QString& sdp);

// Why a description from a client cannot be used, or "" when it can: empty,
// oversized, not SDP, a line broken by a lone CR or LF (a candidate smuggling
// a second line), no m-line, an m-line without a mid, a duplicate mid, a kind
// other than audio or video, a codec other than Opus or VP8, or a sending
// m-line without a=ssrc (webrtcbin would hand its packets to the wrong
// stream, because bundled streams are told apart by those lines alone).
[[nodiscard]] QString sfuSdpRefusal(const QString& sdp);

// The mid of m-line `index`, "" when there is no such line.
[[nodiscard]] QString sfuSdpMidAt(const QString& sdp, int index);

} // namespace tessaro::test
