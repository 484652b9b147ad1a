#pragma once

namespace peelmark {

// Sets glibc's heap up for documents of many megabytes, once at start-up:
// the heap grows and shrinks in big steps, and blocks of up to 32 MiB come
// from it, so that one document reuses the memory of the one before (a
// batch, Auto Strip) instead of mapping fresh pages and faulting them in one
// by one. Nothing else of the process or its environment changes.
void TuneHeapForLargeDocuments();

// Lets the threads that convert documents side by side share the one heap
// that TuneHeapForLargeDocuments sets up, instead of each growing a heap of
// its own that gives its pages back between documents (and faults them in
// again for the next). They allocate a few large blocks per document, so
// they hardly wait for each other. Call before starting the threads.
void ShareHeapBetweenThreads();

} // namespace peelmark
