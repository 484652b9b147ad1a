#pragma once

#include <QString>

namespace peelmark {

// Strips markup with one character scan (tag, script and style flags), after
// the line-break pass and before entity decoding. Never fails.
QString StripStringBuilder(const QString &text);

} // namespace peelmark
