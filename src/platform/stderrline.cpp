#include "platform/stderrline.h"

#include <cstdio>

namespace peelmark {

void WriteStderrLine(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace peelmark
