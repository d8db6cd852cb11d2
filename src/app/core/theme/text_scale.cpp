/*
 * Provides a fixed text scale of 1.0; the container passed in is not used.
 */
#include "core/theme/text_scale.h"

#include "core/platform/window_container.h"

namespace tessaro {

const Provider<double> systemTextScaleProvider{
    QStringLiteral("systemTextScale"), [](WindowContainer&) { return std::make_unique<double>(1.0); }};

} // namespace tessaro
