// Test tables use plain string literals for QString.
#undef QT_NO_CAST_FROM_ASCII

#include "settings/identity.h"
#include "settings/settingsstore.h"
#include "ui/appform.h"
#include "ui/icons.h"
#include "ui/messagedialog.h"
#include "ui/qsci.h"
#include "support/testwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace peelmark;
using test::parts;

namespace {

// Tests get their window from makeForm and steer it through the fields below, which the seams read
// at each call, so a field may be changed while the window is open. What the window would do to
// the outside world ends up in the counters and lists. The seams point into the fixture, so a
// window must not outlive its test.
class AppFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The word count is shown with the locale's digit grouping, and a test expects "1,234".
        // Without a set locale the result would depend on the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(dataDir.isValid());
    }

    QString settingsFile() const { return dataDir.filePath("settings.ini"); }

    // Call this before makeForm, since the window reads its settings while it starts. The file is
    // flushed and closed when the function returns.
    void writeSettings(const QByteArray &ini)
    {
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }

    // Conversions that record their calls; the browser method is a fake, so
    // no web engine starts. `regexOutput` unset means the real regex method.
    StripConversions fakeConversions()
    {
        StripConversions conversions = DefaultStripConversions();
        // The real method is copied out before the member is replaced. A lambda that called
        // conversions.regex itself would not reach the original.
        Conversion realRegex = conversions.regex;
        conversions.regex = [this, realRegex](const QString &text) {
            // Each method leaves a letter, so calls shows which ones ran and in what order: "RSI"
            // is regex, then StringBuilder, then browser. HTMLMinify is not wrapped and leaves no
            // trace.
            calls += 'R';
            return regexOutput ? *regexOutput : realRegex(text);
        };
        Conversion realStringBuilder = conversions.stringBuilder;
        conversions.stringBuilder = [this, realStringBuilder](const QString &text) {
            calls += 'S';
            return realStringBuilder(text);
        };
        conversions.browser = [this](const QString &) {
            calls += 'I';
            if (browserFails)
                throw std::runtime_error("The browser engine could not be created.");
            return QString();
        };
        return conversions;
    }

    // Returns a window whose start-up conversion has ended. Errors reported during start-up stay
    // in errors, so a test that is not about them must clear the list itself.
    std::unique_ptr<TAppForm> makeForm()
    {
        AppFormSeams seams = test::TestWindowSeams(dataDir.path());
        seams.conversions = fakeConversions();
        seams.openUrl = [this](const QUrl &url) {
            if (noBrowser)
                throw std::runtime_error("no browser");
            openedUrls << url.toString();
        };
        seams.confirm = [this](const QString &message, const QString &caption, const QStringList &buttons) {
            // A question is recorded as "caption: message button/button", and the answer comes
            // from the field, so no dialog waits for a user.
            questions << (caption + ": " + message + " " + buttons.join('/'));
            return answer;
        };
        seams.relaunch = [this] {
            // Throws before counting, so relaunches holds only the restarts that succeeded.
            if (relaunchFails)
                throw std::runtime_error("The program cannot be started again.");
            ++relaunches;
        };
        seams.runFileDialog = [this](QFileDialog &) { return dialogAnswer; };
        seams.quit = [this] { ++quits; };
        seams.showError = [this](const QString &message) { errors << message; };
        auto form = std::make_unique<TAppForm>(seams);
        EXPECT_TRUE(test::StripEnded(*form)) << "start-up's conversion ends";
        // Start-up converts the sample text and leaves its own letters. They are dropped so that a
        // test counts only the conversions it causes.
        calls.clear();
        return form;
    }

    static QString paneText(QsciScintilla *pane) { return pane->text(); }

    // The Strip button, pressed and its conversion waited for.
    static void strip(const std::unique_ptr<TAppForm> &form)
    {
        // The click only starts the conversion. Without the wait below, a test could look at the
        // panes before the result is in them.
        parts(form).ButtonStrip->click();
        EXPECT_TRUE(test::StripEnded(*form));
    }

    QTemporaryDir dataDir;
    QString calls;
    // Left unset, the real regex method runs. Set, even to an empty string, its value replaces the
    // method's result.
    std::optional<QString> regexOutput;
    bool browserFails = false;
    bool noBrowser = false;
    QStringList openedUrls;
    QStringList questions;
    // No by default, so a test that does not set an answer cannot reset and restart by accident.
    int answer = mrNo;
    int relaunches = 0;
    bool relaunchFails = false;
    QString dialogAnswer; // the file dialogs' answer; empty: cancelled
    int quits = 0;
    QStringList errors;
};

} // namespace

