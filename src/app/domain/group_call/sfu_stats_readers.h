#pragma once

#include "core/webrtc/peer_connection.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tessaro {

// Readings of a connection's statistics for the room engine: the loudness
// of each received sound and a counter of each received picture stream, by
// mid. Only "inbound-rtp" entries with a mid count; their kind is "kind",
// else "mediaType", read as text.

// mid -> "audioLevel" (else "audio_level") of each received audio stream,
// kept only when it reads as a finite number from 0 to 1.
[[nodiscard]] QHash<QString, double> sfuAudioLevelsOf(const QList<PeerStatsEntry>& reports);

// mid -> the first of "framesReceived", "framesDecoded", "bytesReceived",
// "packetsReceived" that reads as a finite number, rounded half away from
// zero; a video entry with none of them is left out. Pictures received come
// first: a slow receiver drops pictures it cannot decode in time, and a
// screen whose sharer stopped must read as stopped by what the network
// brings, not by what the receiver managed to draw.
[[nodiscard]] QHash<QString, qint64>
sfuInboundVideoCountersOf(const QList<PeerStatsEntry>& reports);

} // namespace tessaro
