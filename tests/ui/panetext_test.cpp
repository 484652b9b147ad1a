// Reading a pane's text straight from the editor's bytes gives what
// QsciScintilla::text() gives, wherever the editor's gap happens to be; text
// coming in or going out of a pane takes the wanted line ends.
#include "ui/paneeditor.h"

#include <gtest/gtest.h>

using namespace peelmark;

namespace {

TEST(PaneText, SameAsTheEditorsOwnCopy)
{
    PaneEditor pane;
    ConfigureEditor(&pane);
    EXPECT_EQ(PaneText(&pane), pane.text()) << "empty";

    const QString text = u"<p>caf\u00E9 \U0001F600</p>\r\nna\u00EFve\r\n\r\n\u4E16\u754C"_qs;
    pane.setText(text);
    EXPECT_EQ(PaneText(&pane), text);
    pane.setCursorPosition(1, 2);
    pane.insert(u"\u00E9x"_qs);
    EXPECT_EQ(PaneText(&pane), pane.text()) << "after an insertion inside the text";
    pane.setCursorPosition(0, 3);
    pane.SendScintilla(QsciScintillaBase::SCI_DELETEBACK);
    EXPECT_EQ(PaneText(&pane), pane.text()) << "after a deletion near the start";
}

TEST(WithLineEnds, EveryBreakTakesTheWantedEnd)
{
    const QByteArray crlf("\r\n"), lf("\n"), cr("\r");
    const struct {
        QByteArray text, lineEnd, expected;
    } cases[] = {
        {"a\nb\n", crlf, "a\r\nb\r\n"},
        {"a\rb", crlf, "a\r\nb"},
        {"a\r\nb\rc\nd", lf, "a\nb\nc\nd"},
        {"a\r\nb\n", cr, "a\rb\r"},
        {"\n\r", crlf, "\r\n\r\n"},
        {"\r\r\n\n", crlf, "\r\n\r\n\r\n"},
        {"caf\xC3\xA9\n\xE4\xB8\x96", crlf, "caf\xC3\xA9\r\n\xE4\xB8\x96"},
        {"ends with CR\r", lf, "ends with CR\n"},
        {QByteArray("nul\0\n", 5), crlf, QByteArray("nul\0\r\n", 6)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(WithLineEnds(c.text, c.lineEnd), c.expected);
    }

    // A text that has its ends already is given back without a copy.
    for (const QByteArray &same : {QByteArray("a\r\nb\r\n"), QByteArray("no break"), QByteArray()}) {
        const QByteArray result = WithLineEnds(same, crlf);
        EXPECT_EQ(result, same);
        EXPECT_TRUE(same.isEmpty() || result.isSharedWith(same)) << same.toStdString();
    }
}

} // namespace