// The sample gives 1 + 5 = 6 words, and the blank line between them survives although Ignore
// Whitespaces is on. The label's text ends in a space, which the comparison includes.
TEST_F(AppFormTest, StartsWithTheStrippedSampleAndDefaultMenuStates)
{
    auto form = makeForm();
    EXPECT_EQ(form->windowTitle(), "TARNELO - Peelmark");
    EXPECT_EQ(paneText(parts(form).SynEdit1).count("\r\n"), 9) << "ten-line sample";
    EXPECT_EQ(form->resultDocument().lines(), (QStringList{"Hello", "", "This is a sample text."}));
    EXPECT_EQ(paneText(parts(form).SynEdit2), "Hello\r\n\r\nThis is a sample text.");
    EXPECT_EQ(parts(form).Label1->text(), "Word Count: 6 ");
    EXPECT_EQ(form->statusText(), "");
    EXPECT_FALSE(parts(form).AutoStrip1->isChecked());
    EXPECT_TRUE(parts(form).IgnoreWhitespaces1->isChecked());
    EXPECT_TRUE(parts(form).Regex1->isChecked());
    EXPECT_TRUE(parts(form).UpdateNotifications1->isChecked());
    EXPECT_FALSE(parts(form).UpdateNotifications1->isEnabled());
    EXPECT_EQ(parts(form).Help2->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_FALSE(QFile::exists(settingsFile())) << "start-up never writes settings";
}

// Words match only in their exact spelling: "on" leaves Auto Strip off, and "stringbuilder" or
// "IE" leaves Regex chosen. The browser method is stored as "InternetExplorer".
TEST_F(AppFormTest, StartUpAppliesStoredWordsExactly)
{
    struct Case {
        const char *why;
        QByteArray ini;
        bool autoStrip, ignoreWhitespaces;
        const char *checkedMethod;
    };
    const Case cases[] = {
        {"all changed", "[Settings]\r\nAutoStrip=ON\r\nIgnoreWhitespaces=OFF\r\nStripMethod=HTMLMinify\r\n",
         true, false, "HTMLMinify1"},
        {"case matters", "[Settings]\r\nAutoStrip=on\r\nIgnoreWhitespaces=off\r\nStripMethod=stringbuilder\r\n",
         false, true, "Regex1"},
        {"unknown method word keeps the default", "[Settings]\r\nStripMethod=IE\r\n", false, true, "Regex1"},
        {"browser method", "[Settings]\r\nStripMethod=InternetExplorer\r\n", false, true, "InternetExplorer1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        writeSettings(c.ini);
        auto form = makeForm();
        EXPECT_EQ(parts(form).AutoStrip1->isChecked(), c.autoStrip);
        EXPECT_EQ(parts(form).IgnoreWhitespaces1->isChecked(), c.ignoreWhitespaces);
        const auto methods = {parts(form).InternetExplorer1, parts(form).Regex1, parts(form).StringBuilder1, parts(form).HTMLMinify1};
        // All four methods are checked, not just the expected one, so a second checked item in the
        // group would be noticed too.
        for (QAction *method : methods)
            EXPECT_EQ(method->isChecked(), method->objectName() == c.checkedMethod) << qPrintable(method->objectName());
    }
}

// Settings too large to be the program's own are the user's all the same:
// the window says why, starts with the defaults and never writes over them.
TEST_F(AppFormTest, OversizedSettingsAreReportedKeptAndNotWrittenOver)
{
    // The semicolons alone make 1 MiB, so with the lines before them the file is over the limit.
    // Those lines are valid and choose HTMLMinify, so finding Regex checked below proves that they
    // were not applied.
    const QByteArray large = "\xEF\xBB\xBF[Settings]\r\nStripMethod=HTMLMinify\r\n" + QByteArray(1 << 20, ';');
    writeSettings(large);
    auto form = makeForm();
    // This error comes from start-up, which makeForm leaves in the list.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(settingsFile()) && errors.first().contains("larger than 1 MiB")
                && errors.first().endsWith("The default settings are used."))
        << qPrintable(errors.first());
    EXPECT_TRUE(parts(form).Regex1->isChecked()) << "the defaults";

    errors.clear();
    parts(form).StringBuilder1->trigger();
    ASSERT_EQ(errors.size(), 1) << "a change cannot be saved over them";
    EXPECT_TRUE(errors.first().contains("larger than 1 MiB")) << qPrintable(errors.first());
    QFile file(settingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), large) << "kept as it was";
}

