#pragma once

namespace peelmark {

// Large documents are millions of small line strings, and on Linux much of
// the time they take goes into growing the heap and faulting fresh pages in.
// Tells glibc's allocator at run time to grow the heap in big steps and keep
// what it has, so a large conversion makes far fewer system calls. Changes
// nothing in the environment, so child processes start with their defaults.
// Does nothing with other C libraries.
void TuneHeapForLargeDocuments();

} // namespace peelmark
