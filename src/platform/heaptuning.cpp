#include "platform/heaptuning.h"

#include <QByteArray>
#include <QtGlobal>

#if defined(__GLIBC__)
#include <unistd.h>
#endif

namespace peelmark {

void TuneHeapForLargeDocuments(char **argv)
{
#if defined(__GLIBC__)
    static const char marker[] = "PEELMARK_HEAP_TUNED";
    if (qEnvironmentVariableIsSet(marker))
        return;
    qputenv(marker, "1");

    // hugetlb=1: madvise(MADV_HUGEPAGE) on the heap; top_pad: grow it 64 MiB at a time.
    QByteArray tunables = qgetenv("GLIBC_TUNABLES");
    if (tunables.contains("glibc.malloc.hugetlb"))
        return;
    if (!tunables.isEmpty())
        tunables += ':';
    tunables += "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=67108864";
    qputenv("GLIBC_TUNABLES", tunables);
    execv("/proc/self/exe", argv);
    // Still here: the restart failed; run on with the default heap.
#else
    Q_UNUSED(argv);
#endif
}

} // namespace peelmark
