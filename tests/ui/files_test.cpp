// Loading, saving and dropping files on the main window.
#include "ui/appform.h"
#include "ui/qsci.h"

#include "support/testfiles.h"
#include "support/testwindow.h"

#include <QApplication>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace peelmark;
using test::parts;

namespace {

// Runs a main window against a temporary folder and checks what reaches its documents, panes,
// status text and disk. SetUp replaces the file dialog with a function that notes how the dialog
// was configured and hands back dialogAnswer, so a test picks its file by setting that member
// before it clicks or triggers a command. Loading fills the source document and then its pane,
// stripping fills the result document, and saving writes that document out. SetUp waits for the
// start-up conversion, because a late result could otherwise overwrite what a test has just set.
class FilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        AppFormSeams seams = test::TestWindowSeams(dir.path());
        // Stands in for running the dialog. The dialog belongs to the caller, so its settings are
        // copied out here for checking afterwards; an empty return value counts as cancelled.
        seams.runFileDialog = [this](QFileDialog &dialog) {
            ++dialogRuns;
            lastSuffix = dialog.defaultSuffix();
            lastFilters = dialog.nameFilters();
            lastAcceptMode = dialog.acceptMode();
            lastFileMode = dialog.fileMode();
            // The Qt option is a negative one, so it is inverted here: true means the dialog asks
            // before replacing an existing file.
            lastConfirmsOverwrite = !dialog.testOption(QFileDialog::DontConfirmOverwrite);
            return dialogAnswer;
        };
        form = std::make_unique<TAppForm>(std::move(seams));
        // Let start-up's conversion and the one-shot command-line timer pass
        // (no arguments: nothing happens).
        ASSERT_TRUE(test::StripEnded(*form));
        QCoreApplication::processEvents();
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        return test::WriteTestFile(path(name), bytes);
    }

    static QByteArray read(const QString &fileName) { return test::ReadTestFile(fileName); }

    QTemporaryDir dir;
    // Declared after dir, so it is destroyed first and the window is gone before its temporary
    // folder is removed.
    std::unique_ptr<TAppForm> form;
    int dialogRuns = 0;
    // The path the next dialog run returns. It keeps its value between runs, so a test that wants
    // a cancelled dialog after a chosen file must empty it again.
    QString dialogAnswer;
    QString lastSuffix;
    QStringList lastFilters;
    QFileDialog::AcceptMode lastAcceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode lastFileMode = QFileDialog::ExistingFile;
    bool lastConfirmsOverwrite = false;
};

// Lines written as UTF-8 literals.
QStringList Lines(std::initializer_list<const char *> utf8)
{
    QStringList lines;
    for (const char *line : utf8)
        lines.append(QString::fromUtf8(line));
    return lines;
}

// Accepts a point or a comma before the three decimals, so both "Load Time: 0.012 sec" and "Load
// Time: 0,012 sec" match whichever decimal separator is in use. The time itself is not checked.
const QRegularExpression kLoadTime(QStringLiteral("^Load Time: \\d+[.,]\\d{3} sec$"));

// Raw file bytes and the lines they must load as, without line ends or byte order mark. An empty
// file gives no lines at all, not one empty line.
struct LoadCase {
    const char *why;
    QByteArray bytes;
    QStringList lines;
};

// Whether a dialog's name filter "Caption (pattern pattern ...)" shows a file
// of that name, read the way the file dialog reads it.
bool FilterShows(const QString &filter, const QString &fileName)
{
    // Captures the last parenthesised group: "HTML File (*.htm*)" yields "*.htm*", which is split
    // at spaces into wildcards. That pattern matches page.html but not README. A filter without
    // such a group shows nothing.
    const QRegularExpressionMatch patterns = QRegularExpression(QStringLiteral("\\(([^()]*)\\)$")).match(filter);
    return patterns.hasMatch()
           && QDir::match(patterns.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts), fileName);
}

