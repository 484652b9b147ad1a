#pragma once

namespace peelmark {

// Sets glibc's heap up for documents of many megabytes, once at start-up:
// the heap grows and shrinks in big steps, and blocks of up to 32 MiB come
// from it, so that one document reuses the memory of the one before (a
// batch, Auto Strip) instead of mapping fresh pages and faulting them in one
// by one. Nothing else of the process or its environment changes.
void TuneHeapForLargeDocuments();

} // namespace peelmark
