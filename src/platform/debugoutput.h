#pragma once

#include <QString>

namespace peelmark {

// True while a debugger is attached to the process.
bool IsDebuggerPresent();

// Writes a diagnostic line to stderr, but only while a debugger is attached;
// otherwise nothing is reported anywhere.
void OutputDebugText(const QString &text);

} // namespace peelmark
