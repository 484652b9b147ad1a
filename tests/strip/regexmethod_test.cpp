/*
 * Tests the conversion of HTML to plain text. StripRegex turns line-break tags into CR LF, removes
 * comments, style and script blocks and the remaining tags, and decodes character references last.
 * ReplaceLineBreakTags is tested alone for the first of these steps. StripRegexInPlace either
 * writes the same result over the caller's buffer and returns true, or returns false and leaves
 * the text as it was. Large and unclosed inputs check that length changes neither the result nor,
 * by way of the time-out, the speed.
 */
#include "strip/regexmethod.h"

#include "stringprinter.h"

#include <gtest/gtest.h>

using namespace peelmark;
using namespace Qt::StringLiterals;

namespace {

// Shared by the tables of StripRegex and ReplaceLineBreakTags; why is printed when a row fails.
struct Case {
    const char16_t *input;
    const char16_t *expected;
    const char *why;
};

TEST(StripRegex, EdgeCaseTable)
{
    // Several rows depend on the order of the steps. Closing paragraphs must become CR LF before
    // the general removal of tags, or their line breaks would be lost, and references must be
    // decoded after it, or "&lt;b&gt;" would turn into a tag and vanish. A line break made inside
    // a comment still goes with that comment. Unlike the minifier's names, style here matches as a
    // bare prefix, so "<stylesheet>" opens a block.
    const Case cases[] = {
        {u"A<br/>B", u"A\r\nB", "self-closing br"},
        {u"A<BR >B", u"A\r\nB", "upper case with white space"},
        {u"A<br\t\r\n/>B", u"A\r\nB", "any white space before the solidus"},
        {u"A<br class=x>B", u"AB", "br with attributes is an ordinary tag"},
        {u"<p>One</p><p>Two</p>", u"One\r\nTwo\r\n", "closing paragraphs"},
        {u"<h1>T</h1><H6>U</H6>", u"T\r\nU\r\n", "closing headings 1 to 6"},
        {u"<h7>T</h7>x", u"Tx", "no heading 7"},
        {u"<li>a</li><div>b</div>", u"ab", "other closing tags give no line break"},
        {u"x<!-- a -->y<!-- b -->z", u"xyz", "each comment ends at its nearest -->"},
        {u"x<!-- <p>a</p> -->y", u"xy", "tags inside a comment go with it"},
        {u"x<!--- a --->y", u"xy", "extra hyphens after <!-"},
        {u"x<!-->y", u"xy", "<!--> is no comment, but an ordinary tag"},
        {u"<style>p{}</style>Text", u"Text", "style block"},
        {u"<stylesheet>a</style>b", u"b", "the name is a prefix"},
        {u"<style>a</style >b", u"ab", "no closing tag: only the tags go"},
        {u"<SCRIPT>if (a<b) f();</SCRIPT>Done", u"Done", "script with < inside"},
        {u"<script>var x;", u"var x;", "no closing script: only the opening tag goes"},
        {u"<script>a</script><script>b</script>c", u"c", "each script block ends at its nearest closing tag"},
        {u"1 < 2 and 3 > 2", u"1  2", "< ... > across text is a tag"},
        {u"1 < 2", u"1 < 2", "a < without later > stays"},
        {u"&lt;b&gt;", u"<b>", "decoded brackets are not markup"},
        {u"Caf&eacute;", u"Caf\x00E9", "named reference"},
        {u"<>", u"<>", "empty pair is no tag"},
        {u"<a\r\nhref=x>t</a>", u"t", "tags span lines"},
        {u"<\x017Ftyle>x</STYLE>y", u"y", "long s folds with s in the block names"},
        {u"", u"", "empty text"},
        {u"<", u"<", "a lone <"},
        {u">", u">", "a lone >"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StripRegex(u16(c.input)), u16(c.expected)) << c.why;
}

TEST(ReplaceLineBreakTags, OnlyLineBreakTags)
{
    // Only this first step runs here, so ordinary tags stay in the text. "</p >" is no line-break
    // tag, because white space is accepted in br but not in the closing tags.
    const Case cases[] = {
        {u"a<br>b<Br/>c<bR />d", u"a\r\nb\r\nc\r\nd", "br forms"},
        {u"</p></P></h3></H3>", u"\r\n\r\n\r\n\r\n", "closing p and h"},
        {u"<p><h1><br x></h0></h7></p >", u"<p><h1><br x></h0></h7></p >", "not line-break tags"},
        {u"<br//>", u"<br//>", "one solidus at most"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReplaceLineBreakTags(u16(c.input)), u16(c.expected)) << c.why;
}

TEST(StripRegex, NonAsciiOutsideMarkupSurvives)
{
    const QString text = u16(u"\xD83D\xDE00 caf\x00E9\x00A0\x05E9\x05DC\x05D5\x05DD \x202E\x0627\x0644\x202C");
    EXPECT_EQ(StripRegex(u"<b>" + text + u"</b>"), text);
}

// In UTF mode the engine reports an error for a lone surrogate and finds no match, so this passes
// only if matching runs without that mode.
TEST(StripRegex, LoneSurrogatesDoNotStopStripping)
{
    // Invalid UTF-16 must not turn the conversion into a no-op.
    EXPECT_EQ(StripRegex(u16(u"<b>\xD800</b>x\xDC00<i>y</i>")), u16(u"\xD800x\xDC00y"));
}

// Inputs on which a naive backtracking search rescans the rest of the text
// for every opening; each must still finish quickly (the test's time-out
// catches a regression) and give the result the rules define.
TEST(StripRegex, AdversarialInputsStayLinear)
{
    const qsizetype big = 1 << 20;
    const QString noClose = QString(big, u'<');
    EXPECT_EQ(StripRegex(noClose), noClose) << "no '>' anywhere";

    const QString comments = QStringLiteral("<!--").repeated(100000);
    EXPECT_EQ(StripRegex(comments), comments) << "unclosed comments without any '>'";
    EXPECT_EQ(StripRegex(comments + u'>'), QString()) << "the first '<' starts a tag that reaches the '>'";
    // The first "<!--" runs to the "-->" inside the second "<!-->", taking the x between them
    // along. Each pair of repeats thus leaves one x, 50000 in all.
    EXPECT_EQ(StripRegex(QStringLiteral("<!-->x").repeated(100000)), QString(50000, u'x'))
        << "\"<!-->\" opens a comment that the next \"<!-->\" closes";

    const QString scripts = QStringLiteral("<script>x").repeated(100000);
    EXPECT_EQ(StripRegex(scripts), QString(100000, u'x')) << "scripts never closed";
    EXPECT_EQ(StripRegex(QStringLiteral("</script>") + scripts), QString(100000, u'x'))
        << "the only closing tag comes first";
    // The tag ends at its first '>', so the second one is text and survives with the x.
    const QString styles = QStringLiteral("<style>>x").repeated(100000);
    EXPECT_EQ(StripRegex(styles), QStringLiteral(">x").repeated(100000)) << "styles never closed";

    const QString lateClose = QStringLiteral("<script ").repeated(100000) + QStringLiteral("</script>");
    EXPECT_EQ(StripRegex(lateClose), QString()) << "openings whose first '>' is the closing tag's";

    EXPECT_EQ(StripRegex(QStringLiteral("<!--x>").repeated(100000)), QString()) << "comments never closed";

    // The opening takes the first two hyphens and the closing the last two before '>', so the
    // whole run is a single comment and only the text after it remains.
    const QString dashes = QStringLiteral("<!-") + QString(big, u'-') + u'>' + QString(big, u'x');
    EXPECT_EQ(StripRegex(dashes), QString(big, u'x'));
}

// Blocks of many megabytes need the engine's larger stack and no step limit;
// hitting a limit would leave the rest of the text unstripped.
TEST(StripRegex, LargeBlocksAreRemovedWhole)
{
    // The piece has 25 characters, which makes a block of ten million. Its inner "<p>" and "a<b"
    // must disappear with the block; if the match gave up, the code would be left as visible text.
    const QString body = QStringLiteral("if (a<b) { x = \"<p>\"; }\r\n").repeated(400000);
    EXPECT_EQ(StripRegex(QStringLiteral("A<script type=x>") + body + QStringLiteral("</script>B")),
              QStringLiteral("AB"));
    const QString text = QString(1 << 22, u'x');
    // No '<' precedes the second "-->", so it is plain text and stays.
    EXPECT_EQ(StripRegex(QStringLiteral("<!--") + text + QStringLiteral("-->") + text + QStringLiteral("-->")),
              text + QStringLiteral("-->")) << "a comment of megabytes ends at its nearest -->";
}

} // namespace

namespace {

TEST(StripRegexInPlace, WritesStripRegexOverTheTextOnlyWhenItIsSureToKeepText)
{
    // A false result does not mean that the stripped text is blank: "&amp;x" would give "&x" and
    // is still refused, since its first visible character comes from a reference. Writing over the
    // source has room for the line breaks, because the shortest line-break tags have four
    // characters and CR LF has two.
    const struct {
        QString input;
        bool inPlace;
        const char *why;
    } cases[] = {
        {u"<p>Hi</p>"_qs, true, "visible text"},
        {u"<br><b>&lt;</b>"_qs, false, "the first character left starts a reference"},
        {u"&nbsp; Hello<br>"_qs, true, "after a blank no reference can reach the word"},
        {u"&amp;x"_qs, false, "the word follows a reference"},
        {u"<BR /><script>a</script>\r\n</p>"_qs, false, "blank: the tags come back as they were"},
        {u"<h1>&#32;</H1><br\t/>"_qs, false, "a reference of a blank"},
        {u"x<br>"_qs.repeated(3) + u"<br>"_qs.repeated(40000), false, "mostly line-break tags"},
        {u"</p>"_qs.repeated(50) + QString(5000, u'T'), true, "line-break tags, then text"},
        {u"<bR\t \r\n/><Br/></h2><BR /></P><br   />\r\n<script>x</script></H6>"_qs, false,
         "blank: usual and unusual spellings of the tags come back as they were"},
        {u"<bR\t/>a</H3>b<br />c</p>"_qs.repeated(300), true, "usual and unusual tags among text"},
        {u"<br/>"_qs.repeated(20) + u"<BR \n>"_qs.repeated(20) + u"<!-- -->"_qs, false,
         "blank after many tags of both kinds"},
        {u"no markup"_qs, true, "plain text"},
        {QString(), false, "empty"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        QString text = c.input;
        // The copy shares its buffer with c.input until it is detached, and a shared text is
        // refused, as the next test shows. Without this call the rows that expect true would fail.
        text.detach();
        // Taken after the detach, and through constData, which never detaches itself, so a
        // different address later can only come from the function under test.
        const QChar *const buffer = text.constData();
        // The checks below depend on this answer, so a wrong one ends the test here instead of
        // adding misleading failures.
        ASSERT_EQ(StripRegexInPlace(text), c.inPlace);
        if (c.inPlace) {
            // The expected text is computed from c.input, which still holds the source after text
            // has been overwritten.
            EXPECT_EQ(text, StripRegex(c.input));
            EXPECT_EQ(text.constData(), buffer) << "written over the source";
        } else {
            // Compared with the source character by character, so a tag given back in another
            // spelling, such as "<br>" for "<BR />", fails.
            EXPECT_EQ(text, c.input) << "given back as it was";
        }
    }
}

TEST(StripRegexInPlace, LeavesASharedTextAlone)
{
    const QString page = u"<p>Shared</p>"_qs;
    // Copying a QString shares its buffer, so writing over copy in place would change page as
    // well; the function must decline.
    QString copy = page;
    EXPECT_FALSE(StripRegexInPlace(copy));
    EXPECT_EQ(copy, page);
}

} // namespace
