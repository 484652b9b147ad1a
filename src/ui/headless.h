#pragma once

#include <QByteArray>
#include <QString>

namespace peelmark {

// True when nobody can answer a dialog. Once the application object exists
// this is decided by the platform that actually started (offscreen or
// minimal, also after a display that did not answer); before, by whether the
// environment names a display.
bool IsHeadless();

// The platforms for Qt to try in order, for the "-platform" option, when
// neither QT_QPA_PLATFORM nor the arguments choose one: the display the
// environment names (Wayland first under Wayland, then X11), and the minimal
// platform, which draws nowhere, when none of them answers. Empty where the choice is left to Qt.
// `platformArgumentGiven` tells whether the arguments hold "-platform".
QByteArray PlatformFallbackList(bool platformArgumentGiven);

// Keeps the warnings of a display platform that could not connect off stderr
// while the application object is created; the fallback list goes on to the
// next platform, so they are no failure. `on` false restores the previous filter.
void QuietPlatformFallback(bool on);

// Shows an error message the way the application reports uncaught errors: a
// critical message box captioned with the application title, or one line on
// stderr when IsHeadless().
void ShowErrorMessage(const QString &message);

} // namespace peelmark
