/*
 * Allocates strings without filling them and, for big ones, hints at huge pages before the
 * caller's first write.
 */
#include "text/largetext.h"

#if defined(__linux__)
#include <sys/mman.h>

#include <cstdint>
#endif

namespace peelmark::detail {

void AdviseHugePages(const void *data, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    // Blocks under 8 MiB skip the system call.
    if (bytes >= 4 * kHugePage) {
        // Only the whole huge pages inside the block; the rest stays as it is.
        const auto begin = reinterpret_cast<std::uintptr_t>(data);
        // Start rounds up and end down, so memory outside the block is never advised: 3 to 13 MiB
        // gives 4 to 12.
        const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
        if (last > first)
            madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
    }
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

QString UninitializedLargeText(qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    // The length is passed in bytes, two per code unit.
    AdviseHugePages(text.constData(), std::size_t(size) * sizeof(char16_t));
    return text;
}

} // namespace peelmark::detail
