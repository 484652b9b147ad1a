#pragma once

#include <QString>

namespace peelmark {

// True when nobody can answer a dialog: on Linux without DISPLAY and
// WAYLAND_DISPLAY, or when Qt runs on a platform that draws nowhere
// (offscreen, minimal). Everything that would show a dialog asks this first.
bool IsHeadless();

// True when the environment names a display (DISPLAY or WAYLAND_DISPLAY on
// Linux). Usable before the application object exists.
bool DisplayAvailable();

// Writes one line to stderr, where messages go when there is no display.
void WriteErrorLine(const QString &text);

// Shows an error message the way the application reports uncaught errors: a
// critical message box captioned with the application title, or one line on
// stderr when IsHeadless().
void ShowErrorMessage(const QString &message);

} // namespace peelmark
