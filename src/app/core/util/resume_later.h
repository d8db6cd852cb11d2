#pragma once

#include <coroutine>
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

} // namespace tessaro
