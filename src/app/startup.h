#pragma once

#include <QString>

#include <functional>

namespace peelmark {

// The window process's own start-up, around the main window's creation.

// Before the window: the program's identity (it names the window's title and
// the data folder), the data folder that holds settings.ini, and the browser
// engine's settings for this process.
void PrepareWindowProcess();

// After the window: the language of the windows (by the user's language,
// from the Languages folder beside the program, or through `load` when set)
// and Qt's translations of the standard buttons and dialogs in the same
// language. A language file that cannot be read is reported (on stderr
// without a display, else in a message box) and leaves the windows in
// English; start-up goes on.
void LoadWindowLanguage(bool headless, const std::function<void()> &load = {});

} // namespace peelmark
