#include "platform/heaptuning.h"

#include <QByteArray>

#if defined(__GLIBC__)
#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>
#endif

namespace peelmark {

#if defined(__GLIBC__)
namespace {

// Holds the caller's GLIBC_TUNABLES across the restart: "-" when it was
// unset, otherwise "=" followed by its value.
constexpr char kSaved[] = "PEELMARK_SAVED_GLIBC_TUNABLES";
constexpr char kTunables[] = "GLIBC_TUNABLES";
// madvise(MADV_HUGEPAGE) on the heap.
constexpr char kHeapTunables[] = "glibc.malloc.hugetlb=1";

// True when the kernel gives huge pages to memory that asks for them, and
// does not already give them to all memory.
bool hugePagesOnRequest()
{
    FILE *file = fopen("/sys/kernel/mm/transparent_hugepage/enabled", "re");
    if (!file)
        return false;
    char line[128] = {};
    const bool read = fgets(line, sizeof line, file) != nullptr;
    fclose(file);
    return read && strstr(line, "[madvise]") != nullptr;
}

// The path this process was started with, when it was started directly: not
// through the dynamic loader (the running file is then the loader, not the
// file named) and not under valgrind.
const char *directStartPath()
{
    // valgrind reports its client as the running file, but would run a
    // restarted client without its tools; it preloads its core into it.
    if (const char *preload = getenv("LD_PRELOAD"); preload && strstr(preload, "vgpreload"))
        return nullptr;
    const char *path = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
    if (!path)
        return nullptr;
    char *named = realpath(path, nullptr);
    char *running = realpath("/proc/self/exe", nullptr);
    const bool same = named && running && strcmp(named, running) == 0;
    free(named);
    free(running);
    return same ? path : nullptr;
}

// Puts GLIBC_TUNABLES back as the caller had it, from the value saved for
// the restart, and removes the saved value.
void restoreCallerTunables()
{
    const char *saved = getenv(kSaved);
    if (saved && saved[0] == '=')
        setenv(kTunables, saved + 1, 1);
    else
        unsetenv(kTunables);
    unsetenv(kSaved);
}

} // namespace
#endif

void TuneHeapForLargeDocuments(char **argv, qint64 inputSize)
{
#if defined(__GLIBC__)
    // Grow the heap 64 MiB at a time, and give memory back only in steps
    // of that size, instead of moving the break for every few pages.
    constexpr int kStep = 64 * 1024 * 1024;
    mallopt(M_TOP_PAD, kStep);
    mallopt(M_TRIM_THRESHOLD, kStep);
    // Blocks up to 32 MiB (glibc's largest setting: texts of 16 million
    // characters) come from the heap, so that one document reuses the memory
    // of the one before (a batch, Auto Strip) instead of mapping fresh pages
    // and faulting them in one by one: a batch of 10 MiB pages runs about
    // 1.6 times as fast. Larger blocks are still mapped and given back whole.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);

    if (getenv(kSaved)) {
        // The restarted process: glibc has read the tunables; hand the
        // environment on as the caller gave it.
        restoreCallerTunables();
        return;
    }

    const char *tunables = getenv(kTunables);
    if (inputSize < kLargeInput || (tunables && strstr(tunables, "glibc.malloc.hugetlb")) || !hugePagesOnRequest())
        return;
    const char *path = directStartPath();
    if (!path)
        return;
    const QByteArray saved = tunables ? QByteArray("=").append(tunables) : QByteArray("-");
    const QByteArray combined = tunables && *tunables ? QByteArray(tunables).append(':').append(kHeapTunables)
                                                      : QByteArray(kHeapTunables);
    setenv(kSaved, saved.constData(), 1);
    setenv(kTunables, combined.constData(), 1);
    execv(path, argv);
    // Still here: the restart failed; run on with the default heap.
    restoreCallerTunables();
#else
    Q_UNUSED(argv);
    Q_UNUSED(inputSize);
#endif
}

} // namespace peelmark
