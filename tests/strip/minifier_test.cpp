/*
 * Tests the shortening of HTML by its white space. MinifyHtml copies script, style, pre and
 * textarea blocks exactly as they are and treats each stretch between them as CollapseWhitespace
 * does, trimming its ends and reducing inner runs to one space. It decodes no references. The
 * helpers for collapsing and joining are also tested alone, and long inputs with unclosed blocks
 * check that the results hold at size.
 */
#include "strip/minifier.h"

#include "stringprinter.h"

#include <gtest/gtest.h>

using namespace peelmark;

namespace {

struct Case {
    const char16_t *input;
    const char16_t *expected;
    const char *why;
};

TEST(MinifyHtml, EdgeCaseTable)
{
    // Stretches are trimmed one by one, so white space next to a kept block vanishes: in the
    // second row "a " becomes "a", the block is copied, and " b" becomes "b", with no space put
    // back between them.
    const Case cases[] = {
        {u"<p>  Hello   world  </p>\r\n<p>x</p>", u"<p> Hello world </p> <p>x</p>", "runs collapse to one space"},
        {u"a <pre> x\r\n  y </pre> b", u"a<pre> x\r\n  y </pre>b", "pre kept; stretches trimmed"},
        {u"<PRE>a</pre>", u"<PRE>a</pre>", "closing name in another case"},
        {u"<prefix> a  b </prefix>", u"<prefix> a b </prefix>", "word boundary after the name"},
        {u"<pre>a<pre>b</pre>c</pre>", u"<pre>a<pre>b</pre>c</pre>", "block ends at the first closing tag"},
        {u"<script src=x></script>", u"<script src=x></script>", "empty script"},
        {u"&amp;   &lt;", u"&amp; &lt;", "nothing decoded"},
        {u"<pre>a  b", u"<pre>a b", "no closing tag: minified"},
        {u"<pre>a  b</pre >", u"<pre>a b</pre >", "closing tag must be exact"},
        {u"", u"", "empty text"},
        {u" \t\r\n ", u"", "white space only"},
        {u"<textarea>\n a</TEXTAREA> <style> p {} </style>\t<script>\n\n</script>",
         u"<textarea>\n a</TEXTAREA><style> p {} </style><script>\n\n</script>", "all four names"},
        {u"<\x017Ftyle>  </style>", u"<\x017Ftyle>  </style>", "long s folds with s"},
        {u"\x01 a\x01\x01" u"b \x02", u"a\x01\x01" u"b", "trim removes control characters, collapse only white space"},
        {u"a\x00A0\x00A0 b\x0085c", u"a\x00A0\x00A0 b\x0085c", "no-break space and NEL are no white space"},
        {u"<pre-x>  a</pre-x>", u"<pre-x> a</pre-x>", "hyphen is a word boundary, but the closing tag differs"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MinifyHtml(u16(c.input)), u16(c.expected)) << c.why;
}

TEST(CollapseWhitespace, TrimsAndCollapses)
{
    EXPECT_EQ(CollapseWhitespace(u"  a \t\r\n b  "), QStringLiteral("a b"));
    // Trimming alone can empty a text. Qt compares a null and an empty QString as equal, so this
    // does not fix which of them is returned.
    EXPECT_EQ(CollapseWhitespace(u"\x1F\x01"), QString());
    EXPECT_EQ(CollapseWhitespace(u"a\v\fb"), QStringLiteral("a b"));
    EXPECT_EQ(CollapseWhitespace(u""), QString());
}

TEST(JoinStrings, SeparatesTexts)
{
    EXPECT_EQ(JoinStrings({}, QStringLiteral("|")), QString());
    EXPECT_EQ(JoinStrings({QStringLiteral("a")}, QStringLiteral("|")), QStringLiteral("a"));
    // An empty item still counts, so both separators around it stay.
    EXPECT_EQ(JoinStrings({QStringLiteral("a"), QString(), QStringLiteral("c")}, QStringLiteral("|")),
              QStringLiteral("a||c"));
}

TEST(MinifyHtml, NonAsciiSurvives)
{
    // The text has only single spaces and none at its ends, so it must come back identical,
    // including the unpaired surrogate that closes it.
    const QString text = u16(u"\xD83D\xDE00 caf\x00E9 \x05E9\x05DC\x05D5\x05DD \xDC00");
    EXPECT_EQ(MinifyHtml(text), text);
}

TEST(MinifyHtml, AdversarialInputsStayLinear)
{
    const QString pres = QStringLiteral("<pre>  x").repeated(100000);
    EXPECT_EQ(MinifyHtml(pres), QStringLiteral("<pre> x").repeated(100000)) << "never closed";
    const QString late = QStringLiteral("<b></pre>") + QStringLiteral("<pre ").repeated(100000) + u'>';
    EXPECT_EQ(MinifyHtml(late), late.trimmed()) << "only closing tag before every opening";
    // The first '>' belongs to the closing tag, so the opening tag swallows it and no closing tag
    // is left to end a block. The text is minified, and its single spaces leave it unchanged.
    const QString unclosedScripts = QStringLiteral("<script ").repeated(100000) + QStringLiteral("</script>");
    EXPECT_EQ(MinifyHtml(unclosedScripts), unclosedScripts.trimmed());
    const QString noGt(1 << 20, u'<');
    EXPECT_EQ(MinifyHtml(noGt), noGt);
}

} // namespace
