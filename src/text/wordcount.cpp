#include "text/wordcount.h"

#include <QLocale>

#include <array>
#include <cstdint>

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

} // namespace

bool IsWordSeparator(QChar c)
{
    return separatorBit(c.unicode()) != 0;
}

qint64 CountWords(QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    qint64 count = 0;
    unsigned previousWasSeparator = 1;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned separator = separatorBit(p[i]);
        count += previousWasSeparator & (separator ^ 1u); // a word starts here
        previousWasSeparator = separator;
    }
    return count;
}

QString FormatWordCount(qint64 count)
{
    QLocale locale;
    // The C locale omits group separators by default; the count always shows them.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(count);
}

} // namespace peelmark
