#pragma once

#include <functional>

// Runs last() in the event loop when the server is told to stop (SIGTERM,
// as scripts/run stops it, SIGINT or SIGHUP), then ends the process as the
// signal would have: a stop costs nothing that the server keeps. Call once.
void onStopSignals(std::function<void()> last);
