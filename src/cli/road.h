#pragma once

#include "conversion/runoptions.h"
#include "text/commandline.h"

#include <QStringList>

namespace peelmark {

// Which part of the program serves a start.
enum class Road {
    Window,     // the main window (also without a display: it reports on stderr)
    SingleFile, // one file converted without the window's libraries
    Folder,     // a folder converted, never with a window
    Usage,      // unknown option or value: usage on stderr, exit status 2
    Help,       // "--help" alone: usage on stdout, exit status 0
    Version,    // "--version" alone: name and version on stdout, exit status 0
};

struct RoadChoice {
    Road road = Road::Window;
    RunOptions options;
    CommandLinePaths paths;
    QString error; // for Road::Usage
};

// Chooses by the arguments (program path excluded) and by whether the
// environment names a display. A valid pair whose input is a folder always
// takes the folder road; a valid pair of files without a display takes the
// single-file road; everything else goes to the window as it always did,
// invalid pairs included, so their beep, status text or stderr line stays.
RoadChoice ChooseRoad(const QStringList &arguments, bool displayNamed);

} // namespace peelmark
