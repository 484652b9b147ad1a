// The main window from the keyboard and the clipboard: shortcuts, focus moving
// out of the panes, copied line ends, and what the file dialogs suggest.
#include "ui/appform.h"
#include "ui/batchform.h"
#include "ui/qsci.h"

#include "support/testfiles.h"
#include "support/testwindow.h"
#include "support/waitfor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace peelmark;
using test::parts;

namespace {

// Drives a shown and active main window with key presses and the clipboard, and checks where the
// focus, the text and the commands end up. Keys go through press to the widget that has the focus,
// so a test sets the focus first and each further press continues from where the last one left it.
// The file dialog and quitting are replaced: dialogs are recorded and cancelled, quits are
// counted. SetUp waits for the window to become active, since without that there is no focus
// widget to press keys on, and for the start-up conversion to end.
class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        AppFormSeams seams = test::TestWindowSeams(dir.path());
        // Returning an empty name cancels the dialog after its object name, folder and suggested
        // file have been noted, so the load and save commands touch no files here.
        seams.runFileDialog = [this](QFileDialog &dialog) {
            dialogs << dialog.objectName();
            dialogFolder = dialog.directory().absolutePath();
            suggestedName = dialog.selectedFiles().value(0);
            return QString();
        };
        // Counts the request, so that Ctrl+Q can be checked while the test goes on.
        seams.quit = [this] { ++quits; };
        form = std::make_unique<TAppForm>(std::move(seams));
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        ASSERT_TRUE(test::StripEnded(*form));
    }

    // Presses keys on whatever has the focus, as the user would.
    static void press(QKeyCombination keys)
    {
        QWidget *target = QApplication::focusWidget();
        // A fatal check in a helper leaves the helper alone; the calling test carries on and its
        // own expectations then fail as well.
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    std::unique_ptr<TAppForm> form;
    QStringList dialogs;
    QString dialogFolder;
    QString suggestedName;
    int quits = 0;
};

TEST_F(KeyboardTest, ShortcutsRunTheirCommandsFromAnywhereInTheWindow)
{
    // Starts inside an editor pane, the hardest place: the window's shortcuts have to win over the
    // editor's own handling of the same keys.
    parts(form).SynEdit1->setFocus();
    form->replacePaneText(parts(form).SynEdit1, QStringLiteral("<p>one</p>"));

    // The button shows itself pressed for a moment before it acts.
    press(Qt::CTRL | Qt::Key_Return);
    ASSERT_TRUE(test::StripEnded(*form));
    (void)QTest::qWaitFor([&] { return parts(form).SynEdit2->text() == QStringLiteral("one"); }, 5000);
    EXPECT_EQ(parts(form).SynEdit2->text(), QStringLiteral("one")) << "Ctrl+Return strips, also inside a pane";
    EXPECT_EQ(parts(form).SynEdit1->text(), QStringLiteral("<p>one</p>")) << "and types no line break";

    press(Qt::CTRL | Qt::Key_O);
    press(Qt::CTRL | Qt::Key_S);
    // One entry for each press, in order; a shortcut that fired twice or was swallowed by the pane
    // would change the list.
    EXPECT_EQ(dialogs, (QStringList{QStringLiteral("OpenDialog1"), QStringLiteral("SaveDialog1")}));

    press(Qt::CTRL | Qt::Key_N);
    EXPECT_EQ(parts(form).SynEdit1->text(), QString());
    EXPECT_EQ(parts(form).SynEdit2->text(), QString());

    press(Qt::CTRL | Qt::Key_Q);
    EXPECT_EQ(quits, 1);

    // Menus and tooltips show the keys.
    EXPECT_FALSE(parts(form).LoadFile1->shortcut().isEmpty());
    EXPECT_TRUE(parts(form).ButtonStrip->toolTip().contains(QStringLiteral("Ctrl+Return"))) << parts(form).ButtonStrip->toolTip().toStdString();
    EXPECT_TRUE(parts(form).ButtonLoad->toolTip().contains(QStringLiteral("Ctrl+O")));
    EXPECT_TRUE(parts(form).ButtonSave->toolTip().contains(QStringLiteral("Ctrl+S")));
}

TEST_F(KeyboardTest, CtrlTabLeavesEitherPaneAndTabReachesEveryControl)
{
    // The expected ring is source pane, result pane, Strip, Load, Save and back to the source
    // pane. Ctrl+Tab is needed to leave the panes, plain Tab does for the buttons.
    parts(form).SynEdit1->setFocus();
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), parts(form).SynEdit1) << "Tab indents inside a pane";
    press(Qt::CTRL | Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), parts(form).SynEdit2);
    press(Qt::CTRL | Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), parts(form).ButtonStrip);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), parts(form).ButtonLoad);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), parts(form).ButtonSave);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), parts(form).SynEdit1);

    parts(form).SynEdit2->setFocus();
    // Qt reports Tab with Shift held as Key_Backtab, so that is the key to send.
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), parts(form).SynEdit1) << "Ctrl+Shift+Tab goes back";
}

