#pragma once

#include <QString>

#include <cstddef>

namespace peelmark::detail {

// A string of `size` code units whose contents are not yet set.
//
// A large string is fresh memory from the operating system, and faulting it in
// page by page can cost more than filling it. For big sizes this asks the
// kernel for huge pages (Linux only, a hint that may be ignored).
QString UninitializedLargeText(qsizetype size);

// Asks for huge pages for the whole huge pages inside a large block that is
// not yet written (Linux only, a hint that may be ignored).
void AdviseHugePages(const void *data, std::size_t bytes);

} // namespace peelmark::detail
