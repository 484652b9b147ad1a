#pragma once

#include <QtGlobal>

namespace peelmark {

// A 32-bit millisecond counter that wraps like the Windows tick count. Take
// differences with ElapsedTicks so that a wrap still gives the right span.
quint32 TickCount();

inline quint32 ElapsedTicks(quint32 start, quint32 now)
{
    return now - start; // unsigned arithmetic: correct across one wrap
}

} // namespace peelmark
