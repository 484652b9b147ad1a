#pragma once

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define PEELMARK_LINESCAN_SSE2 1
#endif

namespace peelmark::detail {

// The first CR or LF in [p, end), or end. Bytes and UTF-16 code units alike.
template <typename Char>
const Char *FindLineBreak(const Char *p, const Char *end)
{
    static_assert(sizeof(Char) == 1 || sizeof(Char) == 2);
#ifdef PEELMARK_LINESCAN_SSE2
    constexpr int perBlock = 16 / sizeof(Char);
    const __m128i cr = sizeof(Char) == 1 ? _mm_set1_epi8('\r') : _mm_set1_epi16('\r');
    const __m128i lf = sizeof(Char) == 1 ? _mm_set1_epi8('\n') : _mm_set1_epi16('\n');
    while (end - p >= perBlock) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hits = sizeof(Char) == 1
                                 ? _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf))
                                 : _mm_or_si128(_mm_cmpeq_epi16(block, cr), _mm_cmpeq_epi16(block, lf));
        const unsigned mask = unsigned(_mm_movemask_epi8(hits));
        if (mask != 0)
            return p + unsigned(std::countr_zero(mask)) / sizeof(Char);
        p += perBlock;
    }
#endif
    // One unsigned compare rejects almost every character before the exact tests.
    while (p < end && (static_cast<unsigned>(*p) > '\r' || (*p != '\r' && *p != '\n')))
        ++p;
    return p;
}

// Calls f(first, last) for every line of [p, end): lines end at CR LF, at a lone
// CR and at a lone LF, the break is not part of the line, and a break at the
// very end adds no empty line. Works on UTF-16 code units and on bytes alike,
// since CR and LF never occur inside a UTF-8 or Windows-1252 sequence.
template <typename Char, typename F>
void ForEachLine(const Char *p, const Char *end, F &&f)
{
    while (p < end) {
        const Char *first = p;
        p = FindLineBreak(p, end);
        f(first, p);
        if (p < end) {
            if (*p == '\r' && p + 1 < end && p[1] == '\n')
                p += 2;
            else
                ++p;
        }
    }
}

// How many characters longer [p, end) gets when every line ends with CR LF:
// one for each break that is a lone CR or LF, and two when the last line has
// no break. Bytes and UTF-16 code units alike.
template <typename Char>
std::ptrdiff_t GrowthToCrLf(const Char *p, const Char *end)
{
    if (p == end)
        return 0;
    std::ptrdiff_t growth = 0;
    const Char *const last = end - 1;
    for (p = FindLineBreak(p, end); p < end; p = FindLineBreak(p, end)) {
        if (*p == '\r' && p + 1 < end && p[1] == '\n') {
            p += 2;
        } else {
            ++growth;
            ++p;
        }
    }
    if (*last != '\n' && *last != '\r')
        growth += 2;
    return growth;
}

// Writes the lines of [p, end) to `out`, each followed by CR LF, and returns
// the end of the output. `out` may also lie inside the input, before `p` by
// at least what GrowthToCrLf gives: the kind of each break is read before
// anything is written over it, and the output never overtakes the input.
inline char16_t *WriteLinesWithCrLf(const char16_t *p, const char16_t *end, char16_t *out)
{
    while (p < end) {
        const char16_t *lineEnd = FindLineBreak(p, end);
        std::ptrdiff_t breakLength = 0;
        if (lineEnd < end)
            breakLength = *lineEnd == u'\r' && lineEnd + 1 < end && lineEnd[1] == u'\n' ? 2 : 1;
        std::memmove(out, p, std::size_t(lineEnd - p) * sizeof(char16_t));
        out += lineEnd - p;
        *out++ = u'\r';
        *out++ = u'\n';
        p = lineEnd + breakLength;
    }
    return out;
}

} // namespace peelmark::detail
