#include "text/largetext.h"

#if defined(__linux__)
#include <sys/mman.h>

#include <cstdint>
#endif

namespace peelmark::detail {

QString UninitializedLargeText(qsizetype size)
{
    QString text(size, Qt::Uninitialized);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    const std::uintptr_t bytes = std::uintptr_t(size) * sizeof(char16_t);
    if (bytes >= 4 * kHugePage) {
        // Only the whole huge pages inside the block; the rest stays as it is.
        const auto begin = reinterpret_cast<std::uintptr_t>(text.constData());
        const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
        if (last > first)
            madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
    }
#endif
    return text;
}

} // namespace peelmark::detail
