#pragma once

#include <QString>

namespace peelmark {

// A string of `size` code units whose contents are not yet set, for the
// conversions to write through a raw pointer and truncate afterwards.
//
// Large results are fresh memory from the operating system, and touching it
// page by page costs more than the conversion itself. For big buffers this
// asks the kernel for huge pages (Linux only, a hint that may be ignored),
// which makes the first write about twenty times cheaper.
QString UninitializedText(qsizetype size);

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