// The rows depend on their order. Auto Strip starts off and Ignore Whitespaces on, so triggering
// each twice writes both words and ends where it began. Regex comes last among the methods because
// it is already chosen at the start.
TEST_F(AppFormTest, EachMenuItemWritesItsKeyAtOnceWithoutStripping)
{
    auto form = makeForm();
    const QString shownResult = paneText(parts(form).SynEdit2);
    struct Case {
        QAction *action;
        const char *key;
        const char *value;
    };
    const Case cases[] = {
        {parts(form).StringBuilder1, "StripMethod", "StringBuilder"},
        {parts(form).HTMLMinify1, "StripMethod", "HTMLMinify"},
        {parts(form).InternetExplorer1, "StripMethod", "InternetExplorer"},
        {parts(form).Regex1, "StripMethod", "Regex"},
        {parts(form).AutoStrip1, "AutoStrip", "ON"},
        {parts(form).AutoStrip1, "AutoStrip", "OFF"},
        {parts(form).IgnoreWhitespaces1, "IgnoreWhitespaces", "OFF"},
        {parts(form).IgnoreWhitespaces1, "IgnoreWhitespaces", "ON"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        c.action->trigger();
        // A new store reads the file from disk, so the value must have been written by the time
        // the trigger returned.
        EXPECT_EQ(SettingsStore(settingsFile()).readString("Settings", c.key, QString()), c.value);
    }
    EXPECT_TRUE(parts(form).Regex1->isChecked());
    EXPECT_FALSE(parts(form).HTMLMinify1->isChecked()) << "one radio group across the separator";
    // Neither another method nor switching on Auto Strip converts the text that is already there.
    EXPECT_EQ(calls, "");
    EXPECT_EQ(paneText(parts(form).SynEdit2), shownResult);
}

// Goes from an empty source, for which no method is called, over a blank result, which makes the
// next method try, to a result with words.
TEST_F(AppFormTest, StripShowsCountTimeAndFallsBackThroughTheBrowser)
{
    auto form = makeForm();
    parts(form).New1->trigger();
    EXPECT_EQ(calls, "") << "New does not strip";
    EXPECT_EQ(parts(form).Label1->text(), "Word Count: 6 ") << "New keeps the count";

    // Empty source: no method runs, an empty result.
    strip(form);
    EXPECT_EQ(calls, "");
    EXPECT_EQ(parts(form).Label1->text(), "Word Count: 0 ");
    EXPECT_TRUE(form->resultDocument().isEmpty());

    // Blank for the fakes: regex, StringBuilder, then the browser run; nothing results.
    Document page;
    page.setText(QStringView(u"<p> </p>"));
    form->setSourceDocument(page);
    strip(form);
    // The blank paragraph gives nothing usable from regex or StringBuilder, and the fake browser
    // returns an empty string. The chain ends there with an empty result and not with an error.
    EXPECT_EQ(calls, "RSI");
    EXPECT_EQ(parts(form).Label1->text(), "Word Count: 0 ");
    EXPECT_TRUE(form->resultDocument().isEmpty());
    EXPECT_TRUE(form->statusText().contains(QRegularExpression("^Strip Time: \\d+\\.\\d{3} sec$")))
        << qPrintable(form->statusText());

    QStringList words;
    for (int i = 0; i < 1234; ++i)
        words << "w";
    // A result with text in it ends the chain at the first method, so these 1234 words are what
    // the label counts.
    regexOutput = words.join(' ');
    strip(form);
    EXPECT_EQ(parts(form).Label1->text(), "Word Count: 1,234 ");
}

// A failure is delivered in one of two ways: to the callback if startStrip was given one,
// otherwise as a message from the button. It must not arrive both ways.
TEST_F(AppFormTest, FailingBrowserLeavesResultAndLabelButShowsTheTime)
{
    auto form = makeForm();
    parts(form).InternetExplorer1->trigger();
    browserFails = true;
    const QString shownResult = paneText(parts(form).SynEdit2);
    const QStringList result = form->resultDocument().lines();
    // A caller that starts the command hears the error (command line, batch
    // run); the button reports the error itself, once.
    QString heard;
    form->startStrip([&](StripEnd end, const QString &error) {
        EXPECT_EQ(end, StripEnd::Failed);
        heard = error;
    });
    ASSERT_TRUE(test::StripEnded(*form));
    EXPECT_EQ(heard, "The browser engine could not be created.");
    EXPECT_TRUE(errors.isEmpty());
    // The run above has already recorded an "I", which would otherwise be counted with the
    // button's.
    calls.clear();
    strip(form);
    EXPECT_EQ(errors, QStringList{"The browser engine could not be created."});
    // A failing browser method is not followed by another method. Only a blank result leads to a
    // further try.
    EXPECT_EQ(calls, "I");
    EXPECT_EQ(form->resultDocument().lines(), result);
    EXPECT_EQ(paneText(parts(form).SynEdit2), shownResult);
    EXPECT_EQ(parts(form).Label1->text(), "Word Count: 6 ");
    EXPECT_TRUE(form->statusText().startsWith("Strip Time: "));
    // No override cursor may remain after a failure, or the whole application would go on showing
    // it.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(AppFormTest, ResultPaneShowsUpToTheDisplayLimit)
{
    auto form = makeForm();
    parts(form).IgnoreWhitespaces1->setChecked(false);
    // 1,048,576 lines of 98 characters plus CR LF: exactly the limit.
    const QString line = QString(98, 'x') + "\r\n";
    QString text;
    text.reserve(TAppForm::DisplayLimit + 2);
    for (int i = 0; i < 1048576; ++i)
        text += line;
    // 98 characters and two for the line ending make 100 a line, and 100 times 1,048,576 is
    // 104,857,600. The assertion ties this sum to the constant, so a changed limit is noticed here
    // and not in a puzzling failure below.
    ASSERT_EQ(text.size(), TAppForm::DisplayLimit);
    regexOutput = text;
    strip(form);
    EXPECT_TRUE(parts(form).SynEdit2->isEnabled());
    // The final CR LF ends the last line and does not begin an empty one, so the pane has as many
    // lines as were appended.
    EXPECT_EQ(parts(form).SynEdit2->lines(), 1048576);

    regexOutput->append('y');
    strip(form);
    // The added "y" forms a line of its own, and the length counts a line ending after it as well:
    // 1 + 2 = 3 over the limit. The result keeps the full text; only the pane shows a notice in
    // its place.
    EXPECT_EQ(form->resultDocument().textLength(), TAppForm::DisplayLimit + 3);
    EXPECT_FALSE(parts(form).SynEdit2->isEnabled());
    EXPECT_EQ(paneText(parts(form).SynEdit2), "The file is not displayed because it is very large.");

    // New must also undo the disabled state, or the pane would stay unusable after one very large
    // result.
    parts(form).New1->trigger();
    EXPECT_TRUE(parts(form).SynEdit2->isEnabled());
    EXPECT_EQ(paneText(parts(form).SynEdit2), "");
}

// Types text into a pane one key at a time, as a user slower than the
// conversions: the event loop runs after each key until Auto Strip's
// conversion of it has ended.
void TypeKeys(QWidget *pane, const QString &text)
{
    // The window is found through the pane, so the pane must sit in a TAppForm; for another window
    // the cast gives null.
    const auto *form = qobject_cast<TAppForm *>(pane->window());
    for (const QChar c : text) {
        QTest::keyClicks(pane, QString(c));
        QCoreApplication::processEvents();
        EXPECT_TRUE(test::StripEnded(*form));
    }
}

// Lets the event loop take what an edit queued, and the conversion it started.
void Settle(const std::unique_ptr<TAppForm> &form)
{
    // The queued work has to run first, since it is what starts the conversion. Waiting first
    // could find nothing running and return too early.
    QCoreApplication::processEvents();
    EXPECT_TRUE(test::StripEnded(*form));
}

// Counts the letters in calls to tell how many conversions each kind of edit starts. The editor
// can report one user action as several changes, such as a deletion and an insertion, and these
// must lead to a single conversion.
TEST_F(AppFormTest, AutoStripRunsOncePerEditButNotOnReplacements)
{
    auto form = makeForm();
    parts(form).AutoStrip1->trigger();
    parts(form).New1->trigger();
    // Gives a conversion that New might have queued the chance to run, so that the empty calls
    // below means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, "");

    // A fixed result that is not blank keeps the chain at its first method, so each conversion
    // adds exactly one "R".
    regexOutput = "r";
    TypeKeys(parts(form).SynEdit1, "abc");
    EXPECT_EQ(paneText(parts(form).SynEdit1), "abc");
    EXPECT_EQ(calls, "RRR") << "one strip per typed character";

    calls.clear();
    parts(form).SynEdit1->setSelection(0, 0, 0, 1);
    parts(form).Delete1->trigger();
    Settle(form);
    parts(form).Undo1->trigger();
    Settle(form);
    EXPECT_EQ(calls, "RR") << "menu edits count as edits";
    EXPECT_EQ(paneText(parts(form).SynEdit1), "abc");

    calls.clear();
    // Selects "ab" in "abc", so typing "x" removes two characters and inserts one.
    parts(form).SynEdit1->setSelection(0, 0, 0, 2);
    TypeKeys(parts(form).SynEdit1, "x");
    EXPECT_EQ(paneText(parts(form).SynEdit1), "xc");
    EXPECT_EQ(calls, "R") << "typing over a selection is one edit";

    calls.clear();
    parts(form).SynEdit1->setCursorPosition(0, 2);
    QTest::keyClick(parts(form).SynEdit1, Qt::Key_Return);
    Settle(form);
    EXPECT_EQ(calls, "R") << "Enter with auto-indent is one edit";

    calls.clear();
    QApplication::clipboard()->setText("<p>pasted</p>\n<p>twice</p>");
    parts(form).SynEdit1->selectAll();
    QTest::keyClick(parts(form).SynEdit1, Qt::Key_V, Qt::ControlModifier);
    Settle(form);
    // The clipboard holds a bare line feed, while the pane ends up with CR LF: pasted line endings
    // are converted to the pane's own.
    EXPECT_EQ(paneText(parts(form).SynEdit1), "<p>pasted</p>\r\n<p>twice</p>");
    EXPECT_EQ(calls, "R") << "a paste over a selection is one edit";

    calls.clear();
    // Text set by the program does not count as an edit, even with Auto Strip still on. The
    // trigger that follows turns it off, so the typed "d" starts nothing either.
    form->replacePaneText(parts(form).SynEdit1, "<p>loaded</p>");
    parts(form).AutoStrip1->trigger();
    TypeKeys(parts(form).SynEdit1, "d");
    EXPECT_EQ(calls, "") << "replacement in code and Auto Strip off";
}

// With Auto Strip on, the failure happens while an edit is being handled, with no button press to
// report it. It must still give one message, keep the typed character and leave the editor ready
// for more.
TEST_F(AppFormTest, AFailingAutoStripIsReportedOnceAndTheEditorKeepsWorking)
{
    auto form = makeForm();
    parts(form).InternetExplorer1->trigger();
    parts(form).AutoStrip1->trigger();
    parts(form).New1->trigger();
    QCoreApplication::processEvents();

    browserFails = true;
    TypeKeys(parts(form).SynEdit1, "a");
    EXPECT_EQ(calls, "I");
    EXPECT_EQ(errors, QStringList{"The browser engine could not be created."}) << "reported once";
    EXPECT_EQ(paneText(parts(form).SynEdit1), "a");

    // The editor took the failure in its stride: typing, New and a load work.
    browserFails = false;
    TypeKeys(parts(form).SynEdit1, "b");
    EXPECT_EQ(paneText(parts(form).SynEdit1), "ab");
    parts(form).New1->trigger();
    EXPECT_EQ(paneText(parts(form).SynEdit1), "");
    QFile page(dataDir.filePath("page.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<p>loaded</p>");
    page.close();
    form->loadFile(page.fileName());
    EXPECT_EQ(paneText(parts(form).SynEdit1), "<p>loaded</p>");
    TypeKeys(parts(form).SynEdit1, "z");
    // The "z" lands in front of the text, so loading a file puts the caret at its start.
    EXPECT_EQ(paneText(parts(form).SynEdit1), "z<p>loaded</p>");
}

TEST_F(AppFormTest, ContextMenusEditTheirOwnPane)
{
    auto form = makeForm();
    // Ties a pane to the actions of its own menu. An action connected to the other pane would
    // leave this one unchanged and fail the comparison.
    struct Menu {
        QsciScintilla *pane;
        QAction *undo, *cut, *copy, *paste, *del, *selectAll;
    };
    const Menu menus[] = {
        {parts(form).SynEdit1, parts(form).Undo1, parts(form).Cut1, parts(form).Copy1, parts(form).Paste1, parts(form).Delete1, parts(form).SelectAll1},
        {parts(form).SynEdit2, parts(form).MenuItem1, parts(form).MenuItem3, parts(form).MenuItem4, parts(form).MenuItem5, parts(form).MenuItem6,
         parts(form).MenuItem8},
    };
    for (const Menu &m : menus) {
        SCOPED_TRACE(qPrintable(m.pane->objectName()));
        form->replacePaneText(m.pane, "abc def");
        m.selectAll->trigger();
        EXPECT_EQ(m.pane->selectedText(), "abc def");
        m.copy->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), "abc def");
        m.pane->setSelection(0, 0, 0, 3);
        // Cutting "abc" leaves the caret at the start of " def", so the paste that follows puts
        // the text together again.
        m.cut->trigger();
        EXPECT_EQ(paneText(m.pane), " def");
        EXPECT_EQ(QApplication::clipboard()->text(), "abc");
        m.paste->trigger();
        EXPECT_EQ(paneText(m.pane), "abc def");
        m.pane->setSelection(0, 3, 0, 7);
        m.del->trigger();
        EXPECT_EQ(paneText(m.pane), "abc");
        // The deleted text was " def". The clipboard still holds the "abc" from the cut, so Delete
        // does not work by cutting.
        EXPECT_EQ(QApplication::clipboard()->text(), "abc") << "Delete leaves the clipboard alone";
        m.undo->trigger();
        EXPECT_EQ(paneText(m.pane), "abc def");
    }
}

// First brings the window into a state that New has to clear: a loaded document, a source pane
// disabled as for a very large file, and a status text.
TEST_F(AppFormTest, NewEmptiesDocumentsAndPanes)
{
    auto form = makeForm();
    Document page;
    page.setText(QStringView(u"<p>x</p>"));
    form->setSourceDocument(page);
    parts(form).SynEdit1->setEnabled(false);
    form->setStatusText("Load Time: 0.001 sec");
    parts(form).New1->trigger();
    EXPECT_TRUE(form->sourceDocument().isEmpty());
    EXPECT_TRUE(form->resultDocument().isEmpty());
    EXPECT_TRUE(parts(form).SynEdit1->isEnabled());
    EXPECT_EQ(paneText(parts(form).SynEdit1), "");
    // The undo history goes too, so Undo cannot bring back the text of the previous document.
    EXPECT_FALSE(parts(form).SynEdit1->isUndoAvailable());
    EXPECT_EQ(paneText(parts(form).SynEdit2), "");
    EXPECT_EQ(form->statusText(), "");
}

TEST_F(AppFormTest, OnlineHelpOpensTheProductPage)
{
    auto form = makeForm();
    form->show();
    form->activateWindow();
    // Qt delivers a shortcut only in the active window, so F1 would do nothing before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    const QString product = AppProduct;
    QTest::keyClick(parts(form).SynEdit1, Qt::Key_F1); // from inside a pane
    // The name is changed while the window is open, so the address must be built at each call. It
    // is lowercased and its space becomes a hyphen: "Two Words" gives "two-words".
    AppProduct = "Two Words";
    parts(form).Help2->trigger();
    // The product name is global, so it is restored before any check that could end the test
    // early.
    AppProduct = product;
    ASSERT_EQ(openedUrls.size(), 2);
    EXPECT_TRUE(openedUrls[0].startsWith("http://"));
    EXPECT_TRUE(openedUrls[0].endsWith("/help/peelmark/"));
    EXPECT_TRUE(openedUrls[1].endsWith("/help/two-words/"));

    // Without a browser a message box and the status bar say so.
    noBrowser = true;
    ASSERT_TRUE(errors.isEmpty());
    QTest::keyClick(parts(form).SynEdit1, Qt::Key_F1);
    EXPECT_TRUE(form->statusText().startsWith("Cannot open http://")) << form->statusText().toStdString();
    EXPECT_TRUE(form->statusText().endsWith("no web browser is available."));
    ASSERT_EQ(errors.size(), 1) << "one message box";
    EXPECT_EQ(errors.first(), form->statusText());
    EXPECT_TRUE(errors.first().contains("/help/peelmark/")) << errors.first().toStdString();
}

// Triggering Auto Strip first makes sure that a settings file exists. A No must leave it alone; a
// Yes deletes it, starts the program once more and quits this one, each exactly once.
TEST_F(AppFormTest, ResetToDefaultsAsksThenDeletesAndRestarts)
{
    auto form = makeForm();
    parts(form).AutoStrip1->trigger();
    ASSERT_TRUE(QFile::exists(settingsFile()));

    answer = mrNo;
    parts(form).ResettoDefaults1->trigger();
    EXPECT_EQ(questions, QStringList{"Confirmation: Restart Application? Yes/No"});
    EXPECT_TRUE(QFile::exists(settingsFile()));
    EXPECT_EQ(relaunches + quits, 0);

    answer = mrYes;
    parts(form).ResettoDefaults1->trigger();
    EXPECT_FALSE(QFile::exists(settingsFile()));
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(quits, 1);
}

// The splitter is first set far from the middle, so the equal halves can come only from the
// resize. The integer division rounds down when the panel's width is odd.
TEST_F(AppFormTest, ResultPaneHalvesOnResize)
{
    auto form = makeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    for (const int width : {900, 1201}) {
        parts(form).Splitter1->setSizes({100, 400}); // as if dragged
        form->resize(width, 600);
        QCoreApplication::processEvents();
        EXPECT_EQ(parts(form).SynEdit2->width(), parts(form).Panel3->width() / 2) << width;
    }
}

TEST_F(AppFormTest, CtrlClickOpensAnAddressInTheResult)
{
    auto form = makeForm();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The address starts at position 4, after "see ", so position 10 lies within it and position 0
    // does not.
    regexOutput = "see https://127.0.0.1/page?a=1 now";
    strip(form);

    QsciScintilla *pane = parts(form).SynEdit2;
    const long inside = 10;
    // Asks Scintilla whether indicator 8 covers the position; a value other than zero means that
    // the address is marked as a link.
    ASSERT_NE(pane->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, 8, inside), 0);
    // The few pixels added move the point from the character's corner into the character, so that
    // the hit is not decided at its edge.
    const QPoint point(int(pane->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, inside)) + 2,
                       int(pane->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, inside)) + 5);
    auto hoverCursor = [&](Qt::KeyboardModifiers modifiers) {
        // The event is built by hand because it must carry the modifier keys. It goes to the
        // viewport, which is the widget that receives the pane's mouse events and shows the
        // cursor.
        QMouseEvent move(QEvent::MouseMove, point, pane->viewport()->mapToGlobal(point), Qt::NoButton,
                         Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(pane->viewport(), &move);
        return pane->viewport()->cursor().shape();
    };
    EXPECT_EQ(hoverCursor(Qt::ControlModifier), Qt::PointingHandCursor);
    EXPECT_NE(hoverCursor(Qt::NoModifier), Qt::PointingHandCursor);

    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_TRUE(openedUrls.isEmpty()) << "a plain click only places the caret";
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, Qt::ControlModifier, point);
    EXPECT_EQ(openedUrls, QStringList{"https://127.0.0.1/page?a=1"});
    // The position is written as a long because a plain 0 would fit both the integer and the
    // pointer overloads of SendScintilla.
    EXPECT_EQ(pane->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, 8, 0L), 0) << "'see' is no link";
}

