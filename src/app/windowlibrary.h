#pragma once

class QString;

namespace peelmark {

// peelmark_window_main: takes main()'s arguments, returns the exit status.
using WindowEntry = int (*)(int, char **);

// Loads the window library at `path` and returns its entry, once the file
// has passed CheckElfImage (a truncated file would crash the program while
// loading) and the library says it is of `version`, the program's own. The
// library is never unloaded: Qt's objects of the window (plugins, fonts) live
// until the process ends.
//
// Throws std::runtime_error "<path>: <reason>" when the file is missing, cut
// short, no loadable library, or of another version.
WindowEntry LoadWindowLibrary(const QString &path, const QString &version);

} // namespace peelmark
