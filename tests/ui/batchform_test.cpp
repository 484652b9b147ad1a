// The batch processing window driving the main window's load, strip and save.
#include "ui/batchform.h"

#include "localization/languages.h"
#include "platform/specialfolder.h"
#include "ui/appform.h"
#include "ui/messagedialog.h"
#include "ui/qsci.h"

#include "support/testfiles.h"
#include "support/testwindow.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QListView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace peelmark;
using test::parts;

namespace {

QStringList Strings(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

class BatchFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        AppFormSeams seams = test::TestWindowSeams(dir.path());
        seams.confirm = [](const QString &, const QString &, const QStringList &) { return mrYes; };
        seams.relaunch = [this] { ++relaunches; };
        seams.quit = [this] { ++quits; };
        // Every conversion of a file tells the test once it is done, on the
        // window's thread, while its worker waits.
        for (Conversion *conversion : {&seams.conversions->regex, &seams.conversions->minify}) {
            *conversion = [this, convert = *conversion](const QString &text) {
                const QString result = convert(text);
                QMetaObject::invokeMethod(
                    qApp, [this] {
                        if (afterConversion)
                            afterConversion();
                    },
                    Qt::BlockingQueuedConnection);
                return result;
            };
        }
        form = std::make_unique<TAppForm>(std::move(seams));
        ASSERT_TRUE(test::StripEnded(*form));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out")));
        batch = newBatch();
        batch->outputFolderEdit->setText(path(QStringLiteral("out")));
    }

    TFormBatch *newBatch()
    {
        BatchFormSeams seams;
        seams.runFileDialog = [this](QFileDialog &dialog) {
            dialogs.append(&dialog);
            lastTitle = dialog.windowTitle();
            lastAcceptLabel = dialog.labelText(QFileDialog::Accept);
            lastFileMode = dialog.fileMode();
            lastFilters = dialog.nameFilters();
            lastSelectionMode = QAbstractItemView::NoSelection;
            for (QAbstractItemView *view : dialog.findChildren<QAbstractItemView *>())
                lastSelectionMode = view->selectionMode();
            lastDirectory = dialog.directory().absolutePath();
            return dialogAnswer;
        };
        seams.warn = [this](const QString &caption, const QString &text) {
            warnings.append(caption + QStringLiteral(": ") + text);
        };
        seams.showError = [this](const QString &message) {
            errors.append(message);
            startEnabledAtError = batch->startButton->isEnabled();
        };
        return new TFormBatch(form.get(), std::move(seams));
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QString out(const QString &name) const { return dir.filePath(QStringLiteral("out/") + name); }
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QDir(dir.path()).mkpath(QFileInfo(path(name)).path());
        return test::WriteTestFile(path(name), bytes);
    }
    QStringList outputs() const
    {
        return QDir(path(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name);
    }
    void setList(const QString &text) { batch->fileList->setText(text); }
    // START pressed in `window`, and its run waited for.
    static void runBatch(TFormBatch *window)
    {
        window->startClicked();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isRunning(); }, 20000)) << "the run ends";
    }

    QTemporaryDir dir;
    std::unique_ptr<TAppForm> form;
    TFormBatch *batch = nullptr;
    std::function<void()> afterConversion;
    QList<QFileDialog *> dialogs;
    QStringList dialogAnswer;
    QString lastTitle, lastAcceptLabel, lastDirectory;
    QStringList lastFilters;
    QFileDialog::FileMode lastFileMode = QFileDialog::AnyFile;
    QAbstractItemView::SelectionMode lastSelectionMode = QAbstractItemView::NoSelection;
    QStringList warnings;
    QStringList errors;
    bool startEnabledAtError = false;
    int relaunches = 0;
    int quits = 0;
};

