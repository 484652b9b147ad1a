/*
 * Sends both streams through one helper that encodes, writes and flushes.
 */
#include "platform/stderrline.h"

#include <cstdio>

namespace peelmark {

namespace {

void WriteLine(std::FILE *stream, const QString &text)
{
    // Passed as an argument, a % in the text prints unchanged.
    std::fprintf(stream, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stream);
}

} // namespace

void WriteStderrLine(const QString &text)
{
    WriteLine(stderr, text);
}

void WriteStdoutLine(const QString &text)
{
    WriteLine(stdout, text);
}

} // namespace peelmark
