#include "core/util/resume_later.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

namespace tessaro {
namespace {

std::vector<std::coroutine_handle<>>& queued()
{
    static std::vector<std::coroutine_handle<>> handles;
    return handles;
}

bool turnPosted = false;
bool tearingDown = false;

void resumeQueued()
{
    turnPosted = false;
    // A resumed coroutine may hand over more (an owner it frees abandons its
    // own waiters): those run in this same turn, after it has returned.
    while (!queued().empty()) {
        const std::vector<std::coroutine_handle<>> batch = std::exchange(queued(), {});
        for (auto handle : batch)
            handle.resume();
    }
}

void resumeAtTeardown()
{
    tearingDown = true;
    resumeQueued();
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
    auto& waiting = queued();
    waiting.insert(waiting.end(), handles.begin(), handles.end());
    // While the application goes, the running drain takes them: an event
    // posted now would be dropped unhandled.
    if (!turnPosted && !tearingDown) {
        turnPosted = true;
        QMetaObject::invokeMethod(app, &resumeQueued, Qt::QueuedConnection);
    }
}

} // namespace tessaro
