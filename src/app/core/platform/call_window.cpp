/*
 * Accepts show and dismiss in any order and finishes both at once. The peer name and the video
 * flag are ignored, and no state links the two calls.
 */
#include "core/platform/call_window.h"

#include "core/platform/window_container.h"

namespace tessaro {

QCoro::Task<> NoopCallWindow::show(const QString&, bool)
{
    co_return;
}

QCoro::Task<> NoopCallWindow::dismiss()
{
    co_return;
}

const Provider<CallWindow> callWindowProvider{QStringLiteral("callWindow"), [](WindowContainer&) {
                                                  return std::make_unique<NoopCallWindow>();
                                              }};

} // namespace tessaro
