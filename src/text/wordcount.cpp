#include "text/wordcount.h"

#include <QLocale>

#include <array>
#include <cstdint>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define PEELMARK_COUNTWORDS_SSSE3 1
#endif

namespace peelmark {

namespace {

constexpr char16_t kSeparators[] = u".,;:-+*/=()[]{}<>|\\%&@~!? \n\r";

// 1 for every separator below U+0080; everything from U+0080 up is a letter.
constexpr std::array<std::uint8_t, 128> kSeparatorTable = [] {
    std::array<std::uint8_t, 128> table{};
    for (char16_t c : kSeparators)
        if (c != 0)
            table[c] = 1;
    return table;
}();

static_assert(sizeof kSeparators / sizeof kSeparators[0] == 28 + 1, "28 word separators");

// Branch-free so that mixed ASCII and non-ASCII text costs the same.
inline unsigned separatorBit(char16_t c)
{
    return kSeparatorTable[c & 0x7F] & unsigned(c < 0x80);
}

// Counts word starts in p[0..n) given whether the character before p[0] was a
// separator; returns that flag for the last character through `previous`.
qint64 countWordsScalar(const char16_t *p, qsizetype n, unsigned &previous)
{
    qint64 count = 0;
    unsigned previousWasSeparator = previous;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned separator = separatorBit(p[i]);
        count += previousWasSeparator & (separator ^ 1u); // a word starts here
        previousWasSeparator = separator;
    }
    previous = previousWasSeparator;
    return count;
}

#ifdef PEELMARK_COUNTWORDS_SSSE3

// The separators below U+0080 as two 16-entry tables for byte shuffles: a
// byte is a separator when the bits of its low nibble's entry and of its high
// nibble's entry meet. Each high nibble that holds separators owns one bit
// (six of them do), and the low nibble's entry holds the bits of the high
// nibbles with which it forms a separator.
struct NibbleTables {
    alignas(16) std::uint8_t low[16]{};
    alignas(16) std::uint8_t high[16]{};
};

constexpr NibbleTables kNibbleTables = [] {
    NibbleTables tables;
    std::uint8_t nextBit = 1;
    for (int hi = 0; hi < 8; ++hi) {
        bool used = false;
        for (int lo = 0; lo < 16; ++lo)
            if (kSeparatorTable[hi * 16 + lo]) {
                used = true;
                tables.low[lo] |= nextBit;
            }
        if (used) {
            tables.high[hi] = nextBit;
            nextBit <<= 1;
        }
    }
    // High nibbles 8 to F (bytes from 80 up) keep no bit: never separators.
    return tables;
}();

// 16 code units per step. They are packed to bytes with saturation, which
// keeps U+0000..U+00FF, turns U+0100..U+7FFF into FF and (as negative 16-bit
// numbers) U+8000..U+FFFF into 00. Neither FF nor 00 is a separator, so the
// classification of the packed bytes is exact.
__attribute__((target("ssse3,popcnt"))) qint64 countWordsSsse3(const char16_t *p, qsizetype n)
{
    const __m128i lowTable = _mm_load_si128(reinterpret_cast<const __m128i *>(kNibbleTables.low));
    const __m128i highTable = _mm_load_si128(reinterpret_cast<const __m128i *>(kNibbleTables.high));
    const __m128i nibbleMask = _mm_set1_epi8(0x0F);
    const __m128i zero = _mm_setzero_si128();

    qint64 count = 0;
    unsigned carry = 1; // separator before the text: a first letter starts a word
    qsizetype i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 8));
        const __m128i bytes = _mm_packus_epi16(a, b);
        const __m128i lowBits = _mm_shuffle_epi8(lowTable, _mm_and_si128(bytes, nibbleMask));
        const __m128i highBits = _mm_shuffle_epi8(highTable, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibbleMask));
        const __m128i isLetter = _mm_cmpeq_epi8(_mm_and_si128(lowBits, highBits), zero);
        const unsigned letters = unsigned(_mm_movemask_epi8(isLetter));
        const unsigned separators = ~letters & 0xFFFFu;
        count += __builtin_popcount(letters & ((separators << 1) | carry));
        carry = separators >> 15;
    }
    return count + countWordsScalar(p + i, n - i, carry);
}

bool hasSsse3()
{
    static const bool supported = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return supported;
}

#endif

} // namespace

bool IsWordSeparator(QChar c)
{
    return separatorBit(c.unicode()) != 0;
}

qint64 CountWords(QStringView text)
{
#ifdef PEELMARK_COUNTWORDS_SSSE3
    if (hasSsse3())
        return countWordsSsse3(text.utf16(), text.size());
#endif
    unsigned previousWasSeparator = 1;
    return countWordsScalar(text.utf16(), text.size(), previousWasSeparator);
}

QString FormatWordCount(qint64 count)
{
    QLocale locale;
    // The C locale omits group separators by default; the count always shows them.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(count);
}

} // namespace peelmark
