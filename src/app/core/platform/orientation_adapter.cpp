/*
 * Implements the desktop's lockPortrait, where the bare co_return makes the empty body a
 * coroutine, and the factory that creates the adapter.
 */
#include "core/platform/orientation_adapter.h"

#include "core/platform/window_container.h"

namespace tessaro {

QCoro::Task<> DesktopOrientationAdapter::lockPortrait()
{
    co_return;
}

const Provider<OrientationAdapter> orientationAdapterProvider{
    QStringLiteral("orientationAdapter"),
    [](WindowContainer&) { return std::make_unique<DesktopOrientationAdapter>(); }};

} // namespace tessaro