TEST_F(BatchFormTest, NewWindow)
{
    TFormBatch *fresh = newBatch();
    EXPECT_EQ(fresh->windowTitle(), QStringLiteral("Batch Processing"));
    EXPECT_EQ(fresh->outputFolderEdit->text(), GetSpecialFolder(QStandardPaths::DesktopLocation));
    EXPECT_FALSE(fresh->outputFolderEdit->text().isEmpty());
    EXPECT_FALSE(fresh->includeSubfoldersBox->isChecked());
    EXPECT_EQ(fresh->fileList->text(), QString());
    EXPECT_TRUE(fresh->startButton->isEnabled());
    EXPECT_TRUE(fresh->progressBar->isHidden());
    EXPECT_TRUE(fresh->acceptDrops());
    const std::pair<QPushButton *, const char *> buttons[] = {
        {fresh->addFilesButton, "Add Files..."}, {fresh->addFolderButton, "Add Folder..."},
        {fresh->browseButton, "Browse..."}, {fresh->startButton, "START"}};
    for (const auto &[button, caption] : buttons) {
        EXPECT_EQ(button->text(), QLatin1String(caption));
        EXPECT_FALSE(button->icon().isNull()) << caption;
    }
    QStringList menu;
    for (QAction *action : fresh->fileListMenu->actions())
        menu.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    // Each with its own mnemonic.
    EXPECT_EQ(menu, Strings({"&Undo", "-", "Cu&t", "&Copy", "&Paste", "&Delete", "-", "Select &All"}));
}

TEST_F(BatchFormTest, MainWindowOpensANewModelessWindowEachTime)
{
    auto batchWindows = [this] { return form->findChildren<TFormBatch *>(Qt::FindDirectChildrenOnly); };
    const qsizetype before = batchWindows().size();
    parts(form).BatchProcessing1->trigger();
    parts(form).BatchProcessing2->trigger(); // the load button's drop-down item
    const QList<TFormBatch *> windows = batchWindows();
    ASSERT_EQ(windows.size(), before + 2);
    TFormBatch *first = windows.at(before);
    TFormBatch *second = windows.at(before + 1);
    EXPECT_TRUE(first->isVisible() && second->isVisible());
    EXPECT_TRUE(first->isWindow());
    EXPECT_FALSE(first->isModal());

    QPointer<TFormBatch> closed(first);
    first->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed.isNull()) << "closing only hides the window";
    EXPECT_FALSE(first->isVisible());

    // Closing the main window ends the program, batch windows open or not.
    form->show();
    QTimer::singleShot(0, form.get(), [this] { form->close(); });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    timeout.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the batch window kept the program running";
}

