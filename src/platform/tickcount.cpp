/*
 * Counts milliseconds on the steady clock, unmoved by wall-clock changes.
 */
#include "platform/tickcount.h"

#include <chrono>

namespace peelmark {

quint32 TickCount()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // Keeps the low 32 bits: 4294967297 becomes 1.
    return static_cast<quint32>(ms);
}

} // namespace peelmark
