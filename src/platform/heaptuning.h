#pragma once

#include <QtGlobal>

namespace peelmark {

// Large documents are millions of small line strings, and on Linux most of
// the time they take goes into page faults on fresh heap memory. glibc backs
// its heap with transparent huge pages only when told so through
// GLIBC_TUNABLES at process start (measured: a 100 MB page converts in 1.8 s
// instead of 3.3 s, a 13 MB page in 0.37 s instead of 0.53 s), and no call
// can ask for that later. A start costs about as much as 3 MB of input gains,
// so only an input file of at least `kLargeInput` bytes restarts the program
// once, under the same name and path it was started with, with the tunables
// added. The restarted process puts the environment back as it was, so the
// processes it starts (the rendering helper, a browser, a relaunch) never see
// the tunables. A start through the dynamic loader or a tool that loads the
// program itself (valgrind) is not restarted. Every start also has glibc grow
// the heap in big steps and serve blocks of up to 32 MiB from it (mallopt),
// which needs no restart.
constexpr qint64 kLargeInput = 4 * 1024 * 1024;
void TuneHeapForLargeDocuments(char **argv, qint64 inputSize);

} // namespace peelmark
