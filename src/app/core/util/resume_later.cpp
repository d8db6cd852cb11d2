#include "core/util/resume_later.h"

#include <QCoreApplication>
#include <QPointer>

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
    // own waiters): those run here too, after it has returned.
    while (!pending().empty()) {
        const std::shared_ptr<Batch> batch = pending().front();
        run(batch);
    }
    tearingDown = false;
}

} // namespace

void resumeLater(std::vector<std::coroutine_handle<>> handles)
{
    if (handles.empty())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    static QPointer<QCoreApplication> drainsAtTeardown;
    if (drainsAtTeardown != app) {
        drainsAtTeardown = app;
        qAddPostRoutine(resumeAtTeardown);
    }
    auto batch = std::make_shared<Batch>();
    batch->handles = std::move(handles);
    pending().push_back(batch);
    // While the application goes, the running teardown takes it: an event
    // posted now would be dropped unhandled.
    if (!tearingDown)
        QMetaObject::invokeMethod(app, [batch] { run(batch); }, Qt::QueuedConnection);
}

} // namespace tessaro
