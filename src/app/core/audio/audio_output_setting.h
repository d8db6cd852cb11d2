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
        // No output at all: playback runs its course without sound.
        none,
    };

    Kind kind = Kind::systemDefault;
    // The device for Kind::device.
    QAudioDevice device;
    // 0..1.
    float volume = 1.0f;
};

} // namespace tessaro
