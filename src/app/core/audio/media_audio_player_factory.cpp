/*
 * Builds audio players on request: the provider makes a factory from the window's application
 * folders and a default-constructed output setting, and create() hands both to each new player,
 * which the caller then owns.
 */
#include "core/audio/media_audio_player_factory.h"

#include "core/audio/media_audio_player.h"
#include "core/platform/app_paths_provider.h"
#include "core/platform/window_container.h"

namespace tessaro {

std::unique_ptr<AudioPlayer> MediaAudioPlayerFactory::create()
{
    return std::make_unique<MediaAudioPlayer>(paths_, output_);
}

const Provider<AudioPlayerFactory> audioPlayerFactoryProvider{
    QStringLiteral("audioPlayerFactory"), [](WindowContainer& c) {
        return std::make_unique<MediaAudioPlayerFactory>(c.read(appPathsProvider),
                                                         AudioOutputSetting{});
    }};

} // namespace tessaro
