#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <vector>

namespace tessaro {

// Resumes coroutines on a later turn of the application's event loop, never
// inside the call that hands them over. For waiters of an owner that is being
// destroyed: by the time they run, its destructor has returned. Those still
// queued when the application object goes are resumed from its destructor,
// so none is left suspended (and leaked) because the loop stopped first.
// Without an application object nothing will ever turn the loop: the
// coroutines stay suspended and go with the process.
// Coroutines of the application's thread only.
void resumeLater(std::vector<std::coroutine_handle<>> handles);

// For a coroutine of the application's thread that waits for a call queued
// to it from another thread (a database worker's reply): the stopping loop
// drops such a call unrun, and the coroutine would stay suspended. Should the
// application go while the coroutine still waits, its teardown calls end()
// once, which must resume the coroutine so that it ends (its await throws).
// The arriving call lets go of it with forgetAtTeardown. Returns the key for
// that, or 0 when nothing is kept: off the application's thread, or without
// an application (nothing will ever turn the loop).
std::uint64_t endAtTeardown(std::function<void()> end);
void forgetAtTeardown(std::uint64_t key);

} // namespace tessaro
