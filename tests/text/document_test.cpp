/*
 * Checks that text is cut into lines at CR LF, lone CR and lone LF, and that Document gives it
 * back with CR LF after each line. Text goes in through setText or setLines, and lines, text and
 * textLength must then agree. The later tests cover lending the text without its final break,
 * after which the document must be whole, and taking over a suitable buffer without a copy.
 */
#include "text/document.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace peelmark;

namespace {

struct SplitCase {
    const char *reason;
    QString text;
    QStringList lines;
};

void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.reason;
}

class SplitLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, SplitsAtEveryKindOfBreak)
{
    const SplitCase &c = GetParam();
    EXPECT_EQ(SplitLines(c.text), c.lines) << c.reason;

    Document document;
    document.setText(c.text);
    EXPECT_EQ(document.lines(), c.lines) << c.reason;
}

// A final break closes the last line and opens no new one: "a\n\n" gives "a" and "", not three
// lines. In the last row the literal is split before "c" because c is a hexadecimal digit and
// would be read into \x0C.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLinesTest,
    ::testing::Values(
        SplitCase{"empty text has no lines", u""_qs, {}},
        SplitCase{"no break is one line", u"a"_qs, {u"a"_qs}},
        SplitCase{"CR LF is one break", u"a\r\nb"_qs, {u"a"_qs, u"b"_qs}},
        SplitCase{"lone CR breaks", u"a\rb"_qs, {u"a"_qs, u"b"_qs}},
        SplitCase{"lone LF breaks", u"a\nb"_qs, {u"a"_qs, u"b"_qs}},
        SplitCase{"LF CR is two breaks", u"a\n\rb"_qs, {u"a"_qs, u""_qs, u"b"_qs}},
        SplitCase{"final break adds no line", u"a\r\n"_qs, {u"a"_qs}},
        SplitCase{"final lone CR adds no line", u"a\r"_qs, {u"a"_qs}},
        SplitCase{"only a break is one empty line", u"\r\n"_qs, {u""_qs}},
        SplitCase{"two final breaks keep one empty line", u"a\n\n"_qs, {u"a"_qs, u""_qs}},
        SplitCase{"mixed breaks", u"a\r\nb\rc\nd"_qs, {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}},
        SplitCase{"other controls stay in the line", u"a\tb\x0B\x0C" "c\u2028d"_qs,
                  {u"a\tb\x0B\x0C" "c\u2028d"_qs}}));

TEST(Document, TextPutsCrLfAfterEveryLine)
{
    Document document;
    EXPECT_EQ(document.text(), QString());
    EXPECT_EQ(document.textLength(), 0);

    document.setText(u"a\nb\rc");
    EXPECT_EQ(document.text(), u"a\r\nb\r\nc\r\n"_qs);
    EXPECT_EQ(document.textLength(), document.text().size());

    document.setLines({u""_qs, u"é"_qs, u""_qs});
    EXPECT_EQ(document.text(), u"\r\né\r\n\r\n"_qs);
    // Three CR LF pairs make 6 and é is one UTF-16 unit, so 7; in UTF-8 it would be 8 bytes.
    EXPECT_EQ(document.textLength(), 7);

    document.clear();
    EXPECT_TRUE(document.isEmpty());
    EXPECT_EQ(document.text(), QString());
}

TEST(Document, TextRoundTripsThroughLines)
{
    Document document;
    document.setText(u"<p>\r\n\r\nx\ry\n"_qs);
    Document copy;
    copy.setText(document.text());
    EXPECT_EQ(copy.lines(), document.lines());
}

TEST(Document, LendsThePaneTextWithoutTheFinalBreak)
{
    struct {
        QString text;
        QString pane;
    } cases[] = {
        {u""_qs, u""_qs},
        {u"\r\n"_qs, u""_qs},
        {u"a"_qs, u"a"_qs},
        {u"a\n\nb"_qs, u"a\r\n\r\nb"_qs},
        {u"a\r\n\r\n"_qs, u"a\r\n"_qs},
    };
    for (const auto &c : cases) {
        Document document;
        document.setText(c.text);
        // The pane text cannot tell no lines from one empty line, as both give an empty string, so
        // the full text is compared as well.
        const QString before = document.text();
        EXPECT_EQ(document.withPaneText([](const QString &pane) { return pane; }), c.pane);
        EXPECT_EQ(document.text(), before) << "the document is whole again";
    }

    // A nested call lends the same text; a text given meanwhile stays.
    Document nested;
    nested.setText(u"a\nb"_qs);
    nested.withPaneText([&](const QString &outer) {
        EXPECT_EQ(nested.withPaneText([](const QString &inner) { return inner; }), outer);
        return 0;
    });
    EXPECT_EQ(nested.text(), u"a\r\nb\r\n"_qs);
    nested.withPaneText([&](const QString &) {
        nested.setText(u"new"_qs);
        return 0;
    });
    EXPECT_EQ(nested.text(), u"new\r\n"_qs);

    // Also when the borrower fails.
    Document document;
    document.setText(u"x\ny"_qs);
    // The return type is written out because a body that only throws would deduce void, while the
    // other callbacks here hand back a value.
    EXPECT_THROW(document.withPaneText([](const QString &) -> int { throw std::runtime_error("failed"); }),
                 std::runtime_error);
    EXPECT_EQ(document.text(), u"x\r\ny\r\n"_qs);
}

TEST(Document, KeepsATextWhoseBreaksAreAlreadyCrLf)
{
    QString text = u"a\r\nb"_qs;
    // Room for 100 lets the 4 characters grow by the final CR LF without moving. The pointer is
    // taken after this call, which may reallocate, and the text is moved in because a second owner
    // would make the append copy the shared buffer.
    text.reserve(100);
    const QChar *data = text.constData();
    Document document;
    document.setText(std::move(text));
    EXPECT_EQ(document.text(), u"a\r\nb\r\n"_qs);
    EXPECT_EQ(document.text().constData(), data) << "not copied";
}

} // namespace
