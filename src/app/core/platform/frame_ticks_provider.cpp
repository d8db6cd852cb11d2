/*
 * Gives each container that asks its own timer-driven source of frame ticks.
 */
#include "core/platform/frame_ticks_provider.h"

namespace tessaro {

const Provider<FrameTicks> frameTicksProvider{
    QStringLiteral("frameTicks"), [](WindowContainer&) { return std::make_unique<TimedFrameTicks>(); }};

} // namespace tessaro
