#pragma once

#include <QCoreApplication>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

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

// Hands the memory the heap holds free back to the system, a second after
// the first call (on a pool thread; calls meanwhile join it). glibc's malloc
// keeps what the program frees for its next allocations, and after work that
// allocated much and let it go (a catch-up's pages, a closed chat page and its
// rows, a closed window's engine) that stays resident: with 5,000
// conversations and a 30,000-message chat, 25 to 30 MiB of the main window's
// heap (bench_memory). The second lets the deletions that follow such work
// (deferred ones, lists freed on the pool) happen first.
inline void releaseFreedMemory()
{
#if defined(__GLIBC__)
    static std::atomic<bool> pending{false};
    auto* app = QCoreApplication::instance();
    if (!app || pending.exchange(true))
        return;
    QTimer::singleShot(1000, app, [] {
        pending = false;
        QThreadPool::globalInstance()->start(QRunnable::create([] { malloc_trim(0); }));
    });
#endif
}

} // namespace tessaro
