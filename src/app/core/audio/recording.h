#pragma once

#include <QString>

namespace tessaro {

// A finished voice recording.
struct Recording {
    // Absolute path of the audio file.
    QString path;
    // From start to stop, by the recorder's stopwatch (not read from the file).
    qint64 durationMs = 0;
    // The file's length in bytes; 0 when it could not be read.
    qint64 size = 0;

    // "Recording(<path>, <duration>ms, <size> B)"
    [[nodiscard]] QString toString() const;

    bool operator==(const Recording&) const = default;
};

} // namespace tessaro
