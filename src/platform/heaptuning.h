#pragma once

namespace peelmark {

// Large documents are millions of small line strings, and on Linux most of
// the time they take goes into page faults on fresh heap memory. glibc backs
// its heap with transparent huge pages (and grows it in bigger steps) only
// when told so through GLIBC_TUNABLES at process start, so the first call
// restarts the program once with those tunables added. Does nothing elsewhere,
// when the tunables are already set, or when the restart is not possible.
void TuneHeapForLargeDocuments(char **argv);

} // namespace peelmark
