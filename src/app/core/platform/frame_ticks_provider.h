#pragma once

#include "core/platform/provider.h"
#include "core/util/frame_ticks.h"

namespace tessaro {

// The window's frame ticks: work done once a frame however often it is
// asked for. Real time, not the window's clock: a frame is the screen's.
extern const Provider<FrameTicks> frameTicksProvider;

} // namespace tessaro
