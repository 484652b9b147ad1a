#include "platform/heaptuning.h"

// Any C library header defines __GLIBC__ on glibc; without one, the checks
// below would quietly compile to nothing.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace peelmark {

void TuneHeapForLargeDocuments()
{
#if defined(__GLIBC__)
    // Grow the heap 64 MiB at a time, and give memory back only in steps
    // of that size, instead of moving the break for every few pages.
    constexpr int kStep = 64 * 1024 * 1024;
    mallopt(M_TOP_PAD, kStep);
    mallopt(M_TRIM_THRESHOLD, kStep);
    // glibc's largest setting: texts of 16 million characters. A batch of
    // 10 MiB pages runs about 1.6 times as fast. Larger blocks are still
    // mapped on their own and given back whole when freed.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
#endif
}

void ShareHeapBetweenThreads()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace peelmark
