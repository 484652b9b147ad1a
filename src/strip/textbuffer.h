#pragma once

#include "text/largetext.h"

#include <QString>

namespace peelmark {

// A string of `size` code units whose contents are not yet set, for the
// conversions to write through a raw pointer and truncate afterwards.
inline QString UninitializedText(qsizetype size)
{
    return detail::UninitializedLargeText(size);
}

// Pointer to the writable code units of a string that the caller owns alone.
inline char16_t *WritableUnits(QString &text)
{
    return reinterpret_cast<char16_t *>(text.data());
}

inline const char16_t *Units(const QString &text)
{
    return reinterpret_cast<const char16_t *>(text.constData());
}

} // namespace peelmark
