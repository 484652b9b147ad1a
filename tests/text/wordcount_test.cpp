/*
 * Tests word counting and the formatting of counts and times. A word is a run of characters
 * without a separator; the tests pin the separator set exactly and compare CountWords with a
 * simple character-by-character count on generated text. The formatting tests set the process-wide
 * default QLocale, because the format functions are given no locale, and switch to the system
 * locale when done.
 */
#include "text/elapsedtime.h"
#include "text/wordcount.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace peelmark;

namespace {

struct CountCase {
    const char *reason;
    QString text;
    qint64 words;
};

void PrintTo(const CountCase &c, std::ostream *os)
{
    *os << c.reason;
}

class CountWordsTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountWordsTest, Counts)
{
    const CountCase &c = GetParam();
    EXPECT_EQ(CountWords(c.text), c.words) << c.reason;
}

// A no-break space does not separate, so in the case with letters above U+007F everything after
// the one plain space is a single word, and the count is 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountWordsTest,
    ::testing::Values(
        CountCase{"empty text", u""_qs, 0},
        CountCase{"only separators", u" .,\r\n!?"_qs, 0},
        CountCase{"tab is not a separator", u"a\tb"_qs, 1},
        CountCase{"apostrophe joins", u"don't"_qs, 1},
        CountCase{"hyphen splits", u"e-mail"_qs, 2},
        CountCase{"comma splits digits", u"1,234"_qs, 2},
        CountCase{"low line joins", u"x_y"_qs, 1},
        CountCase{"letters above U+007F never split", u"çağrı über\u00A0naïve\u4E2D"_qs, 2},
        CountCase{"surrogate pair is part of the word", u"a\U0001F600b c"_qs, 2},
        CountCase{"words at both ends", u"one two  three\r\nfour"_qs, 4},
        CountCase{"NUL is part of a word", QString(QChar(0)) + u"a"_qs, 1}));

TEST(CountWords, MatchesTheDefinitionOnLongMixedTexts)
{
    // Long texts reach the block-wise path; the pool holds characters whose
    // low byte is a separator (U+012C, U+FF0E) and both halves of the 16-bit range.
    const QString pool = u" .,\r\n-\tab'_\u00A0\u00AC\u012C\u202E\uFF0E\U0001F600\u0000\u007F\u0080"_qs;
    const QString separators = u".,;:-+*/=()[]{}<>|\\%&@~!? \n\r"_qs;
    // Counts a word at each non-separator that follows a separator or the start; "a, b" counts at
    // a and at b, giving 2.
    auto expected = [&](QStringView text) {
        qint64 words = 0;
        bool inWord = false;
        for (QChar c : text) {
            const bool separator = separators.contains(c);
            words += !separator && !inWord;
            inWord = !separator;
        }
        return words;
    };
    quint32 seed = 7;
    QString text;
    for (int i = 0; i < 4000; ++i) {
        // Unsigned arithmetic wraps, so the fixed seed gives the same text on each run. The upper
        // bits pick the character, because the low bits of such a generator repeat in short
        // cycles. The emoji is two units in pool, so lone surrogates can turn up as well.
        seed = seed * 1103515245u + 12345u;
        text += pool.at((seed >> 16) % pool.size());
    }
    // The shorter lengths cluster around 16 and 32, and 17 + 3983 = 4000 reaches exactly the end
    // of the text.
    for (qsizetype from : {0, 1, 7, 15, 16, 17})
        for (qsizetype length : {0, 15, 16, 17, 31, 33, 100, 3983})
            ASSERT_EQ(CountWords(QStringView(text).mid(from, length)), expected(QStringView(text).mid(from, length)))
                << "from " << from << ", length " << length;
    EXPECT_EQ(CountWords(QString(1000, u'x')), 1);
    EXPECT_EQ(CountWords(QString(1000, u' ')), 0);
}

TEST(IsWordSeparator, ExactlyTheTwentyEightAsciiSeparators)
{
    const QString separators = u".,;:-+*/=()[]{}<>|\\%&@~!? \n\r"_qs;
    ASSERT_EQ(separators.size(), 28);
    // The counter is an int because a 16-bit one would wrap to 0 and never reach 0x10000.
    for (int c = 0; c < 0x10000; ++c)
        EXPECT_EQ(IsWordSeparator(QChar(c)), separators.contains(QChar(c))) << "U+" << std::hex << c;
}

class EnglishLocale : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(EnglishLocale, WordCountGroupsThousands)
{
    EXPECT_EQ(FormatWordCount(0), u"0"_qs);
    EXPECT_EQ(FormatWordCount(999), u"999"_qs);
    EXPECT_EQ(FormatWordCount(1234), u"1,234"_qs);
    EXPECT_EQ(FormatWordCount(1234567), u"1,234,567"_qs);
}

TEST_F(EnglishLocale, SecondsHaveThreeDecimals)
{
    EXPECT_EQ(FormatSeconds(0), u"0.000"_qs);
    EXPECT_EQ(FormatSeconds(16), u"0.016"_qs);
    EXPECT_EQ(FormatSeconds(1500), u"1.500"_qs);
    EXPECT_EQ(FormatSeconds(1234567), u"1234.567"_qs) << "no thousands separator";
    // The largest 32-bit count of milliseconds must come out with all its digits.
    EXPECT_EQ(FormatSeconds(0xFFFFFFFFu), u"4294967.295"_qs);
}

TEST(LocaleFormats, FollowTheDefaultLocale)
{
    // The checks are EXPECT, not ASSERT, so a failing one still reaches the reset at the end.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatWordCount(1234567), u"1.234.567"_qs);
    EXPECT_EQ(FormatSeconds(16), u"0,016"_qs);

    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(FormatWordCount(1234), u"1,234"_qs) << "group separator even where the locale omits it";
    QLocale::setDefault(QLocale::system());
}

} // namespace
