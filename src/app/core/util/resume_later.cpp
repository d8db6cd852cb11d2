#include "core/util/resume_later.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <memory>
#include <utility>

namespace tessaro {
namespace {

// One call's coroutines, resumed by its own posted event so that each keeps
// its place among the other events, or by the teardown when that event is
// dropped unrun.
struct Batch {
    std::vector<std::coroutine_handle<>> handles;
    bool taken = false;
};

std::vector<std::shared_ptr<Batch>>& pending()
{
    static std::vector<std::shared_ptr<Batch>> batches;
    return batches;
}

// Coroutines waiting for a call from another thread, by key, in the order
// they began to wait.
struct Waiting {
    std::uint64_t key;
    std::function<void()> end;
};

std::vector<Waiting>& waiting()
{
    static std::vector<Waiting> calls;
    return calls;
}

bool tearingDown = false;

void run(const std::shared_ptr<Batch>& batch)
{
    if (batch->taken)
        return;
    batch->taken = true;
    std::erase(pending(), batch);
    for (auto handle : batch->handles)
        handle.resume();
}

void resumeAtTeardown()
{
    tearingDown = true;
    // A resumed coroutine may hand over more (an owner it frees abandons its
    // own waiters) or wait for another call on its way out: those end here
    // too, after it has returned.
    while (!pending().empty() || !waiting().empty()) {
        if (!pending().empty()) {
            const std::shared_ptr<Batch> batch = pending().front();
            run(batch);
            continue;
        }
        const std::function<void()> end = std::move(waiting().front().end);
        waiting().erase(waiting().begin());
        end();
    }
    tearingDown = false;
}

// The application, once its teardown is set to end what is left; null
// without one.
QCoreApplication* drainingApplication()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    static QPointer<QCoreApplication> drainsAtTeardown;
    if (drainsAtTeardown != app) {
        drainsAtTeardown = app;
        qAddPostRoutine(resumeAtTeardown);
    }
    return app;
}

} // namespace

void resumeLater(std::vector<std::coroutine_handle<>> handles)
{
    if (handles.empty())
        return;
    QCoreApplication* app = drainingApplication();
    if (!app)
        return;
    auto batch = std::make_shared<Batch>();
    batch->handles = std::move(handles);
    pending().push_back(batch);
    // While the application goes, the running teardown takes it: an event
    // posted now would be dropped unhandled.
    if (!tearingDown)
        QMetaObject::invokeMethod(app, [batch] { run(batch); }, Qt::QueuedConnection);
}

std::uint64_t endAtTeardown(std::function<void()> end)
{
    QCoreApplication* app = drainingApplication();
    if (!app || QThread::currentThread() != app->thread())
        return 0;
    static std::uint64_t lastKey = 0;
    waiting().push_back({++lastKey, std::move(end)});
    return lastKey;
}

void forgetAtTeardown(std::uint64_t key)
{
    if (key == 0)
        return;
    std::erase_if(waiting(), [key](const Waiting& w) { return w.key == key; });
}

} // namespace tessaro
