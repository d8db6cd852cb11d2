#pragma once

#include "core/platform/window_entry.h"
#include "tessaro_host_api.h"

#include <QStringList>

namespace tessaro {

class WindowContext;
class WindowHub;

// The entry routine of one window: the main window for empty args, a child
// window for {"multi_window", id, descriptor}. Returns 0 when the window is
// up; arguments that name no window open none (the window closes again).
int appMain(WindowHub& hub, const QStringList& args);

// The process's window hub, created on first use and ended before the
// application object goes away.
WindowHub& processWindowHub(const TessaroHost* host);

} // namespace tessaro
