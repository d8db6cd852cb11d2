#pragma once

#include "core/audio/audio_player.h"
#include "core/platform/provider.h"

#include <memory>

namespace tessaro {

// Makes players on demand, so a service creates its players lazily and a
// test hands it fakes.
class AudioPlayerFactory {
public:
    virtual ~AudioPlayerFactory() = default;
    [[nodiscard]] virtual std::unique_ptr<AudioPlayer> create() = 0;
};

// The window's players: MediaAudioPlayer on the system's default output.
extern const Provider<AudioPlayerFactory> audioPlayerFactoryProvider;

} // namespace tessaro
