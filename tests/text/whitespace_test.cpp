#include "text/whitespace.h"

#include <gtest/gtest.h>

using namespace peelmark;

namespace {

struct CleanCase {
    const char *reason;
    QString text;
    QString cleaned;
};

void PrintTo(const CleanCase &c, std::ostream *os)
{
    *os << c.reason;
}

class CleanWhitespaceTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanWhitespaceTest, Cleans)
{
    const CleanCase &c = GetParam();
    EXPECT_EQ(CleanWhitespace(c.text), c.cleaned) << c.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CleanWhitespaceTest,
    ::testing::Values(
        CleanCase{"six lines: inner blank run collapses, trailing blank goes",
                  u" a \r\n\r\n   \r\n\u00A0\r\nb\r\n\r\n"_qs, u"a\r\n\r\nb\r\n"_qs},
        CleanCase{"empty text stays empty", u""_qs, u""_qs},
        CleanCase{"only blank lines give the empty text", u" \r\n\t\n\u00A0\r\x01"_qs, u""_qs},
        CleanCase{"leading blank lines go", u"\r\n \r\nx"_qs, u"x\r\n"_qs},
        CleanCase{"lone CR and LF become CR LF", u"a\rb\nc"_qs, u"a\r\nb\r\nc\r\n"_qs},
        CleanCase{"inner spaces stay", u"  a  b  "_qs, u"a  b\r\n"_qs},
        CleanCase{"one blank between lines is kept", u"a\n\nb"_qs, u"a\r\n\r\nb\r\n"_qs},
        CleanCase{"other spaces above U+00A0 are not trimmed", u"\u2003a\u3000"_qs, u"\u2003a\u3000\r\n"_qs}));

TEST(TrimLine, TrimsControlsSpacesAndNoBreakSpace)
{
    EXPECT_EQ(TrimLine(u"\x01\t \u00A0a b\u00A0\x1F\r\n"), u"a b"_qs);
    EXPECT_EQ(TrimLine(u"\u00A0\u00A0"), u""_qs);
    EXPECT_EQ(TrimLine(u"!x!"), u"!x!"_qs);
    EXPECT_EQ(TrimLine(u""), u""_qs);
}

} // namespace