TEST_F(FilesTest, AnyFileShowsFilesWithoutAnExtension)
{
    // With both dialogs cancelled nothing is read or written; the clicks serve just to have the
    // filters recorded.
    dialogAnswer = QString();
    parts(form).ButtonLoad->click();
    // Copied now because the save dialog overwrites lastFilters on the next click.
    const QStringList openFilters = lastFilters;
    parts(form).ButtonSave->click();
    const QStringList saveFilters = lastFilters;
    for (const QStringList &filters : {openFilters, saveFilters}) {
        ASSERT_EQ(filters.size(), 2);
        const QString any = filters.last();
        EXPECT_TRUE(any.startsWith(QStringLiteral("Any File ("))) << any.toStdString();
        // README and Makefile are the telling names: a pattern such as "*.*" needs a dot and would
        // hide them, while "*" shows them.
        for (const char *name : {"README", "Makefile", "page.html", "notes.txt", "archive.tar.gz"})
            EXPECT_TRUE(FilterShows(any, QString::fromLatin1(name))) << any.toStdString() << " hides " << name;
    }
    EXPECT_FALSE(FilterShows(openFilters.first(), QStringLiteral("README"))) << "the HTML filter still filters";
}

TEST_F(FilesTest, LoadDetectsEncodingAndLineEnds)
{
    // The UTF-16 cases pass their length of 10, two mark bytes and four two-byte units, because a
    // QByteArray built from a plain literal would stop at the first zero byte. Their literals are
    // split after the mark so that a following letter such as "a" is not read as part of the hex
    // escape.
    const LoadCase cases[] = {
        {"UTF-8 without mark", "<p>caf\xc3\xa9</p>\r\nx", Lines({"<p>caf\xc3\xa9</p>", "x"})},
        {"UTF-8 mark is skipped", "\xef\xbb\xbf<p>caf\xc3\xa9</p>\r\nx", Lines({"<p>caf\xc3\xa9</p>", "x"})},
        {"UTF-16 LE mark", QByteArray("\xff\xfe" "a\0\xe9\0\n\0b\0", 10), Lines({"a\xc3\xa9", "b"})},
        {"UTF-16 BE mark", QByteArray("\xfe\xff" "\0a\0\xe9\0\n\0b", 10), Lines({"a\xc3\xa9", "b"})},
        {"lone E9 is not UTF-8: read as Windows-1252", "\xe9", Lines({"\xc3\xa9"})},
        {"Windows-1252 high range", "\x80 \x93q\x94", Lines({"\xe2\x82\xac \xe2\x80\x9cq\xe2\x80\x9d"})},
        {"CR LF, lone CR and lone LF all end lines", "a\r\nb\rc\nd\r\n", Lines({"a", "b", "c", "d"})},
        {"empty lines kept, final break adds none", "\n\na\n", Lines({"", "", "a"})},
        {"empty file", "", {}},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.why);
        // Disabling the pane and blanking the status first means each load has to enable the one
        // and fill the other itself; values left by the previous case cannot pass.
        parts(form).SynEdit1->setEnabled(false);
        form->setStatusText(QString());
        form->loadFile(write(QStringLiteral("in.html"), c.bytes));
        EXPECT_EQ(form->sourceDocument().lines(), c.lines);
        // The pane gets CR LF between lines whatever the file used, and none after the last:
        // "a\r\nb\rc\nd\r\n" shows as four lines with three breaks.
        EXPECT_EQ(parts(form).SynEdit1->text(), c.lines.join(u"\r\n"));
        EXPECT_TRUE(parts(form).SynEdit1->isEnabled());
        EXPECT_TRUE(kLoadTime.match(form->statusText()).hasMatch()) << form->statusText().toStdString();
        // No override cursor may be left on the application after the load.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(FilesTest, FailedLoadChangesNothing)
{
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    // In bad.html the mark settles the encoding as UTF-8, so the invalid FF FE further on makes
    // the load fail. Without a mark, bytes that are not UTF-8 are read as Windows-1252, as the
    // lone E9 above shows.
    const struct {
        const char *why;
        QString fileName;
    } cases[] = {
        {"the UTF-8 mark makes both reads strict", write(QStringLiteral("bad.html"), "\xef\xbb\xbf" "ok\r\n\xff\xfe bad")},
        {"missing file", path(QStringLiteral("missing.html"))},
        {"a folder", path(QStringLiteral("folder"))},
    };
    // Gives the window known content first, so that a failed load which cleared or half filled the
    // document would be noticed.
    form->loadFile(write(QStringLiteral("good.html"), "<b>good</b>\r\nsecond"));
    const QStringList lines = form->sourceDocument().lines();
    const QString pane = parts(form).SynEdit1->text();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        form->setStatusText(QStringLiteral("before"));
        EXPECT_THROW(form->loadFile(c.fileName), std::runtime_error);
        EXPECT_EQ(form->sourceDocument().lines(), lines);
        EXPECT_EQ(parts(form).SynEdit1->text(), pane);
        EXPECT_EQ(form->statusText(), QStringLiteral("before"));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(FilesTest, LoadIsNotAnEditForAutoStrip)
{
    parts(form).AutoStrip1->setChecked(true);
    // Taken before the load: with automatic stripping on, a load mistaken for typing would replace
    // these values.
    const QString result = parts(form).SynEdit2->text();
    const QString label = parts(form).Label1->text();
    const QStringList resultLines = form->resultDocument().lines();

    form->loadFile(write(QStringLiteral("page.html"), "<p>new page</p>"));
    // Gives a conversion that the load might have queued the chance to run before the result is
    // compared.
    QCoreApplication::processEvents();

    EXPECT_EQ(parts(form).SynEdit1->text(), QStringLiteral("<p>new page</p>"));
    EXPECT_EQ(parts(form).SynEdit2->text(), result);
    EXPECT_EQ(parts(form).Label1->text(), label);
    EXPECT_EQ(form->resultDocument().lines(), resultLines);
    EXPECT_TRUE(kLoadTime.match(form->statusText()).hasMatch());

    // An edit by the user still converts.
    parts(form).SynEdit1->insertAt(QStringLiteral("<i>x</i>"), 0, 0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(test::StripEnded(*form));
    EXPECT_TRUE(parts(form).SynEdit2->text().startsWith(QStringLiteral("x")));
}

TEST_F(FilesTest, PaneTakesDocumentLinesWithoutCountingAsAnEdit)
{
    parts(form).AutoStrip1->setChecked(true);
    const QString result = parts(form).SynEdit2->text();
    // Characters of one to four UTF-8 bytes.
    const QString mixed = QStringLiteral("\u00e9\u20ac\U0001F600<p>x</p>");
    // No lines and one empty line both show as empty text. The third case joins to
    // "\r\n\r\na\r\n", where the final break comes from its last, empty line.
    const struct {
        const char *why;
        QStringList lines;
    } cases[] = {
        {"no lines", {}},
        {"one empty line", {QString()}},
        {"empty lines keep their breaks", {QString(), QString(), QStringLiteral("a"), QString()}},
        {"many lines of mixed widths", QStringList(1000, mixed)},
        {"a long line", {QStringLiteral("a"), QString(100000, QChar(0x00e9)), QStringLiteral("b")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        Document document;
        document.setLines(c.lines);
        form->replacePaneDocument(parts(form).SynEdit1, document);
        EXPECT_EQ(parts(form).SynEdit1->text(), c.lines.join(u"\r\n"));
        // A replacement must leave nothing to undo, or the user could step back into the previous
        // document's text.
        EXPECT_FALSE(parts(form).SynEdit1->isUndoAvailable());
        EXPECT_EQ(parts(form).SynEdit2->text(), result);
    }
    // Typing is recorded for undo again.
    parts(form).SynEdit1->insertAt(QStringLiteral("y"), 0, 0);
    EXPECT_TRUE(parts(form).SynEdit1->isUndoAvailable());

    // The line-number margin follows the line count of a replacement.
    Document few;
    few.setLines({QStringLiteral("a")});
    form->replacePaneDocument(parts(form).SynEdit1, few);
    // The width depends on the font, so the test compares one line with 10000 lines instead of
    // expecting a pixel value.
    const int narrow = parts(form).SynEdit1->marginWidth(0);
    Document many;
    many.setLines(QStringList(10000, QStringLiteral("a")));
    form->replacePaneDocument(parts(form).SynEdit1, many);
    EXPECT_GT(parts(form).SynEdit1->marginWidth(0), narrow);
}

TEST_F(FilesTest, DisplayLimitCountsCrLfAfterEveryLine)
{
    // 1,048,576 lines of 98 characters plus CR LF: exactly the limit. The
    // lines share one string, so only the pane holds the text in full.
    const QString line(98, QLatin1Char('a'));
    // Each line counts 98 + 2 = 100 characters, which makes 104,857,600 in total. The break after
    // the last line is counted although the pane does not show it.
    QStringList lines(1048576, line);
    // Asks for a caret position away from the start, so that 0, 0 below shows the replacement
    // resetting it.
    parts(form).SynEdit1->setCursorPosition(5, 5);
    form->setSourceDocument(test::DocumentOfLines(lines));
    ASSERT_EQ(form->sourceDocument().textLength(), TAppForm::DisplayLimit);
    EXPECT_TRUE(parts(form).SynEdit1->isEnabled());
    // A break after the last line would make the pane report 1,048,577 lines.
    EXPECT_EQ(parts(form).SynEdit1->lines(), 1048576);
    int caretLine = -1, caretIndex = -1;
    parts(form).SynEdit1->getCursorPosition(&caretLine, &caretIndex);
    EXPECT_EQ(caretLine, 0);
    EXPECT_EQ(caretIndex, 0);

    // One character more: the notice, a disabled pane, the document kept whole.
    lines.last() += QLatin1Char('b');
    form->setSourceDocument(test::DocumentOfLines(lines));
    EXPECT_FALSE(parts(form).SynEdit1->isEnabled());
    EXPECT_EQ(parts(form).SynEdit1->text(), TAppForm::largeDocumentNotice());
    EXPECT_EQ(form->sourceDocument().lines().size(), 1048576);

    // A document that fits shows again, and the Strip command converts it.
    form->setSourceDocument(test::DocumentOfLines({QStringLiteral("<p>from the document</p>")}));
    EXPECT_TRUE(parts(form).SynEdit1->isEnabled());
    parts(form).ButtonStrip->click();
    ASSERT_TRUE(test::StripEnded(*form));
    EXPECT_EQ(form->resultDocument().lines(), QStringList{QStringLiteral("from the document")});

    // A later load that fits enables the pane again.
    form->loadFile(write(QStringLiteral("small.html"), "small"));
    EXPECT_TRUE(parts(form).SynEdit1->isEnabled());
    EXPECT_EQ(parts(form).SynEdit1->text(), QStringLiteral("small"));
}

TEST_F(FilesTest, SaveWritesResultDocumentAsUtf8WithCrLf)
{
    const struct {
        const char *why;
        QStringList lines;
        QByteArray bytes;
    } cases[] = {
        {"no mark, CR LF after the last line too", {QStringLiteral("caf\u00e9"), QString(), QStringLiteral("x")},
         "caf\xc3\xa9\r\n\r\nx\r\n"},
        {"an empty result gives an empty file", {}, ""},
        {"characters outside the BMP", {QStringLiteral("\U0001F600")}, "\xf0\x9f\x98\x80\r\n"},
    };
    // Starts with 1000 bytes so that a save which did not truncate would leave a tail of "o"
    // behind the 12 bytes of the first case.
    const QString target = write(QStringLiteral("out.txt"), QByteArray(1000, 'o'));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        form->setResultDocument(test::DocumentOfLines(c.lines));
        // Makes the pane differ from the result document; the bytes checked below show that saving
        // takes the document and ignores text typed into the pane.
        parts(form).SynEdit2->setText(QStringLiteral("edited by the user"));
        form->saveResult(target); // replaces the longer file that was there
        EXPECT_EQ(read(target), c.bytes);
    }
}

TEST_F(FilesTest, SaveIntoMissingFolderFailsAndChangesNothing)
{
    form->setResultDocument(test::DocumentOfLines({QStringLiteral("x")}));
    const QString target = path(QStringLiteral("no such folder/out.txt"));
    // Saving does not create the folder; it throws and leaves the result document as it was, so
    // the user can save elsewhere.
    EXPECT_THROW(form->saveResult(target), std::runtime_error);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QDir(path(QStringLiteral("no such folder"))).exists());
    EXPECT_EQ(form->resultDocument().lines(), QStringList{QStringLiteral("x")});
}

TEST_F(FilesTest, LoadAndSaveButtonsAskThroughTheirDialogs)
{
    const QString page = write(QStringLiteral("page.html"), "<p>Hello &amp; bye</p>");

    dialogAnswer = QString(); // cancelled: nothing loads
    parts(form).ButtonLoad->click();
    EXPECT_EQ(dialogRuns, 1);
    EXPECT_NE(parts(form).SynEdit1->text(), QStringLiteral("<p>Hello &amp; bye</p>"));

    dialogAnswer = page;
    // The menu action takes the same route as the button, so each test of a command uses one for
    // the cancelled run and the other for the accepted one.
    parts(form).LoadFile1->trigger();
    EXPECT_EQ(dialogRuns, 2);
    EXPECT_EQ(lastSuffix, QStringLiteral("html"));
    EXPECT_EQ(lastFilters, (QStringList{QStringLiteral("HTML File (*.htm*)"), QStringLiteral("Any File (*)")}));
    EXPECT_EQ(lastAcceptMode, QFileDialog::AcceptOpen);
    EXPECT_EQ(lastFileMode, QFileDialog::AnyFile);
    EXPECT_EQ(parts(form).SynEdit1->text(), QStringLiteral("<p>Hello &amp; bye</p>"));

    // Saving needs a result, so the page is stripped first; "&amp;" comes out as "&" in the file
    // checked below.
    parts(form).ButtonStrip->click();

    ASSERT_TRUE(test::StripEnded(*form));
    const QString out = path(QStringLiteral("page.txt"));
    dialogAnswer = QString();
    parts(form).ButtonSave->click();
    EXPECT_FALSE(QFile::exists(out));

    dialogAnswer = out;
    parts(form).SaveFile1->trigger();
    // Two load runs and two save runs, the cancelled ones included.
    EXPECT_EQ(dialogRuns, 4);
    EXPECT_EQ(lastSuffix, QStringLiteral("txt"));
    EXPECT_EQ(lastFilters, (QStringList{QStringLiteral("TXT File (*.txt)"), QStringLiteral("Any File (*)")}));
    EXPECT_EQ(lastAcceptMode, QFileDialog::AcceptSave);
    EXPECT_TRUE(lastConfirmsOverwrite);
    EXPECT_EQ(read(out), QByteArray("Hello & bye\r\n"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Drags the files onto the target and drops them there; returns whether the
// drop was taken.
bool DropFiles(QWidget *target, const QStringList &fileNames)
{
    // The drag events keep just a pointer to this object, so it has to outlive both of them.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &name : fileNames)
        urls.append(name.startsWith(QLatin1String("http")) ? QUrl(name) : QUrl::fromLocalFile(name));
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // As in a real drag, a target that refuses the enter event gets no drop.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

TEST_F(FilesTest, DroppedFilesLoadInOrderUntilOneFails)
{
    const QString a = write(QStringLiteral("a.html"), "first");
    const QString b = write(QStringLiteral("b.html"), "second");
    const QString c = write(QStringLiteral("c.html"), "third");
    const QString missing = path(QStringLiteral("missing.html"));

    QStringList shown;
    // One load can change the text more than once, for example by emptying the pane before filling
    // it. Empty text and repeats are skipped, so shown holds one entry for each distinct page in
    // turn.
    QObject::connect(parts(form).SynEdit1, &QsciScintilla::textChanged, form.get(), [&] {
        const QString text = parts(form).SynEdit1->text();
        if (!text.isEmpty() && (shown.isEmpty() || shown.last() != text))
            shown.append(text);
    });

    // In the failing case b loads, the missing file reports an error and c is not tried, so
    // "second" stays. A web address is passed over without an error and the file after it still
    // loads.
    const struct {
        const char *why;
        QWidget *target;
        QStringList files;
        QStringList loaded;
        bool reportsError;
    } cases[] = {
        {"onto the window: all three, in order", form.get(), {a, b, c}, Lines({"first", "second", "third"}), false},
        {"onto the source pane: the window loads them", parts(form).SynEdit1->viewport(), {c, b, a},
         Lines({"third", "second", "first"}), false},
        {"a failing second file stops the third", form.get(), {b, missing, c}, Lines({"second"}), true},
        {"web addresses are not files", form.get(), {QStringLiteral("http://127.0.0.1/x.html"), c}, Lines({"third"}),
         false},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(cs.why);
        // The second case begins with "third", the text the first case ended on. Emptying the pane
        // makes that load a visible change again, and the list is cleared afterwards.
        form->replacePaneText(parts(form).SynEdit1, QString());
        shown.clear();
        testing::internal::CaptureStderr();
        const bool taken = DropFiles(cs.target, cs.files);
        // Runs work the drop may have put off while stderr is still captured, so that late error
        // messages are counted too.
        QCoreApplication::processEvents();
        const std::string errors = testing::internal::GetCapturedStderr();
        // Accepting the drop says nothing about the loads: it is taken even when one of the files
        // fails.
        EXPECT_TRUE(taken);
        EXPECT_EQ(shown, cs.loaded);
        EXPECT_EQ(form->sourceDocument().lines(), QStringList{cs.loaded.last()});
        if (cs.reportsError)
            EXPECT_NE(errors.find("missing.html"), std::string::npos) << errors;
        else
            EXPECT_EQ(errors, "");
    }
}

} // namespace

// The Strip command reads a loaded document straight from its lines while the
// pane still holds it unedited; once the user edits the pane it reads the pane.
TEST_F(FilesTest, StripReadsLoadedDocumentUntilThePaneIsEdited)
{
    // Whitespace has to be kept here, since the empty lines are what tells the two ways of reading
    // apart.
    parts(form).IgnoreWhitespaces1->setChecked(false);
    form->loadFile(write(QStringLiteral("in.html"), "<p>One</p>\n\n\n"));
    parts(form).ButtonStrip->click();
    ASSERT_TRUE(test::StripEnded(*form));
    // Same text as the pane's: no line break after the last (empty) line.
    EXPECT_EQ(form->resultDocument().lines(), QStringList({QStringLiteral("One"), QString(), QString()}));

    parts(form).SynEdit1->setCursorPosition(0, 0);
    // The pane now starts "Two<p>One</p>", while the loaded lines still start "<p>One</p>".
    // Stripping those would give "One" again, so "TwoOne" proves the pane was read.
    parts(form).SynEdit1->insert(QStringLiteral("Two"));
    parts(form).ButtonStrip->click();
    ASSERT_TRUE(test::StripEnded(*form));
    EXPECT_EQ(form->resultDocument().lines().first(), QStringLiteral("TwoOne"));
}
