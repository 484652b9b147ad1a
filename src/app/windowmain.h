#pragma once

#include <QtGlobal>

// The program with its windows: the application object, the main window and
// its event loop. Lives in the window library, which the program loads only
// when a window may be needed, so that converting without a display never
// loads the GUI libraries. Takes the arguments of main() and returns the exit
// status.
extern "C" Q_DECL_EXPORT int peelmark_window_main(int argc, char **argv);

// The library's file name, beside the program.
#if defined(Q_OS_WIN)
#define PEELMARK_WINDOW_LIBRARY "peelmark-window.dll"
#else
#define PEELMARK_WINDOW_LIBRARY "libpeelmark-window.so"
#endif
