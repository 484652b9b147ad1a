// Reading a pane's text straight from the editor's bytes gives what
// QsciScintilla::text() gives, wherever the editor's gap happens to be.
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

} // namespace
