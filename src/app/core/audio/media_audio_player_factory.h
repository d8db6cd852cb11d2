#pragma once

#include "core/audio/audio_output_setting.h"
#include "core/audio/audio_player_factory.h"
#include "core/util/app_paths.h"

namespace tessaro {

// Makes MediaAudioPlayers that may open local files in paths' folders and
// play to output.
class MediaAudioPlayerFactory final : public AudioPlayerFactory {
public:
    MediaAudioPlayerFactory(AppPaths paths, AudioOutputSetting output)
        : paths_(std::move(paths)), output_(std::move(output))
    {}

    [[nodiscard]] std::unique_ptr<AudioPlayer> create() override;

private:
    AppPaths paths_;
    AudioOutputSetting output_;
};

} // namespace tessaro
