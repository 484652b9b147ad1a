#pragma once

#include <QString>

namespace peelmark {

// Writes one line to stderr, in the locale's encoding, and flushes it.
void WriteStderrLine(const QString &text);
// The same on stdout.
void WriteStdoutLine(const QString &text);

} // namespace peelmark
