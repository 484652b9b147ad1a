/*
 * Tests the cleaning of page text: lines are trimmed, inner runs of blank lines shrink to one,
 * blank lines at both ends go, and each remaining line ends in CR LF. One table of cases runs
 * through CleanWhitespace from a const string, from a string that owns its buffer and from one
 * that shares it, and the results must agree. Separate tests check that the buffer is reused when
 * nothing grows, and which characters TrimLine removes.
 */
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

// A string nobody else holds is cleaned in its own buffer; one that is shared
// is left as it was. Both give the text that the copy gives.
TEST_P(CleanWhitespaceTest, CleansOwnBufferAndSharedStringAlike)
{
    const CleanCase &c = GetParam();
    // Building from pointer and size copies the characters, so own shares nothing with the case.
    // An empty QString need not count as detached, hence the isEmpty() below.
    QString own(c.text.constData(), c.text.size());
    ASSERT_TRUE(own.isEmpty() || own.isDetached());
    EXPECT_EQ(CleanWhitespace(std::move(own)), c.cleaned) << c.reason;

    const QString kept(c.text.constData(), c.text.size());
    // Only adds a reference to kept's data, so cleaning in place would change kept too.
    QString shared = kept;
    EXPECT_EQ(CleanWhitespace(std::move(shared)), c.cleaned) << c.reason;
    EXPECT_EQ(kept, c.text) << c.reason;
}

// The case with lone LFs and blank runs grows from 11 to 18 characters, so work within one buffer
// must not overwrite input that is still unread.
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
        CleanCase{"other spaces above U+00A0 are not trimmed", u"\u2003a\u3000"_qs, u"\u2003a\u3000\r\n"_qs},
        CleanCase{"one character grows to three", u"x"_qs, u"x\r\n"_qs},
        CleanCase{"lone LFs with blank runs: the output runs ahead of the input",
                  u"a\n\nb\n\nc\n\n\nd"_qs, u"a\r\n\r\nb\r\n\r\nc\r\n\r\nd\r\n"_qs},
        CleanCase{"trimmed lines leave room for a later growing one",
                  u"   a   \r\n\r\n\r\nb\nc\nd"_qs, u"a\r\n\r\nb\r\nc\r\nd\r\n"_qs},
        CleanCase{"mixed breaks between text and blanks", u"\r\n a\r\rb \n\r\n\tc\r"_qs,
                  u"a\r\n\r\nb\r\n\r\nc\r\n"_qs}));

TEST(CleanWhitespace, OwnBufferIsKeptWhenNothingGrows)
{
    // Lines already ending in CR LF never make the text longer, so the
    // page's own block holds the result.
    QString text = QString(u"  first line \r\n\r\n\r\n second\r\n"_qs).repeated(1000);
    // Has to come before the move, which gives up text's content.
    const QString copied = CleanWhitespace(QStringView(text));
    const QChar *const block = text.constData();
    const QString cleaned = CleanWhitespace(std::move(text));
    EXPECT_EQ(cleaned.constData(), block);
    EXPECT_EQ(cleaned, copied);
}

TEST(TrimLine, TrimsControlsSpacesAndNoBreakSpace)
{
    EXPECT_EQ(TrimLine(u"\x01\t \u00A0a b\u00A0\x1F\r\n"), u"a b"_qs);
    EXPECT_EQ(TrimLine(u"\u00A0\u00A0"), u""_qs);
    // '!' is U+0021, right after the space, so it marks the upper edge of the trimmed ASCII range.
    EXPECT_EQ(TrimLine(u"!x!"), u"!x!"_qs);
    EXPECT_EQ(TrimLine(u""), u""_qs);
}

} // namespace
