#include "domain/melodeck/melodeck_audio_service.h"

#include "core/platform/window_container.h"
#include "domain/melodeck/melodeck_audio_handler.h"

namespace tessaro {

// Only the main window's start-up calls init(), so a child window never gets
// a handler.
const Provider<MelodeckAudioService> melodeckAudioServiceProvider{
    QStringLiteral("melodeckAudioService"), [](WindowContainer& c) {
        return std::make_unique<MelodeckAudioHandlerService>(c.context());
    }};

} // namespace tessaro
