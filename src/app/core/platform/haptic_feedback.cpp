/*
 * Supplies a vibration service whose impact finishes at once without doing anything, so callers
 * need no platform check.
 */
#include "core/platform/haptic_feedback.h"

#include "core/platform/window_container.h"

namespace tessaro {

QCoro::Task<> NoopHapticFeedback::mediumImpact()
{
    co_return;
}

const Provider<HapticFeedback> hapticFeedbackProvider{
    QStringLiteral("hapticFeedback"),
    [](WindowContainer&) { return std::make_unique<NoopHapticFeedback>(); }};

} // namespace tessaro