TEST_F(BatchFormTest, NamesOutputsWithoutReplacingFiles)
{
    const QString a = write(QStringLiteral("a/index.html"), "<p>first</p>");
    const QString b = write(QStringLiteral("b/index.htm"), "<p>second</p>");
    const QString tar = write(QStringLiteral("archive.tar.html"), "<p>tar</p>");
    setList(a + QStringLiteral("\r\n") + b + QStringLiteral("\r\n") + tar);
    runBatch(batch);
    EXPECT_EQ(outputs(), Strings({"archive.tar.txt", "index (2).txt", "index.txt"}));
    EXPECT_EQ(test::ReadTestFile(out(QStringLiteral("index.txt"))), "first\r\n");
    EXPECT_EQ(test::ReadTestFile(out(QStringLiteral("index (2).txt"))), "second\r\n");
    EXPECT_EQ(batch->statusText(), QStringLiteral("Completed"));
    EXPECT_TRUE(batch->startButton->isEnabled());
    EXPECT_TRUE(batch->progressBar->isHidden());
    EXPECT_EQ(batch->fileList->lines(), 3) << "the list is left as it was";

    runBatch(batch);
    EXPECT_EQ(outputs(), Strings({"archive.tar (2).txt", "archive.tar.txt", "index (2).txt", "index (3).txt",
                                      "index (4).txt", "index.txt"}));
    EXPECT_EQ(test::ReadTestFile(out(QStringLiteral("index (3).txt"))), "first\r\n");
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(BatchFormTest, EmptyOrBlankListWarns)
{
    for (const char *list : {"", "\r\n  \r\n\t\r\n"}) {
        SCOPED_TRACE(list);
        warnings.clear();
        setList(QString::fromUtf8(list));
        runBatch(batch);
        EXPECT_EQ(warnings, Strings({"WARNING: No file added!"}));
        EXPECT_TRUE(batch->statusText().isEmpty());
        EXPECT_TRUE(batch->startButton->isEnabled());
    }
    EXPECT_TRUE(outputs().isEmpty());

    // Only the caption passes through the loaded language.
    const QStringList savedLines = LanguageLines;
    const QString savedFile = CurrentLanguageFile;
    const auto restore = qScopeGuard([&] {
        LanguageLines = savedLines;
        CurrentLanguageFile = savedFile;
    });
    CurrentLanguageFile = path(QStringLiteral("Turkish.lang.txt"));
    LanguageLines = Strings({"{WARNING}UYARI", "{No file added!}Dosya yok"});
    warnings.clear();
    runBatch(batch);
    EXPECT_EQ(warnings, Strings({"UYARI: No file added!"}));
}

TEST_F(BatchFormTest, BlankLinesSkippedPaddedLinesTrimmed)
{
    const QString a = write(QStringLiteral("a.html"), "<p>a</p>");
    const QString b = write(QStringLiteral("b.html"), "<p>b</p>");
    setList(QStringLiteral("\r\n   ") + a + QStringLiteral("  \r\n\r\n\t") + b + QStringLiteral("\t\r\n \r\n"));
    runBatch(batch);
    EXPECT_EQ(outputs(), Strings({"a.txt", "b.txt"}));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(batch->statusText(), QStringLiteral("Completed"));
}

TEST_F(BatchFormTest, FailureStopsTheRunAtThatFile)
{
    const QString a = write(QStringLiteral("a.html"), "<p>a</p>");
    const QString c = write(QStringLiteral("c.html"), "<p>c</p>");
    const QString fifo = path(QStringLiteral("fifo.html"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QString device = path(QStringLiteral("device.html"));
    if (::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        device.clear(); // creating device nodes is not permitted here
    const struct {
        const char *why;
        QString line;
    } cases[] = {
        {"missing file", path(QStringLiteral("missing.html"))},
        {"a folder", path(QStringLiteral("a"))},
        {"a FIFO nobody writes to: an error, not a wait", fifo},
        {"a device node", device},
    };
    QDir(dir.path()).mkpath(QStringLiteral("a"));
    for (const auto &row : cases) {
        if (row.line.isEmpty())
            continue;
        SCOPED_TRACE(row.why);
        errors.clear();
        for (const QString &name : outputs())
            QFile::remove(out(name));
        setList(a + QStringLiteral("\r\n") + row.line + QStringLiteral("\r\n") + c);
        runBatch(batch);
        EXPECT_EQ(outputs(), Strings({"a.txt"})) << "earlier files written, later ones not";
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().contains(row.line)) << "names the file: " << errors.first().toStdString();
        EXPECT_TRUE(startEnabledAtError);
        EXPECT_TRUE(batch->startButton->isEnabled());
        EXPECT_TRUE(batch->progressBar->isHidden());
        // The error box stays as it was; the status names the file that stopped the run.
        EXPECT_EQ(batch->statusText(), QStringLiteral("Stopped at ") + row.line + QStringLiteral(": ") + errors.first());
    }
}

TEST_F(BatchFormTest, WhatAppearsAtTheOutputNameDuringAConversionIsKept)
{
    const QString page = write(QStringLiteral("race.html"), "<p>new</p>");
    const QString precious = write(QStringLiteral("elsewhere/precious.txt"), "PRECIOUS");
    const QString race = out(QStringLiteral("race.txt"));
    const struct {
        const char *why;
        std::function<void()> appear;
    } cases[] = {
        {"a file", [&] { test::WriteTestFile(race, "PRECIOUS"); }},
        {"a link to a file in another folder", [&] { QFile::link(precious, race); }},
        {"a folder", [&] { QDir().mkpath(race); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        QDir(path(QStringLiteral("out"))).removeRecursively();
        QDir().mkpath(path(QStringLiteral("out")));
        // The file turns up after the run has started on the input, before
        // its text is written.
        afterConversion = c.appear;
        setList(page);
        runBatch(batch);
        EXPECT_TRUE(errors.isEmpty());
        EXPECT_EQ(test::ReadTestFile(out(QStringLiteral("race (2).txt"))), "new\r\n");
        EXPECT_EQ(test::ReadTestFile(precious), "PRECIOUS");
    }
    EXPECT_TRUE(QFileInfo(race).isDir());
}

// The output folder is opened when the first file goes there: swapped for a
// link to another folder while the run goes, it is never written through.
TEST_F(BatchFormTest, AnOutputFolderSwappedForALinkMidRunIsNeverWrittenThrough)
{
    const QString first = write(QStringLiteral("in/a.html"), "<p>a</p>");
    const QString second = write(QStringLiteral("in/b.html"), "<p>b</p>");
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("elsewhere"))));
    afterConversion = [&] {
        afterConversion = nullptr;
        ASSERT_TRUE(QDir().rename(path(QStringLiteral("out")), path(QStringLiteral("out.moved"))));
        ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere")), path(QStringLiteral("out"))));
    };
    setList(first + QLatin1Char('\n') + second);
    runBatch(batch);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(QDir(path(QStringLiteral("elsewhere"))).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_EQ(QDir(path(QStringLiteral("out.moved"))).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
}

TEST_F(BatchFormTest, AnEmptyOutputDirectoryIsAnErrorBeforeTheFirstFile)
{
    const QString page = write(QStringLiteral("u1.html"), "<p>u1</p>");
    int loads = 0;
    afterConversion = [&] { ++loads; };
    batch->outputFolderEdit->clear();
    setList(page);
    runBatch(batch);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QLatin1String("output directory"))) << errors.first().toStdString();
    EXPECT_EQ(loads, 0) << "nothing converted";
    EXPECT_TRUE(outputs().isEmpty());
}

TEST_F(BatchFormTest, NamesThatCannotBeOneLineAreReportedAndNotAdded)
{
    const QString good = write(QStringLiteral("site/good.html"), "x");
    // Listed, the name would become two lines, the second one "secret.html":
    // a file of the folder the program happens to run in.
    write(QStringLiteral("site/nl\nsecret.html"), "x");
    const QByteArray invalid = QFile::encodeName(path(QStringLiteral("site/"))) + "bad\xff.html";
    ASSERT_EQ(::close(::creat(invalid.constData(), 0600)), 0);
    dialogAnswer = {path(QStringLiteral("site"))};
    batch->addFolderClicked();
    EXPECT_EQ(batch->fileList->text(), good);
    EXPECT_TRUE(batch->statusText().contains(QLatin1String("nl\\nsecret.html"))) << batch->statusText().toStdString();
    EXPECT_TRUE(batch->statusText().contains(QLatin1String("bad"))) << batch->statusText().toStdString();

    setList(QString());
    batch->addDroppedFiles({path(QStringLiteral("site/nl\nsecret.html")), good});
    EXPECT_EQ(batch->fileList->text(), good) << "a dropped name with a line break is not added either";
}

TEST_F(BatchFormTest, DroppedFolderIsListedAndStopsTheRun)
{
    const QString a = write(QStringLiteral("in/a.html"), "<p>a</p>");
    const QString folder = path(QStringLiteral("in"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(a), QUrl::fromLocalFile(folder)});
    QWidget *list = batch->fileList->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(list, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(batch->fileList->text(), a + QStringLiteral("\r\n") + folder) << "dropped paths are not filtered";

    runBatch(batch);
    EXPECT_EQ(outputs(), Strings({"a.txt"}));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_TRUE(batch->startButton->isEnabled());
}

// The list is the run's as it stood at START; the main window's method and
// options are read again for every file.
TEST_F(BatchFormTest, RunTakesItsListAtStartAndTheMethodForEachFile)
{
    const QString a = write(QStringLiteral("a.html"), "<p>a</p>");
    const QString b = write(QStringLiteral("b.html"), "<p>b</p>");
    const QString late = write(QStringLiteral("late.html"), "<p>late</p>");
    setList(a + QStringLiteral("\r\n") + b);
    int strips = 0;
    bool startReadsStop = true, progressShown = true;
    afterConversion = [&] {
        startReadsStop = startReadsStop && batch->startButton->text() == QStringLiteral("STOP")
                         && batch->startButton->isEnabled();
        progressShown = progressShown && batch->progressBar->isVisibleTo(batch);
        if (++strips == 1) {
            // While the first file runs: a line is added and the method changed.
            batch->fileList->append(QStringLiteral("\r\n") + late);
            parts(form).HTMLMinify1->trigger();
        }
    };
    runBatch(batch);
    EXPECT_EQ(strips, 2) << "the line added during the run is not the run's";
    EXPECT_TRUE(startReadsStop);
    EXPECT_EQ(batch->startButton->text(), QStringLiteral("START"));
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(outputs(), Strings({"a.txt", "b.txt"}));
    EXPECT_EQ(test::ReadTestFile(out(QStringLiteral("a.txt"))), "a\r\n");
    EXPECT_EQ(test::ReadTestFile(out(QStringLiteral("b.txt"))), "<p>b</p>\r\n")
        << "HTML Minify chosen in the main window writes minified HTML";
}

TEST_F(BatchFormTest, MissingOutputFolderIsCreated)
{
    const QString a = write(QStringLiteral("a.html"), "<p>a</p>");
    batch->outputFolderEdit->setText(path(QStringLiteral("new/deeper")));
    setList(a);
    runBatch(batch);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(test::ReadTestFile(path(QStringLiteral("new/deeper/a.txt"))), "a\r\n");
    EXPECT_EQ(batch->statusText(), QStringLiteral("Completed"));
}

TEST_F(BatchFormTest, OutputFolderThatCannotBeCreatedStopsBeforeAnyFile)
{
    const QString a = write(QStringLiteral("a.html"), "<p>a</p>");
    const QString blocker = write(QStringLiteral("blocker"), "a file, not a folder");
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("locked")));
    QFile::setPermissions(path(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(path(QStringLiteral("locked")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    });
    const bool root = QFileInfo(path(QStringLiteral("locked"))).isWritable();
    const struct {
        const char *why;
        QString folder;
        const char *reason;
    } cases[] = {
        {"a file stands where a parent folder should be", blocker + QStringLiteral("/out"), "Not a directory"},
        {"a parent folder is not writable", path(QStringLiteral("locked/out")), "Permission denied"},
        {"no folder given", QStringLiteral("  "), "No output directory"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.why);
        if (root && QByteArray(row.reason) == "Permission denied")
            continue; // permissions do not bind the superuser
        errors.clear();
        batch->outputFolderEdit->setText(row.folder);
        setList(a);
        QString processed;
        afterConversion = [&] { processed = form->statusText(); };
        runBatch(batch);
        afterConversion = nullptr;
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().contains(QLatin1String(row.reason))) << errors.first().toStdString();
        EXPECT_TRUE(processed.isEmpty()) << "no file was started";
        EXPECT_FALSE(batch->statusText().startsWith(QStringLiteral("Processing")));
        EXPECT_EQ(batch->startButton->text(), QStringLiteral("START"));
        EXPECT_TRUE(batch->startButton->isEnabled());
    }
}

// STOP and closing end the file's conversion at once: it is not saved, and
// what was written before stays whole.
TEST_F(BatchFormTest, StopOrCloseEndsTheRunAtOnceKeepingWhatItWrote)
{
    QStringList lines;
    for (int i = 1; i <= 6; ++i)
        lines.append(write(QStringLiteral("page%1.html").arg(i), "<p>page " + QByteArray::number(i) + "</p>"));
    const struct {
        const char *why;
        std::function<void()> interrupt;
        bool hidesTheWindow;
    } cases[] = {
        {"STOP pressed", [this] { batch->startButton->click(); }, false},
        {"window closed", [this] { batch->close(); }, true},
        {"main window closed (the program ends)", [this] { form->close(); }, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.why);
        for (const QString &name : outputs())
            QFile::remove(out(name));
        batch->show();
        setList(lines.join(QStringLiteral("\r\n")));
        int strips = 0;
        afterConversion = [&] {
            if (++strips == 2)
                row.interrupt();
        };
        runBatch(batch);
        afterConversion = nullptr;
        EXPECT_EQ(batch->isHidden(), row.hidesTheWindow);
        EXPECT_EQ(strips, 2);
        EXPECT_EQ(outputs(), Strings({"page1.txt"})) << "the rest are not written";
        EXPECT_EQ(test::ReadTestFile(out(QStringLiteral("page1.txt"))), "page 1\r\n") << "written whole";
        EXPECT_EQ(batch->statusText(), QStringLiteral("Stopped: 1 file converted"));
        // Only a closed batch window leaves its status out of sight.
        if (row.hidesTheWindow)
            EXPECT_EQ(form->statusText(), QStringLiteral("Batch stopped: 1 file converted"));
        else
            EXPECT_FALSE(form->statusText().startsWith(QStringLiteral("Batch stopped"))) << form->statusText().toStdString();
        EXPECT_EQ(batch->startButton->text(), QStringLiteral("START"));
        EXPECT_TRUE(batch->startButton->isEnabled());
        EXPECT_TRUE(errors.isEmpty());
    }
}

// What the other windows may do while a run goes: commands that would change
// what the run works with wait for it (they say so), and those that end the
// program stop it first. No run nests in another, and every output is whole.
TEST_F(BatchFormTest, CommandsDuringARunWaitForItOrStopItFirst)
{
    QStringList lines;
    for (int i = 1; i <= 3; ++i)
        lines.append(write(QStringLiteral("page%1.html").arg(i), "<p>page " + QByteArray::number(i) + "</p>"));
    TFormBatch *second = newBatch();
    second->fileList->setText(lines.first());
    second->outputFolderEdit->setText(path(QStringLiteral("out2")));
    const QString waits = QStringLiteral("A batch run is going on: wait for it to end, or press STOP.");
    QString statusAfterCommand; // the main window's
    const struct {
        const char *why;
        std::function<void()> command;
        int converted; // files of the run
        std::function<bool()> outcome;
    } cases[] = {
        {"START in a second batch window", [&] { second->startButton->click(); }, 3,
         [&] { return second->refusalText().startsWith(QLatin1String("Another batch run is going on")); }},
        {"Load in the main window", [&] { parts(form).ButtonLoad->click(); }, 3, [&] { return statusAfterCommand == waits; }},
        {"New in the main window", [&] { parts(form).New1->trigger(); }, 3, [&] { return statusAfterCommand == waits; }},
        {"Strip in the main window", [&] { parts(form).ButtonStrip->click(); }, 3,
         [&] { return statusAfterCommand == waits; }},
        {"Exit", [&] { parts(form).Exit1->trigger(); }, 0, [&] { return quits == 1; }},
        {"Reset to Defaults", [&] { parts(form).ResettoDefaults1->trigger(); }, 0,
         [&] { return relaunches == 1 && quits == 1; }},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.why);
        for (const QString &name : outputs())
            QFile::remove(out(name));
        quits = relaunches = 0;
        setList(lines.join(QStringLiteral("\r\n")));
        int strips = 0;
        bool commandDone = false;
        afterConversion = [&] {
            ++strips;
            if (!commandDone) {
                commandDone = true;
                EXPECT_NO_THROW(row.command());
                statusAfterCommand = form->statusText();
            }
        };
        runBatch(batch);
        afterConversion = nullptr;
        EXPECT_TRUE(row.outcome());
        EXPECT_EQ(strips, std::max(row.converted, 1)) << "nothing nested in the run";
        EXPECT_EQ(outputs().size(), row.converted);
        for (const QString &name : outputs())
            EXPECT_TRUE(test::ReadTestFile(out(name)).startsWith("page ")) << "written whole";
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("out2")))) << "the second window never ran";
        EXPECT_FALSE(batch->isRunning());
    }
}

