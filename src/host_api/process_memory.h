#pragma once

// How the host sets up the process's memory before anything allocates.
// Benchmarks that stand in for the host call it too, so that they measure
// the process the host runs.

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace tessaro_host {

// glibc raises its mmap threshold to the size of each large block freed (up
// to 32 MiB). After that, the big passing buffers of a list sync (the
// reply, its parsed document, the thousands of rows read and written) come
// from the heap, and the heap keeps their pages once they are freed: about
// 12 MiB held for nothing after a chat's first open over 5,000
// conversations. A fixed threshold keeps such blocks in mappings of their
// own, which go back to the system when freed. Unlike trimming the heap, it
// takes no lock that other threads' allocations wait on. At 128 KiB the
// lists of a burst's deliveries were mapped and unmapped on the main thread
// too, which showed as longer stalls; from 1 MiB on they were not.
inline void tuneProcessMemory()
{
#ifdef M_MMAP_THRESHOLD
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

} // namespace tessaro_host