// In the batch window the file list takes no tabs: Tab and Ctrl+Tab go on,
// so the output folder, Browse and START are reachable forwards.
TEST_F(KeyboardTest, TabLeavesTheBatchList)
{
    auto *batch = new TFormBatch(form.get(), {});
    batch->show();
    batch->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(batch));
    ASSERT_EVENTUALLY(QApplication::activeWindow() == batch, 2000);
    // The text and focus are set again for each combination, because the first one has already
    // moved on to the output folder.
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Tab), Qt::CTRL | Qt::Key_Tab}) {
        batch->fileList->setText(QStringLiteral("a.html"));
        batch->fileList->setFocus();
        press(keys);
        EXPECT_EQ(QApplication::focusWidget(), batch->outputFolderEdit);
        EXPECT_EQ(batch->fileList->text(), QStringLiteral("a.html")) << "no tab typed";
    }
    // Continues from the output folder field, where the last pass of the loop left the focus.
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), batch->browseButton);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), batch->startButton);
    batch->fileList->setFocus();
    press(Qt::SHIFT | Qt::Key_Backtab);
    EXPECT_NE(QApplication::focusWidget(), batch->fileList) << "Shift+Tab goes back";
}

// Every menu and every item in it can be reached by a letter of its own.
TEST_F(KeyboardTest, EveryMenuItemHasAMnemonicOfItsOwn)
{
    auto *batch = new TFormBatch(form.get(), {});
    QList<QMenu *> menus = form->findChildren<QMenu *>();
    menus += batch->findChildren<QMenu *>();
    // Guards the loop below, which would pass without checking anything if no menus were found.
    ASSERT_GE(menus.size(), 7);
    QStringList bar;
    for (QAction *menu : form->menuBar()->actions())
        bar << menu->text();
    // Collects the letter after the first ampersand in lower case, so "&Load" and "&list" would
    // clash. Separators are skipped; a text without an ampersand, or with nothing after it, goes
    // to missing.
    auto mnemonicsOf = [](const QList<QAction *> &actions, QStringList *missing) {
        QStringList letters;
        for (const QAction *action : actions) {
            if (action->isSeparator())
                continue;
            const QString text = action->text();
            const qsizetype amp = text.indexOf(u'&');
            if (amp < 0 || amp + 1 >= text.size())
                missing->append(text);
            else
                letters << text.mid(amp + 1, 1).toLower();
        }
        return letters;
    };
    // Shared by the menu bar and all the menus, and checked once at the end so that a failure
    // names every item without a letter.
    QStringList missing;
    const QStringList barLetters = mnemonicsOf(form->menuBar()->actions(), &missing);
    // A set drops repeats, so equal sizes mean no letter occurs twice: f, e, f would give 2
    // against 3. Letters have to differ within one menu, not between menus.
    EXPECT_EQ(QSet<QString>(barLetters.begin(), barLetters.end()).size(), barLetters.size()) << bar.join(u' ').toStdString();
    for (QMenu *menu : menus) {
        SCOPED_TRACE(menu->objectName().toStdString());
        const QStringList letters = mnemonicsOf(menu->actions(), &missing);
        EXPECT_EQ(QSet<QString>(letters.begin(), letters.end()).size(), letters.size()) << letters.join(u' ').toStdString();
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u" | ").toStdString();
    // The browser method says what it does.
    EXPECT_TRUE(parts(form).InternetExplorer1->statusTip().contains(QStringLiteral("built-in browser engine")));
}

TEST_F(KeyboardTest, CopiedTextHasThePlatformsLineEnds)
{
    for (QsciScintilla *pane : {parts(form).SynEdit1, parts(form).SynEdit2}) {
        SCOPED_TRACE(pane->objectName().toStdString());
        // The final break gives the pane a third, empty line, which is where the text is pasted
        // back below.
        form->replacePaneText(pane, QStringLiteral("one\r\ntwo\r\n"));
        pane->selectAll(true);
        pane->copy();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one\ntwo\n"));
        EXPECT_EQ(pane->text(), QStringLiteral("one\r\ntwo\r\n")) << "the document keeps CR LF";

        // Pasted back, the lines take the document's ends again.
        pane->setCursorPosition(2, 0);
        pane->paste();
        EXPECT_EQ(pane->text(), QStringLiteral("one\r\ntwo\r\none\r\ntwo\r\n"));
    }
}

