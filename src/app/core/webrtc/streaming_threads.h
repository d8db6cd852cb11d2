#pragma once

typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace tessaro {

// Where the streaming tasks of a pipeline run. GStreamer's own pool hands a
// stopped task's thread back to GLib, where it waits half a second for more
// work before it ends: a call's threads outlive the call, and a process that
// ends within that half second ends with them still on their way out. A
// pipeline that adopts its tasks runs each on a thread of its own, ended and
// joined when GStreamer joins the task, which it does for every task while
// the pipeline goes back to NULL: once that state change returns, no thread
// of the pipeline is left.

// Call from the pipeline's bus sync handler with every message, before the
// pipeline leaves NULL. True when the message announced a task (it is left
// for the handler to keep or drop as it does any other).
bool adoptStreamingTask(GstMessage* message);

// For a pipeline with no sync handler of its own: sets one that adopts the
// tasks and passes every message on to the bus.
void adoptStreamingTasksOf(GstElement* pipeline);

} // namespace tessaro