TEST_F(BatchFormTest, ClosingTheWindowMidRunCountsTheConvertedFilesInTheMainWindow)
{
    QStringList lines;
    for (int i = 1; i <= 5; ++i)
        lines.append(write(QStringLiteral("page%1.html").arg(i), "<p>page " + QByteArray::number(i) + "</p>"));
    batch->show();
    setList(lines.join(QStringLiteral("\r\n")));
    int strips = 0;
    afterConversion = [&] {
        if (++strips == 3)
            batch->close();
    };
    runBatch(batch);
    afterConversion = nullptr;
    EXPECT_TRUE(batch->isHidden());
    EXPECT_EQ(outputs(), Strings({"page1.txt", "page2.txt"})) << "the file being converted is dropped";
    EXPECT_EQ(form->statusText(), QStringLiteral("Batch stopped: 2 files converted"));
}

TEST_F(BatchFormTest, TheEmptyListWarningShowsItsWholeCaptionInEveryLanguage)
{
    const auto restore = qScopeGuard([this] { LoadLanguageFileFrom(dir.path(), QStringLiteral("none.lang.txt")); });
    QStringList languages{QString()};
    languages += QDir(QStringLiteral(PEELMARK_RESOURCES "/Languages")).entryList({QStringLiteral("*.lang.txt")});
    ASSERT_GE(languages.size(), 2);
    QString longest;
    for (const QString &language : languages) {
        SCOPED_TRACE(language.toStdString());
        if (language.isEmpty())
            LoadLanguageFileFrom(dir.path(), QStringLiteral("none.lang.txt")); // English
        else
            LoadLanguageFileFrom(QStringLiteral(PEELMARK_RESOURCES), language);
        warnings.clear();
        runBatch(batch);
        ASSERT_EQ(warnings.size(), 1);
        const QString caption = warnings.first().section(QStringLiteral(": "), 0, 0);
        EXPECT_EQ(caption, TranslateText(QStringLiteral("WARNING")));
        if (caption.size() > longest.size())
            longest = caption;

        // The box the window shows when nothing replaces its warning.
        std::unique_ptr<QMessageBox> box(CreateMessageDlgCustom(QStringLiteral("No file added!"), MsgDlgType::Warning,
                                                                QMessageBox::Ok, caption, {}, batch));
        box->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(box->windowTitle(), caption);
        QFont titleFont = box->font();
        titleFont.setBold(true);
        // The title bar holds the caption beside the frame's icon and close button.
        const int needed = QFontMetrics(titleFont).horizontalAdvance(caption)
                           + 2 * box->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, box.get());
        EXPECT_GE(box->width(), needed) << "the title bar cuts the caption";
    }
    EXPECT_EQ(longest, QStringLiteral("AVERTISSEMENT")) << "the longest caption was among those shown";
}