// Captions are handed out in the order Yes, No, Cancel, whatever the order of the flags in the
// call, which names No first. With two captions for three buttons, the last one keeps its standard
// text.
TEST(MessageDlgCustom, ReplacesCaptionsInCreationOrder)
{
    std::unique_ptr<QMessageBox> box(CreateMessageDlgCustom(
        "Restart Application?", MsgDlgType::Confirmation, QMessageBox::No | QMessageBox::Yes | QMessageBox::Cancel,
        "Onay", {"Evet", "Hayir"}));
    EXPECT_EQ(box->windowTitle(), "Onay");
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->button(QMessageBox::Yes)->text(), "Evet");
    EXPECT_EQ(box->button(QMessageBox::No)->text(), "Hayir");
    EXPECT_EQ(box->button(QMessageBox::Cancel)->text(), "Cancel") << "no caption left: standard caption";
    // The message box's button codes are mapped to small modal results, 6 for Yes and 7 for No.
    // Callers compare with these and not with Qt's own values.
    EXPECT_EQ(ModalResultOf(QMessageBox::Yes), 6);
    EXPECT_EQ(ModalResultOf(QMessageBox::No), 7);
}

TEST(AppIcon, EveryPictureNameHasAnIcon)
{
    for (const char *name : {"folder32", "floppy48", "arrow", "multiple", "page_white", "exit", "help", "feedback",
                             "about", "add", "folder_add", "folder"})
    {
        // Drawn, not just named: the SVG is in the resources and can be rendered.
        const QImage image = AppIcon(name).pixmap(QSize(48, 48)).toImage();
        ASSERT_FALSE(image.isNull()) << name;
        EXPECT_EQ(image.size(), QSize(48, 48)) << name;
        // The middle of the picture must differ from its corner. An icon that rendered as one even
        // or fully transparent area would have the right size and still fail here.
        EXPECT_NE(image.pixelColor(24, 24), image.pixelColor(0, 0)) << name << ": something is drawn";
    }
    // An unknown name gives a null icon, and the two names compared next must not share one
    // picture.
    EXPECT_TRUE(AppIcon("no-such-picture").isNull());
    EXPECT_NE(AppIcon("feedback").cacheKey(), AppIcon("about").cacheKey());
}

