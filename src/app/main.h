#pragma once

#include "tessaro_host_api.h"

#include <QStringList>

namespace tessaro {

class WindowHub;

// The entry routine of one window: the main window for empty args. Returns 0
// when the window is up.
int appMain(WindowHub& hub, const QStringList& args);

// The process's window hub, created on first use and ended before the
// application object goes away.
WindowHub& processWindowHub(const TessaroHost* host);

} // namespace tessaro
