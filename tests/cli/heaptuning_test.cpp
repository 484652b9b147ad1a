// The heap settings that let one document reuse the memory of the one before,
// checked against what the C library reports.
#include "platform/heaptuning.h"

#include <QByteArray>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace peelmark;

namespace {

// Under AddressSanitizer its own allocator serves the program instead.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)

// How many heaps (arenas) the C library has given the threads so far.
int HeapCount()
{
    char *report = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&report, &size);
    if (!stream)
        return -1;
    malloc_info(0, stream);
    std::fclose(stream);
    int count = 0;
    for (const char *p = report; (p = std::strstr(p, "<heap nr=")); ++p)
        ++count;
    std::free(report);
    return count;
}

TEST(HeapTuning, DocumentSizedBlocksComeFromTheOneSharedHeap)
{
    TuneHeapForLargeDocuments();
    ShareHeapBetweenThreads();
    const int heaps = HeapCount();
    const size_t mapped = mallinfo2().hblks;

    // A page of a few MiB as text: one block of many MiB, which by default
    // would be mapped on its own and faulted in again for every page.
    QByteArray text(20 << 20, Qt::Uninitialized);
    EXPECT_EQ(mallinfo2().hblks, mapped) << "the block was mapped on its own";

    // A converting thread takes its blocks from the same heap instead of
    // growing one of its own.
    QByteArray fromThread;
    std::unique_ptr<QThread> thread(QThread::create([&] { fromThread = QByteArray(1 << 20, 'x'); }));
    thread->start();
    ASSERT_TRUE(thread->wait(10000));
    EXPECT_EQ(HeapCount(), heaps) << "the thread got a heap of its own";
}

#endif

} // namespace
