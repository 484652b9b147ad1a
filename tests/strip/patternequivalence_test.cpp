// The conversions run working forms of their patterns (two-case letter
// classes instead of the caseless option, no UTF mode, callouts that cut off
// hopeless alternatives, a search that stops at the last '>'). These tests
// run the readable reference patterns, with the caseless option in UTF mode,
// on random tag soup and require the very same results.

#include "strip/entitydecoder.h"
#include "strip/minifier.h"
#include "strip/pcrepattern.h"
#include "strip/regexmethod.h"
#include "strip/regexpatterns.h"
#include "strip/stringbuildermethod.h"

#include <QStringList>

#include "stringprinter.h"

#include <gtest/gtest.h>

#include <random>

using namespace peelmark;

namespace {

const PcrePattern &referenceLineBreak()
{
    static const PcrePattern p(patterns::LineBreakReference, PcrePattern::Caseless | PcrePattern::Utf);
    return p;
}

const PcrePattern &referenceBlocks()
{
    static const PcrePattern p(patterns::BlocksAndTagsReference,
                               PcrePattern::Caseless | PcrePattern::DotAll | PcrePattern::Utf);
    return p;
}

// Assembled the way the minifier's rule describes it.
const PcrePattern &referencePreserved()
{
    static const QString source = QStringLiteral("(?si)<(")
        + JoinStrings({QStringLiteral("script"), QStringLiteral("style"), QStringLiteral("pre"),
                       QStringLiteral("textarea")},
                      QStringLiteral("|"))
        + QStringLiteral(")\\b[^>]*>(.*?)</\\1>");
    static const PcrePattern p(source, PcrePattern::Utf);
    return p;
}

const PcrePattern &referenceWhitespace()
{
    static const PcrePattern p(u"\\s+", PcrePattern::Utf);
    return p;
}

QString referenceStripRegex(const QString &text)
{
    const QString lines = ReplaceAll(referenceLineBreak(), text, u"\r\n");
    return HtmlDecode(ReplaceAll(referenceBlocks(), lines, QStringView()));
}

QString referenceCollapse(QStringView stretch)
{
    qsizetype from = 0;
    qsizetype to = stretch.size();
    while (from < to && stretch[from].unicode() <= 0x20)
        ++from;
    while (to > from && stretch[to - 1].unicode() <= 0x20)
        --to;
    return ReplaceAll(referenceWhitespace(), stretch.mid(from, to - from).toString(), u" ");
}

QString referenceMinify(const QString &text)
{
    QString out;
    PcreMatcher matcher(referencePreserved(), text);
    qsizetype start = 0;
    qsizetype matchStart = 0;
    qsizetype matchEnd = 0;
    while (matcher.find(start, matchStart, matchEnd)) {
        out += referenceCollapse(QStringView(text).mid(start, matchStart - start));
        out += QStringView(text).mid(matchStart, matchEnd - matchStart);
        start = matchEnd;
    }
    out += referenceCollapse(QStringView(text).mid(start));
    return out;
}

// Pieces of tag soup: names of every pattern in mixed case, the characters
// that caseless UTF matching folds onto ASCII letters (long s, Kelvin sign)
// and some that it does not (dotted and dotless i), white space of every
// kind, surrogate pairs and references.
const char16_t *const Pieces[] = {
    u"<", u">", u"/", u"!", u"-", u"--", u"<!--", u"<!-", u"-->", u"<>", u" ", u"\t", u"\r\n", u"\n", u"\v",
    u"\f", u"\x0085", u"\x00A0", u"a", u"x", u"K", u"\x212A", u"k", u"\x017F", u"s", u"S", u"\x0130", u"\x0131",
    u"\x00E9", u"\xD83D\xDE00", u"&amp;", u"&", u"#", u";", u"=", u"\"", u"_", u"1", u"6", u"7",
    u"<br", u"<BR", u"<bR/>", u"<br />", u"<br/", u"</p>", u"</P>", u"</p", u"</h1>", u"</H6>", u"</h7>", u"</h",
    u"<style", u"<\x017Ftyle", u"<STYLE>", u"</style>", u"</\x017Ftyle>", u"</STYLE >", u"style",
    u"<script", u"<SCR\x0130PT", u"<scr\x0131pt>", u"</script>", u"</\x017Fcript>", u"</SCRIPT>", u"script",
    u"<pre", u"<PRE>", u"</pre>", u"</PrE>", u"<prefix", u"pre", u"<textarea>", u"</TEXTAREA>", u"</textarea",
    u"<b>", u"</b>", u"<a href=x>",
};
constexpr size_t PieceCount = sizeof(Pieces) / sizeof(Pieces[0]);

QString randomSoup(std::mt19937 &rng, int maxPieces)
{
    std::uniform_int_distribution<int> length(0, maxPieces);
    std::uniform_int_distribution<size_t> piece(0, PieceCount - 1);
    QString text;
    for (int i = length(rng); i > 0; --i)
        text += QString::fromUtf16(Pieces[piece(rng)]);
    return text;
}

TEST(PatternEquivalence, WorkingPatternsMatchTheReferences)
{
    static const PcrePattern fastLineBreak(patterns::LineBreakFast, PcrePattern::NoOptions);
    static const PcrePattern fastBlocks(patterns::BlocksAndTagsFast, PcrePattern::DotAll);
    std::mt19937 rng(20261215);
    for (int round = 0; round < 20000; ++round) {
        const QString text = randomSoup(rng, round % 2 ? 12 : 60);
        ASSERT_EQ(ReplaceAll(fastLineBreak, text, u"\r\n"), ReplaceAll(referenceLineBreak(), text, u"\r\n"))
            << qPrintable(text);
        // Without a callout function the callouts are inert: the pattern
        // rewrite alone must be equivalent.
        ASSERT_EQ(ReplaceAll(fastBlocks, text, QStringView()), ReplaceAll(referenceBlocks(), text, QStringView()))
            << qPrintable(text);
    }
}

TEST(PatternEquivalence, ConversionsMatchTheReferences)
{
    std::mt19937 rng(16122026);
    for (int round = 0; round < 20000; ++round) {
        // Short texts explore the corners, long ones the interplay of many
        // openings and closings that the search limits depend on.
        const QString text = randomSoup(rng, round % 50 == 0 ? 3000 : round % 2 ? 10 : 80);
        ASSERT_EQ(StripRegex(text), referenceStripRegex(text)) << qPrintable(text);
        ASSERT_EQ(MinifyHtml(text), referenceMinify(text)) << qPrintable(text);
    }
}

TEST(PatternEquivalence, DegenerateInputs)
{
    const char16_t *const inputs[] = {
        u"", u"<", u">", u"<>", u"&", u"&#", u"&#x", u"<!", u"<!-", u"<!--", u"-->", u"<!-->", u"<!--->",
        u"<s", u"<style", u"<style>", u"</style>", u"<script>", u"</script>", u"<pre", u"<pre>", u"</pre>",
        u"<br", u"<br/", u"</h", u"\xD83D\xDE00", u"<<>>", u"<!---->-->", u"<style></style></style>",
    };
    for (const char16_t *input : inputs) {
        const QString text = QString::fromUtf16(input);
        EXPECT_EQ(StripRegex(text), referenceStripRegex(text)) << qPrintable(text);
        EXPECT_EQ(MinifyHtml(text), referenceMinify(text)) << qPrintable(text);
        EXPECT_FALSE(StripStringBuilder(text).contains(u'<')) << qPrintable(text);
    }
}

TEST(PatternEquivalence, OtherConversionsNeverCrashOnSoup)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 5000; ++round) {
        const QString text = randomSoup(rng, 100);
        const QString stripped = StripStringBuilder(text);
        EXPECT_FALSE(stripped.contains(u'<')) << qPrintable(text);
        EXPECT_LE(HtmlDecode(text).size(), text.size());
    }
}

