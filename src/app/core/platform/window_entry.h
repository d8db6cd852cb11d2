#pragma once

namespace tessaro {

class WindowContext;

// The start of a window the hub has just created, by its arguments. The
// hub's default entry; it is defined by the application on top of every
// layer (main.cpp), which knows the windows there are.
int runWindow(WindowContext& context);

} // namespace tessaro