namespace {

// Every command catches its own error: one message each time, nothing thrown
// out of the slot into Qt's delivery of the click, and the window goes on.
TEST_F(AppFormTest, EachCommandReportsItsOwnErrorOnce)
{
    // Settings that cannot be written: a folder stands where the file goes.
    ASSERT_TRUE(QDir(dataDir.path()).mkdir("settings.ini"));
    auto form = makeForm();
    // The folder in place of the settings file may already have caused a message at start-up,
    // which is not what the cases count.
    errors.clear();
    // Each case has a step that sets up the failure and the command that meets it. Both are
    // functions, so nothing happens before the case's turn. All cases share one window, so a
    // command that left it damaged would also fail the cases after it.
    const struct {
        const char *why;
        std::function<void()> prepare;
        std::function<void()> command;
    } cases[] = {
        {"Load of a missing file", [this] { dialogAnswer = dataDir.filePath("missing.html"); },
         [&] { parts(form).ButtonLoad->click(); }},
        {"Save into a missing folder", [this] { dialogAnswer = dataDir.filePath("no/such/folder.txt"); },
         [&] { parts(form).ButtonSave->click(); }},
        {"Strip with a failing browser method", [&] { browserFails = true; parts(form).InternetExplorer1->setChecked(true); },
         [&] { parts(form).ButtonStrip->click(); }},
        {"Regex", [] {}, [&] { parts(form).Regex1->trigger(); }},
        {"StringBuilder", [] {}, [&] { parts(form).StringBuilder1->trigger(); }},
        {"Browser", [] {}, [&] { parts(form).InternetExplorer1->trigger(); }},
        {"HTML Minify", [] {}, [&] { parts(form).HTMLMinify1->trigger(); }},
        {"Auto Strip", [] {}, [&] { parts(form).AutoStrip1->trigger(); }},
        {"Ignore Whitespaces", [] {}, [&] { parts(form).IgnoreWhitespaces1->trigger(); }},
        {"Reset to Defaults that cannot start the program again",
         [this] { answer = mrYes; relaunchFails = true; }, [&] { parts(form).ResettoDefaults1->trigger(); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        c.prepare();
        errors.clear();
        EXPECT_NO_THROW(c.command());
        // A strip reports its failure only when it ends, so the errors can be counted only after
        // this wait.
        ASSERT_TRUE(test::StripEnded(*form));
        EXPECT_EQ(errors.size(), 1) << errors.join(" | ").toStdString();
        // Still usable: a plain Strip works.
        browserFails = false;
        // setChecked selects the method without the triggered signal. Triggering the item would
        // try to save the setting and add an error of its own.
        parts(form).Regex1->setChecked(true);
        parts(form).SynEdit1->setText("<p>still</p>");
        // Cleared after the preparation, so the final check covers only the Strip that follows.
        errors.clear();
        strip(form);
        EXPECT_EQ(parts(form).SynEdit2->text().trimmed(), "still");
        EXPECT_TRUE(errors.isEmpty());
    }
}

} // namespace
