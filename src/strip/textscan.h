#pragma once

// Small scanning helpers shared by the conversions: fast searches for one or
// two code units, and the letter-case comparison that the caseless patterns
// of the Regex method and the minifier apply to ASCII tag names.

#include <QLatin1StringView>
#include <QStringView>

#include <bit>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define PEELMARK_SSE2 1
#endif

namespace peelmark::scan {

// First position in [p, end) holding `c`, or `end`.
inline const char16_t *findChar(const char16_t *p, const char16_t *end, char16_t c)
{
#ifdef PEELMARK_SSE2
    const __m128i needle = _mm_set1_epi16(short(c));
    while (end - p >= 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(block, needle));
        if (mask)
            return p + (std::countr_zero(unsigned(mask)) >> 1);
        p += 8;
    }
#endif
    while (p < end && *p != c)
        ++p;
    return p;
}

// First position in [p, end) holding `a` or `b`, or `end`.
inline const char16_t *findEither(const char16_t *p, const char16_t *end, char16_t a, char16_t b)
{
#ifdef PEELMARK_SSE2
    const __m128i na = _mm_set1_epi16(short(a));
    const __m128i nb = _mm_set1_epi16(short(b));
    while (end - p >= 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(block, na), _mm_cmpeq_epi16(block, nb)));
        if (mask)
            return p + (std::countr_zero(unsigned(mask)) >> 1);
        p += 8;
    }
#endif
    while (p < end && *p != a && *p != b)
        ++p;
    return p;
}

// Last position in [begin, end) holding `c`, or nullptr.
inline const char16_t *findLastChar(const char16_t *begin, const char16_t *end, char16_t c)
{
    const char16_t *p = end;
#ifdef PEELMARK_SSE2
    const __m128i needle = _mm_set1_epi16(short(c));
    while (p - begin >= 8) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p - 8));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(block, needle));
        if (mask)
            return p - 8 + ((std::bit_width(unsigned(mask)) - 1) >> 1);
        p -= 8;
    }
#endif
    while (p > begin) {
        --p;
        if (*p == c)
            return p;
    }
    return nullptr;
}

// Last position i in [begin + 1, end) where p[i] is '>' and p[i - 1] | 0x20
// equals `before` (a quick filter for the end of a closing tag: it lets
// through both cases of an ASCII letter, and a few other characters that a
// full comparison must then reject), or nullptr.
inline const char16_t *findLastTagEnd(const char16_t *begin, const char16_t *end, char16_t before)
{
    const char16_t *p = end;
#ifdef PEELMARK_SSE2
    const __m128i gt = _mm_set1_epi16(short(u'>'));
    const __m128i lower = _mm_set1_epi16(0x20);
    const __m128i prev = _mm_set1_epi16(short(before));
    while (p - begin >= 9) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p - 8));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p - 9));
        const __m128i hit = _mm_and_si128(_mm_cmpeq_epi16(here, gt), _mm_cmpeq_epi16(_mm_or_si128(left, lower), prev));
        const int mask = _mm_movemask_epi8(hit);
        if (mask)
            return p - 8 + ((std::bit_width(unsigned(mask)) - 1) >> 1);
        p -= 8;
    }
#endif
    while (p - begin >= 2) {
        --p;
        if (*p == u'>' && char16_t(p[-1] | 0x20) == before)
            return p;
    }
    return nullptr;
}

// True when `c` matches the lower-case ASCII letter (or other ASCII
// character) `lower` the way a caseless pattern in the engine's UTF mode
// matches it: either case, plus the two non-ASCII characters that Unicode
// case folding maps onto ASCII letters, U+017F (long s) and U+212A (Kelvin
// sign).
inline bool foldedEquals(char16_t c, char lower)
{
    if (c == char16_t(lower))
        return true;
    if (lower >= 'a' && lower <= 'z') {
        if (c == char16_t(lower - 32))
            return true;
        if (lower == 's')
            return c == 0x017F;
        if (lower == 'k')
            return c == 0x212A;
    }
    return false;
}

// True when the text at `p` (at least word.size() units available) equals
// `word` (given in lower case) under foldedEquals.
inline bool foldedStartsWith(const char16_t *p, QLatin1StringView word)
{
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (!foldedEquals(p[i], word[i].toLatin1()))
            return false;
    }
    return true;
}

// Start of the last occurrence of `word` (lower case, ending with '>') under
// foldedEquals that starts at or after `floor`, or -1. Reads nothing before
// `floor`.
inline qsizetype lastFoldedOccurrence(QStringView text, QLatin1StringView word, qsizetype floor = 0)
{
    Q_ASSERT(word.endsWith(QLatin1Char('>')));
    const char16_t *begin = text.utf16();
    const char16_t *low = begin + qMax<qsizetype>(floor, 0);
    const char16_t *end = begin + text.size();
    // The filter knows nothing of long s and Kelvin sign.
    Q_ASSERT(word[word.size() - 2] != QLatin1Char('s') && word[word.size() - 2] != QLatin1Char('k'));
    const char16_t before = char16_t(word[word.size() - 2].toLatin1() | 0x20);
    while (const char16_t *gt = findLastTagEnd(low, end, before)) {
        const qsizetype start = (gt - begin) - (word.size() - 1);
        if (start < floor)
            return -1;
        if (foldedStartsWith(begin + start, word))
            return start;
        end = gt;
    }
    return -1;
}

// Position of the last '>' in [floor, limit), or -1.
inline qsizetype lastGreaterThanBefore(QStringView text, qsizetype limit, qsizetype floor = 0)
{
    floor = qMax<qsizetype>(floor, 0);
    if (limit <= floor)
        return -1;
    const char16_t *begin = text.utf16();
    const char16_t *gt = findLastChar(begin + floor, begin + limit, u'>');
    return gt ? gt - begin : -1;
}

} // namespace peelmark::scan