TEST_F(BatchFormTest, EscapeClosesTheWindowOrStopsTheRunGoingOn)
{
    const QString a = write(QStringLiteral("a.html"), "<p>a</p>");
    setList(a);
    batch->show();
    bool hiddenDuringRun = true;
    afterConversion = [&] {
        QTest::keyClick(batch->fileList, Qt::Key_Escape);
        hiddenDuringRun = batch->isHidden();
    };
    runBatch(batch);
    afterConversion = nullptr;
    EXPECT_FALSE(hiddenDuringRun) << "Escape stops a run, as STOP does, and keeps the window";
    EXPECT_TRUE(outputs().isEmpty());
    EXPECT_EQ(batch->statusText(), QStringLiteral("Stopped: 0 files converted"));
    for (QWidget *target : {static_cast<QWidget *>(batch->fileList), static_cast<QWidget *>(batch->outputFolderEdit),
                            static_cast<QWidget *>(batch->browseButton)}) {
        SCOPED_TRACE(target->objectName().toStdString());
        batch->show();
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(batch->isHidden());
    }
}

TEST_F(BatchFormTest, AddFolderWithAndWithoutSubfolders)
{
    const QString page = write(QStringLiteral("site/page.HTML"), "x");
    write(QStringLiteral("site/notes.txt"), "x");
    const QString more = write(QStringLiteral("site/sub/more.htm"), "x");
    const QString other = write(QStringLiteral("other/other.html"), "x");
    TFormBatch::LastBatchFolder = path(QStringLiteral("other"));

    dialogAnswer = {path(QStringLiteral("site")), path(QStringLiteral("other"))};
    batch->addFolderClicked();
    EXPECT_EQ(lastTitle, QStringLiteral("Select folder:"));
    EXPECT_EQ(lastAcceptLabel, QStringLiteral("Select"));
    EXPECT_EQ(lastFileMode, QFileDialog::Directory);
    EXPECT_EQ(lastSelectionMode, QAbstractItemView::ExtendedSelection) << "several folders at once";
    EXPECT_EQ(lastDirectory, path(QStringLiteral("other"))) << "starts at the last folder";
    EXPECT_EQ(batch->fileList->text(), page + QStringLiteral("\r\n") + other);
    EXPECT_EQ(TFormBatch::LastBatchFolder, path(QStringLiteral("site"))) << "the first folder chosen";

    setList(QString());
    batch->includeSubfoldersBox->setChecked(true);
    dialogAnswer = {path(QStringLiteral("site"))};
    batch->addFolderClicked();
    const QStringList lines = batch->fileList->text().split(QStringLiteral("\r\n"));
    EXPECT_EQ(QSet<QString>(lines.begin(), lines.end()), QSet<QString>({page, more}));

    // LastBatchFolder belongs to the process: another window starts there.
    TFormBatch *second = newBatch();
    dialogAnswer.clear();
    second->addFolderClicked();
    EXPECT_EQ(lastDirectory, path(QStringLiteral("site")));
    EXPECT_EQ(second->fileList->text(), QString()) << "cancelled";
}

