#pragma once

#include <QString>

namespace peelmark::detail {

// A string of `size` code units whose contents are not yet set.
//
// A large string is fresh memory from the operating system, and faulting it in
// page by page can cost more than filling it. For big sizes this asks the
// kernel for huge pages (Linux only, a hint that may be ignored).
QString UninitializedLargeText(qsizetype size);

} // namespace peelmark::detail
