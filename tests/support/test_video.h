#pragma once

#include <QString>

namespace tessaro::test {

// Writes a small VP8/WebM video of that many seconds (32 x 32 px, one
// frame a second, a moving test pattern) to path, as a camera's file would
// be; false when GStreamer could not write it.
bool writeTestVideo(const QString& path, int seconds);

} // namespace tessaro::test
