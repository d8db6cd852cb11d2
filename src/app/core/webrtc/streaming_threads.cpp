#include "core/webrtc/streaming_threads.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tessaro {

namespace {

struct TaskStart {
    GstTaskPoolFunction function;
    gpointer data;
};

gpointer runTask(gpointer start)
{
    const std::unique_ptr<TaskStart> task(static_cast<TaskStart*>(start));
    task->function(task->data);
    return nullptr;
}

// The thread each task last started on, until it is joined. GStreamer gets
// a serial number for it, never reused, so a handle it joins late can never
// name a newer thread.
struct TaskThread {
    std::uintptr_t id;
    gpointer task;
    GThread* thread;
};

struct TaskThreads {
    std::mutex mutex;
    std::uintptr_t lastId = 0;
    std::vector<TaskThread> threads;

    // Whoever takes a thread out joins it, once.
    template<typename Match>
    GThread* take(Match match)
    {
        std::lock_guard lock(mutex);
        const auto it = std::find_if(threads.begin(), threads.end(), match);
        if (it == threads.end())
            return nullptr;
        GThread* thread = it->thread;
        threads.erase(it);
        return thread;
    }
};

TaskThreads& taskThreads()
{
    static TaskThreads threads;
    return threads;
}

// GStreamer pushes a task with the task itself as its data, holding the
// task's lock, and joins it only after the push returned.
gpointer pushTask(GstTaskPool*, GstTaskPoolFunction function, gpointer task, GError** error)
{
    // A task that stopped by itself and starts again without being joined
    // drops the handle of its last thread. That thread has left the task (it
    // starts again only after that) and is only returning, so it is joined
    // here rather than left behind.
    if (GThread* previous =
            taskThreads().take([task](const TaskThread& t) { return t.task == task; }))
        g_thread_join(previous);
    auto* start = new TaskStart{function, task};
    GThread* thread = g_thread_try_new("gst-task", runTask, start, error);
    if (!thread) {
        delete start;
        return nullptr;
    }
    TaskThreads& threads = taskThreads();
    std::lock_guard lock(threads.mutex);
    const std::uintptr_t id = ++threads.lastId;
    threads.threads.push_back({id, task, thread});
    return reinterpret_cast<gpointer>(id);
}

// A thread already taken by a restart of its task was joined there; this
// join then returns at once, as a join of GStreamer's own pool always does.
void joinTask(GstTaskPool*, gpointer handle)
{
    const auto id = reinterpret_cast<std::uintptr_t>(handle);
    if (GThread* thread = taskThreads().take([id](const TaskThread& t) { return t.id == id; }))
        g_thread_join(thread);
}

GstTaskPool* joiningPool()
{
    static GstTaskPool* const pool = [] {
        const GType type = g_type_register_static_simple(
            GST_TYPE_TASK_POOL, "TessaroJoiningTaskPool", sizeof(GstTaskPoolClass),
            [](gpointer klass, gpointer) {
                auto* pool = static_cast<GstTaskPoolClass*>(klass);
                pool->prepare = [](GstTaskPool*, GError**) {};
                pool->cleanup = [](GstTaskPool*) {};
                pool->push = pushTask;
                pool->join = joinTask;
            },
            sizeof(GstTaskPool), nullptr, GTypeFlags(0));
        auto* made = static_cast<GstTaskPool*>(g_object_new(type, nullptr));
        gst_object_ref_sink(made);
        return made;
    }();
    return pool;
}

GstBusSyncReply adoptAndPass(GstBus*, GstMessage* message, gpointer)
{
    adoptStreamingTask(message);
    return GST_BUS_PASS;
}

} // namespace

bool adoptStreamingTask(GstMessage* message)
{
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_STREAM_STATUS)
        return false;
    GstStreamStatusType type;
    GstElement* owner = nullptr;
    gst_message_parse_stream_status(message, &type, &owner);
    if (type != GST_STREAM_STATUS_TYPE_CREATE)
        return false;
    const GValue* object = gst_message_get_stream_status_object(message);
    if (!object || G_VALUE_TYPE(object) != GST_TYPE_TASK)
        return false;
    gst_task_set_pool(GST_TASK(g_value_get_object(object)), joiningPool());
    return true;
}

void adoptStreamingTasksOf(GstElement* pipeline)
{
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, adoptAndPass, nullptr, nullptr);
    gst_object_unref(bus);
}

} // namespace tessaro
