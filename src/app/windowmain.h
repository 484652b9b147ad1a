#pragma once

#include <QtGlobal>

// The program with its windows: the application object, the main window and
// its event loop. Lives in the window library, which the program loads only
// when a window may be needed, so that converting without a display never
// loads the GUI libraries. Takes the arguments of main() and returns the exit
// status.
extern "C" Q_DECL_EXPORT int peelmark_window_main(int argc, char **argv);

// The build's version (PEELMARK_BUILD_VERSION, "2.4.0.0"), which the program
// compares with its own before it calls peelmark_window_main: a library left
// from another build may expect other arguments or other files beside it.
extern "C" Q_DECL_EXPORT const char *peelmark_window_version();
