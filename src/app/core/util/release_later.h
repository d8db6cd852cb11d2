#pragma once

#include <QRunnable>
#include <QThreadPool>

#include <utility>

namespace tessaro {

// Drops value on a pool thread instead of the caller's. For a large result
// of implicitly shared parts (a list of thousands of messages) whose last
// copy the main thread would otherwise free between two frames: freeing
// such a list took a long chat's page of history a third of its time on the
// main thread. Only for values no other thread writes to; Qt's shared data
// counts its references atomically, so copies may go on living here.
template <typename T> void releaseLater(T&& value)
{
    QThreadPool::globalInstance()->start(
        QRunnable::create([held = std::forward<T>(value)]() mutable { (void)held; }));
}

} // namespace tessaro
