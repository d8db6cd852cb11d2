#pragma once

#include "core/platform/provider.h"

namespace tessaro {

// Larger system text would break the phone layouts beyond this factor.
inline constexpr double kMaxTextScale = 1.3;

// The system's text scale factor; Linux has none, so 1.0.
extern const Provider<double> systemTextScaleProvider;

// The factor the root applies: the system's, at most kMaxTextScale (no lower bound).
[[nodiscard]] constexpr double cappedTextScale(double system)
{
    return system > kMaxTextScale ? kMaxTextScale : system;
}

} // namespace tessaro
