#pragma once

#include "core/i18n/translate.h"
#include "core/platform/desktop_window_args.h"

#include <QSize>

namespace tessaro {

class WindowContainer;
class WindowContext;

// The title of a child window: the title argument; else, for the web kind,
// the host of its address; else the text of "melodeck.title".
[[nodiscard]] QString childWindowTitle(const DesktopWindowArgs& args, const Translate& translate);
// The size of a child window of that kind (the call window by its media).
[[nodiscard]] QSize childWindowSize(const DesktopWindowArgs& args);

// The values a child window's container replaces: no desktop features (its
// pages use the phone layout), the desktop shell and the link window on, and
// for the web window, that it hosts web pages itself.
void overrideChildWindowValues(WindowContainer& container, DesktopWindowKind kind);

// Starts the child window of context from its entry arguments
// ({"multi_window", id, descriptor}). False, with nothing done, when none of
// them decodes. Otherwise the answer is true: the window gets its replaced
// values at once, then opens the preference store, the music store and its
// translations (nothing else: no session, no sync, no notices), loads its
// root, and titles, sizes, centres and shows itself through its native
// channel. A window whose stores or translations fail logs one line and closes.
bool runDesktopChildWindow(WindowContext& context);

} // namespace tessaro
