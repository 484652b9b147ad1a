#include "platform/heaptuning.h"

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
#endif
}

} // namespace peelmark