TEST_F(BatchFormTest, BrowseSetsTheOutputDirectory)
{
    dialogAnswer = {path(QStringLiteral("out"))};
    batch->outputFolderEdit->clear();
    batch->browseClicked();
    EXPECT_EQ(lastTitle, QStringLiteral("Select folder:"));
    EXPECT_EQ(lastAcceptLabel, QStringLiteral("Select"));
    EXPECT_NE(lastSelectionMode, QAbstractItemView::ExtendedSelection) << "one folder";
    EXPECT_EQ(batch->outputFolderEdit->text(), path(QStringLiteral("out")));
    EXPECT_EQ(TFormBatch::LastBatchFolder, path(QStringLiteral("out")));

    dialogAnswer.clear();
    batch->browseClicked();
    EXPECT_EQ(batch->outputFolderEdit->text(), path(QStringLiteral("out"))) << "cancelled: unchanged";
}

TEST_F(BatchFormTest, AddFilesAppendsAndPlacesTheCaret)
{
    setList(QStringLiteral("one\r\ntwo"));
    dialogAnswer = {QStringLiteral("/x/three.html")};
    batch->addFilesClicked();
    EXPECT_EQ(lastFilters, Strings({"HTML Files (*.htm*)", "Any File (*)"}));
    EXPECT_EQ(batch->fileList->text(), QStringLiteral("one\r\ntwo\r\n/x/three.html"));
    int line = -1, index = -1;
    batch->fileList->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 1) << "the last line but one";

    setList(QString());
    dialogAnswer.clear();
    batch->addFilesClicked();
    batch->fileList->getCursorPosition(&line, &index);
    EXPECT_EQ(line, 0) << "brought up to the first line";
}

