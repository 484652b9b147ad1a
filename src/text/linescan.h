#pragma once

#include <cstddef>

namespace peelmark::detail {

// Calls f(first, last) for every line of [p, end): lines end at CR LF, at a lone
// CR and at a lone LF, the break is not part of the line, and a break at the
// very end adds no empty line. Works on UTF-16 code units and on bytes alike,
// since CR and LF never occur inside a UTF-8 or Windows-1252 sequence.
template <typename Char, typename F>
void ForEachLine(const Char *p, const Char *end, F &&f)
{
    while (p < end) {
        const Char *first = p;
        // One unsigned compare rejects almost every character before the exact tests.
        while (p < end && (static_cast<unsigned>(*p) > '\r' || (*p != '\r' && *p != '\n')))
            ++p;
        f(first, p);
        if (p < end) {
            if (*p == '\r' && p + 1 < end && p[1] == '\n')
                p += 2;
            else
                ++p;
        }
    }
}

} // namespace peelmark::detail
