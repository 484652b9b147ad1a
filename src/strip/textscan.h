#pragma once

// Small scanning helpers shared by the conversions: fast searches for one or
// two code units, and the letter-case comparison that the caseless patterns
// of the Regex method and the minifier apply to ASCII tag names.

#include <QLatin1StringView>
#include <QStringView>

#include <bit>
#include <limits>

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

// Start of the first occurrence of `word` (lower case, starting with a
// character other than a letter) under foldedEquals that starts at or after
// `from`, or -1.
inline qsizetype firstFoldedOccurrence(QStringView text, QLatin1StringView word, qsizetype from)
{
    const char16_t *begin = text.utf16();
    const char16_t *end = begin + text.size();
    const char16_t first = char16_t(word[0].toLatin1());
    Q_ASSERT(first < u'a' || first > u'z'); // compared as it is
    for (const char16_t *p = begin + qMax<qsizetype>(from, 0); end - p >= word.size(); ++p) {
        p = findChar(p, end - word.size() + 1, first);
        if (end - p < word.size())
            break;
        if (foldedStartsWith(p, word))
            return p - begin;
    }
    return -1;
}

// Whether a block can still be closed, asked at positions that never go
// back: with `afterGreaterThan`, whether `closing` (lower case, see
// firstFoldedOccurrence) starts after the first '>' at or after the
// position (a block pattern such as "<style.*?>.*?</style>" whose name ends
// there); without it, whether it starts at or after the position. The '>'
// and the occurrence found are remembered, so the text is scanned once
// however many blocks it opens, and nothing before the position asked about
// is read: a caller may be writing its output there.
class ClosingAhead
{
public:
    ClosingAhead(QStringView text, QLatin1StringView closing, bool afterGreaterThan)
        : m_text(text)
        , m_closing(closing)
        , m_afterGreaterThan(afterGreaterThan)
    {
    }

    bool possibleAt(qsizetype position)
    {
        qsizetype from = position;
        if (m_afterGreaterThan) {
            // No '>' lies in [m_gtFrom, m_gt): the one found serves every
            // position up to it.
            if (position < m_gtFrom || position > m_gt) {
                m_gtFrom = position;
                const char16_t *begin = m_text.utf16();
                const char16_t *end = begin + m_text.size();
                const char16_t *gt = findChar(begin + position, end, u'>');
                m_gt = gt == end ? NoneFound : gt - begin;
            }
            if (m_gt == NoneFound)
                return false;
            from = m_gt + 1;
        }
        // The first occurrence at or after m_searchedFrom is m_found (or there
        // is none): it answers for every start from m_searchedFrom up to it.
        if (from < m_searchedFrom || (m_found != NoneFound && from > m_found)) {
            m_searchedFrom = from;
            m_found = firstFoldedOccurrence(m_text, m_closing, from);
            if (m_found < 0)
                m_found = NoneFound;
        }
        return m_found != NoneFound;
    }

private:
    static constexpr qsizetype NoneFound = std::numeric_limits<qsizetype>::max();

    QStringView m_text;
    QLatin1StringView m_closing;
    bool m_afterGreaterThan;
    qsizetype m_gtFrom = NoneFound;
    qsizetype m_gt = -1;
    qsizetype m_searchedFrom = NoneFound;
    qsizetype m_found = NoneFound;
};

} // namespace peelmark::scan