// The real folder dialog, as the window sets it up, takes several folders.
TEST_F(BatchFormTest, FolderDialogTakesSeveralFolders)
{
    write(QStringLiteral("pick/one/a.html"), "x");
    write(QStringLiteral("pick/two/b.html"), "x");
    TFormBatch::LastBatchFolder = path(QStringLiteral("pick"));
    BatchFormSeams seams;
    QStringList chosen;
    seams.runFileDialog = [&](QFileDialog &dialog) {
        auto *model = dialog.findChild<QFileSystemModel *>();
        auto *view = dialog.findChild<QListView *>(QStringLiteral("listView"));
        if (!model || !view)
            return QStringList();
        dialog.show();
        // The model lists the folder in the background, in one go or in parts.
        if (!QTest::qWaitFor([&] { return model->rowCount(view->rootIndex()) >= 2; }, 5000))
            return QStringList();
        view->selectAll();
        static_cast<QDialog &>(dialog).accept();
        chosen = dialog.selectedFiles();
        return chosen;
    };
    TFormBatch *window = new TFormBatch(form.get(), std::move(seams));
    window->addFolderClicked();
    EXPECT_EQ(QSet<QString>(chosen.begin(), chosen.end()),
              QSet<QString>({path(QStringLiteral("pick/one")), path(QStringLiteral("pick/two"))}));
    EXPECT_EQ(window->fileList->lines(), 2);
}

} // namespace