TEST_F(KeyboardTest, PasteReplacesTheSelectionWithTheDocumentsLineEndsAsOneStep)
{
    QsciScintilla *pane = parts(form).SynEdit1;
    const struct {
        const char *way;
        std::function<void()> paste;
    } ways[] = {
        {"Ctrl+V", [] { press(Qt::CTRL | Qt::Key_V); }},
        {"Shift+Insert", [] { press(Qt::SHIFT | Qt::Key_Insert); }},
        {"context menu", [this] { parts(form).Paste1->trigger(); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        form->replacePaneText(pane, QStringLiteral("abc\r\ndef"));
        // Mixes all three kinds of line end, each of which has to become CR LF in the pane.
        QApplication::clipboard()->setText(QStringLiteral("x\ny\rz\r\n"));
        pane->setFocus();
        pane->setSelection(0, 1, 0, 3);
        way.paste();
        EXPECT_EQ(pane->text(), QStringLiteral("ax\r\ny\r\nz\r\n\r\ndef"));
        int line = -1, index = -1;
        pane->getCursorPosition(&line, &index);
        EXPECT_EQ(line, 3) << "the caret ends after the pasted text";
        EXPECT_EQ(index, 0);
        pane->undo();
        EXPECT_EQ(pane->text(), QStringLiteral("abc\r\ndef")) << "one undo takes the whole paste back";
        // Removing the selection and inserting the text must form a single undo step; a second
        // step would still be available here.
        EXPECT_FALSE(pane->isUndoAvailable());
    }

    // A copied rectangle is pasted as a rectangle.
    form->replacePaneText(pane, QStringLiteral("ab\r\ncd\r\nef"));
    // Positions count the CR LF: a and b are 0 and 1, the break 2 and 3, c is 4, so 5 lies after
    // c. The rectangle holds "a" above "c", and pasting it at the end of the first line adds one
    // letter to each of the two lines.
    pane->SendScintilla(QsciScintillaBase::SCI_SETRECTANGULARSELECTIONANCHOR, 0UL);
    pane->SendScintilla(QsciScintillaBase::SCI_SETRECTANGULARSELECTIONCARET, 5UL); // line 1, column 1
    pane->copy();
    pane->setCursorPosition(0, 2);
    press(Qt::CTRL | Qt::Key_V);
    EXPECT_EQ(pane->text(), QStringLiteral("aba\r\ncdc\r\nef"));

    // Nothing to paste leaves the pane alone.
    QApplication::clipboard()->clear();
    // With everything selected, a paste that deleted the selection before looking at the clipboard
    // would empty the pane.
    pane->selectAll();
    press(Qt::CTRL | Qt::Key_V);
    EXPECT_EQ(pane->text(), QStringLiteral("aba\r\ncdc\r\nef"));
}

TEST_F(KeyboardTest, ALargePasteIsColouredToItsEndInTheBackground)
{
    QsciScintilla *pane = parts(form).SynEdit1;
    QString page;
    for (int i = 0; i < 100000; ++i)
        page += QStringLiteral("<p>line</p>\n");
    page += QStringLiteral("<b>last</b>");
    QApplication::clipboard()->setText(page);
    form->replacePaneText(pane, QString());
    pane->setFocus();
    press(Qt::CTRL | Qt::Key_V);
    // Counted from the end, this is the "b" of the closing tag, whatever the line ends add to the
    // length. Its style turns to Tag once colouring has reached the last line, which happens after
    // the paste returns, hence the wait of up to 20 seconds.
    const long lastTag = pane->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) - 2;
    ASSERT_EVENTUALLY_EQ(int(pane->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, lastTag)), int(QsciLexerHTML::Tag),
                         20000);
}

TEST_F(KeyboardTest, TheSaveDialogSuggestsTheLoadedPagesNameInItsFolder)
{
    const QString page = test::WriteTestFile(dir.filePath(QStringLiteral("archive.tar.html")), "<p>x</p>");
    form->loadFile(page);
    parts(form).ButtonSave->click();
    EXPECT_EQ(dialogFolder, dir.path());
    // Just the last extension is replaced, so "archive.tar" survives. The dialog reports a full
    // path, from which the name is taken.
    EXPECT_EQ(QFileInfo(suggestedName).fileName(), QStringLiteral("archive.tar.txt"));

    parts(form).ButtonLoad->click();
    EXPECT_EQ(dialogFolder, dir.path()) << "the open dialog starts in the folder last used";
}

} // namespace