TEST(PcreMatcher, EngineErrorEndsTheMatchesWithoutRaising)
{
    // In UTF mode a lone surrogate makes the engine report an error: the
    // replacement then finds nothing and leaves the text as it is.
    static const PcrePattern utfTag(u"<[^>]+>", PcrePattern::Utf);
    const QString invalid = QStringLiteral("<b>x") + QChar(0xD800) + QStringLiteral("<i>");
    PcreMatcher matcher(utfTag, invalid);
    qsizetype start = 0;
    qsizetype end = 0;
    EXPECT_FALSE(matcher.find(0, start, end));
    EXPECT_LT(matcher.lastError(), 0);
    EXPECT_EQ(ReplaceAll(utfTag, invalid, QStringView()), invalid);
}

TEST(PcreMatcher, SearchLengthAndResumption)
{
    static const PcrePattern tag(u"<[^>]+>", PcrePattern::NoOptions);
    const QString text = QStringLiteral("a<b>c<d>e");
    PcreMatcher limited(tag, text, 6);
    qsizetype start = 0;
    qsizetype end = 0;
    ASSERT_TRUE(limited.find(0, start, end));
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 4);
    EXPECT_FALSE(limited.find(end, start, end)) << "the second tag lies beyond the search length";
    EXPECT_THROW(PcrePattern(u"(", PcrePattern::NoOptions), std::runtime_error);
}

} // namespace
