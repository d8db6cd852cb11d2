/*
 * Keeps a window's running count of desktop frames and tells observers when it changes.
 */
#include "core/platform/desktop_frame_count.h"

#include "core/platform/window_container.h"

namespace tessaro {

void DesktopFrameCount::add(int delta)
{
    // A zero delta emits nothing, so bindings are not re-evaluated.
    if (delta == 0)
        return;
    count_ += delta;
    emit countChanged();
}

const Provider<DesktopFrameCount> desktopFrameActiveProvider{
    QStringLiteral("desktopFrameActive"),
    [](WindowContainer&) { return std::make_unique<DesktopFrameCount>(); }};

} // namespace tessaro
