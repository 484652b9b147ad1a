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

class CountWordsTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountWordsTest, Counts)
{
    const CountCase &c = GetParam();
    EXPECT_EQ(CountWords(c.text), c.words) << c.reason;
}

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

TEST(IsWordSeparator, ExactlyTheTwentyEightAsciiSeparators)
{
    const QString separators = u".,;:-+*/=()[]{}<>|\\%&@~!? \n\r"_qs;
    ASSERT_EQ(separators.size(), 28);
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
    EXPECT_EQ(FormatSeconds(0xFFFFFFFFu), u"4294967.295"_qs);
}

TEST(LocaleFormats, FollowTheDefaultLocale)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatWordCount(1234567), u"1.234.567"_qs);
    EXPECT_EQ(FormatSeconds(16), u"0,016"_qs);

    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(FormatWordCount(1234), u"1,234"_qs) << "group separator even where the locale omits it";
    QLocale::setDefault(QLocale::system());
}

} // namespace
