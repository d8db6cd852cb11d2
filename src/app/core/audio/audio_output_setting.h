#pragma once

#include <QAudioDevice>

namespace tessaro {

// Where the players of a factory send their sound. Injected, because a
// machine without a sound device (CI, a server) still has to play.
struct AudioOutputSetting {
    enum class Kind {
        // The system's default output, followed as it changes.
        systemDefault,
        // One given device.
        device,
        // Silence: playback runs its course, muted, on no particular device.
        // (QtMultimedia cannot play without any output: the stream stops
        // with an error, so this is a muted output rather than none.)
        none,
    };

    Kind kind = Kind::systemDefault;
    // The device for Kind::device.
    QAudioDevice device;
    // 0..1.
    float volume = 1.0f;
};

} // namespace tessaro
