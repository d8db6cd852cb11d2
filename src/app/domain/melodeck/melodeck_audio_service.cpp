#include "domain/melodeck/melodeck_audio_service.h"

#include "core/platform/window_container.h"

namespace tessaro {

QCoro::Task<> NoopMelodeckAudioService::init()
{
    co_return;
}

const Provider<MelodeckAudioService> melodeckAudioServiceProvider{
    QStringLiteral("melodeckAudioService"),
    [](WindowContainer&) { return std::make_unique<NoopMelodeckAudioService>(); }};

} // namespace tessaro
