#pragma once

#include <QString>

namespace peelmark {

// Milliseconds as seconds with exactly three decimals ("0.016", "12.345"): the
// user locale's decimal separator, no thousands separator, ASCII digits. Exact,
// since it divides integers instead of formatting a floating-point quotient.
QString FormatSeconds(quint32 milliseconds);

} // namespace peelmark
