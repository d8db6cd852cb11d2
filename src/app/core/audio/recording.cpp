/*
 * Formats a recording's path, duration and size as one line of text.
 */
#include "core/audio/recording.h"

namespace tessaro {

QString Recording::toString() const
{
    return QStringLiteral("Recording(%1, %2ms, %3 B)").arg(path).arg(durationMs).arg(size);
}

} // namespace tessaro
