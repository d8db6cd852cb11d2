#pragma once

#include "core/util/owner_guard.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <utility>

namespace tessaro {

namespace detail {
void logSpawnFailure(const QString& tag, const char* what);

template<typename T>
QCoro::Task<> runDetached(QCoro::Task<T> task, QString tag)
{
    try {
        co_await std::move(task);
    } catch (const OwnerGone&) {
        // The owner went away first; nothing left to do or report.
    } catch (const std::exception& e) {
        logSpawnFailure(tag, e.what());
    } catch (...) {
        logSpawnFailure(tag, nullptr);
    }
}
} // namespace detail

// Starts work that nobody awaits. A failure is logged once under tag and never
// rethrown, so it cannot cross the event loop.
template<typename T>
void spawn(QCoro::Task<T>&& task, const QString& tag)
{
    detail::runDetached<T>(std::move(task), tag);
}

} // namespace tessaro
