/*
 * Allocates the unset string and, on Linux, asks the kernel to back a large one with huge pages,
 * so that filling it takes fewer page faults.
 */
#include "strip/textbuffer.h"

#if defined(__linux__)
#include <sys/mman.h>

#include <cstdint>
#endif

namespace peelmark {

QString UninitializedText(qsizetype size)
{
    QString text(size, Qt::Uninitialized);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t HugePage = 2 * 1024 * 1024;
    if (size_t(size) * sizeof(char16_t) >= 4 * HugePage) {
        const auto begin = reinterpret_cast<std::uintptr_t>(text.constData());
        // Rounded inwards to whole huge pages: a buffer from 3 MB to 13 MB gives 4 MB to 12 MB.
        const std::uintptr_t first = (begin + HugePage - 1) & ~(HugePage - 1);
        const std::uintptr_t last = (begin + size_t(size) * sizeof(char16_t)) & ~(HugePage - 1);
        if (last > first)
            madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
    }
#endif
    return text;
}

} // namespace peelmark
