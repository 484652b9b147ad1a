#pragma once

namespace peelmark {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file the program opens later takes its place and is read as the input
// or written as the output. Standard input gets it write-only: reading it
// fails as reading a closed one would, instead of passing for an empty
// file. Called first thing in main, before anything opens a file.
void OpenClosedStandardStreams();

// Whether standard input cannot be read: closed when the program started
// (or opened for writing only). Asked of the descriptor itself, so the
// answer is the same in every module of the program.
bool StandardInputIsClosed();

} // namespace peelmark
