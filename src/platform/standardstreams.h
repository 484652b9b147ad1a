#pragma once

namespace peelmark {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later takes its place and is read as the input
// or written as the output. Called first thing in main, before anything
// opens a file.
void OpenClosedStandardStreams();

// Whether standard input was closed when OpenClosedStandardStreams ran.
bool StandardInputWasClosed();

} // namespace peelmark
