/*
 * Checks the StringBuilder conversion from HTML to plain text on small literal cases, then on
 * characters outside ASCII and on long runs of broken markup. Each check compares the whole
 * result, so one extra or missing character fails it.
 */
#include "strip/stringbuildermethod.h"

#include "stringprinter.h"

#include <gtest/gtest.h>

using namespace peelmark;

namespace {

TEST(StripStringBuilder, EdgeCaseTable)
{
    struct Case {
        const char16_t *input;
        const char16_t *expected;
        const char *why;
    };
    const Case cases[] = {
        {u"<p>Hi</p>", u"Hi\r\n", "closing paragraph becomes a line break"},
        {u"A<br>B", u"A\r\nB", "br"},
        {u"<SCRIPT>x</SCRIPT>y", u"y", "script in upper case"},
        {u"<script>a<b</script>c", u"c", "< inside a script"},
        {u"<style>p{}</style>Text", u"Text", "style block"},
        {u"3 > 2", u"3  2", "> is never copied"},
        {u"1 < 2", u"1 ", "< without > drops the rest"},
        {u"<!-- a > b -->x", u" b --x", "> inside a comment ends the tag"},
        {u"<b>Caf&eacute;</b>", u"Caf\x00E9", "entities decoded last"},
        {u"&lt;b&gt;", u"<b>", "decoded brackets stay"},
        {u"<scripts>x</script>y", u"y", "opening recognised by prefix"},
        {u"<script>x</script >y", u"", "closing with a space never ends the block"},
        {u"<style>a<script>b</style>c</script>d", u"d", "script and style flags are independent"},
        {u"a\r\n<b\r\n>c", u"a\r\nc", "line breaks inside a tag are dropped"},
        {u"<b>", u"", "one tag"},
        {u"", u"", "empty text"},
        {u"<scrip", u"", "short stretch at the end"},
        {u">b", u"b", "> at the start"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StripStringBuilder(u16(c.input)), u16(c.expected)) << c.why;
}

TEST(StripStringBuilder, NonAsciiOutsideMarkupSurvives)
{
    // A pass through UTF-8 would replace the unpaired surrogate U+D800, so equality shows that the
    // code units are kept as they are. The abc is a literal of its own because a, b and c are hex
    // digits and would be read into the \x202E escape.
    const QString text = u16(u"\xD83D\xDE00 \x00A0\x05E9\x05DC\x05D5\x05DD \xD800 \x202E" u"abc");
    EXPECT_EQ(StripStringBuilder(u"<i>" + text + u"</i>"), text);
}

TEST(StripStringBuilder, DegenerateInputs)
{
    EXPECT_EQ(StripStringBuilder(QString(1 << 20, u'<')), QString());
    EXPECT_EQ(StripStringBuilder(QStringLiteral("<!--").repeated(100000)), QString());
    EXPECT_EQ(StripStringBuilder(QStringLiteral("<script>x").repeated(100000)), QString());
    // No &# is followed by digits, so nothing here is an entity and the text must come back whole.
    EXPECT_EQ(StripStringBuilder(QStringLiteral("&#").repeated(100000)), QStringLiteral("&#").repeated(100000));
}

} // namespace
