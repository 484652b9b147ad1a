// The window while a conversion runs: it takes input as always, a second
// conversion waits for the first, and the user (not a tooltip, not another
// window) ends it.
#include "strip/browserhooks.h"
#include "strip/browsermethod.h"
#include "ui/appform.h"
#include "ui/batchform.h"
#include "ui/qsci.h"

#include "support/testfiles.h"
#include "support/testwindow.h"
#include "support/waitfor.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>

#include <signal.h>

using namespace peelmark;
using test::parts;

namespace {

bool ProcessEnds(qint64 pid)
{
    return QTest::qWaitFor([pid] { return pid <= 0 || ::kill(pid_t(pid), 0) != 0; }, 5000);
}

// A page the engine works on for a few seconds.
QByteArray LongPage()
{
    QByteArray html = "<html><body>";
    for (int i = 0; i < 300000; ++i)
        html += "<p>line</p>";
    return html + "</body></html>";
}

// A conversion that the test holds open: each call waits on its worker
// thread until the test lets it through (one call, or all from then on),
// then gives its input's text.
class Gate
{
public:
    QString pass(const QString &text)
    {
        std::unique_lock lock(m_mutex);
        m_inputs.append(text);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open || m_allowed > 0; });
        if (!m_open)
            --m_allowed;
        return text;
    }
    void allowOne()
    {
        const std::lock_guard lock(m_mutex);
        ++m_allowed;
        m_changed.notify_all();
    }
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // For the next case, once no call waits.
    void reset()
    {
        const std::lock_guard lock(m_mutex);
        m_open = false;
        m_allowed = 0;
        m_inputs.clear();
    }
    QStringList inputs() const
    {
        const std::lock_guard lock(m_mutex);
        return m_inputs;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_allowed = 0;
    QStringList m_inputs;
};

class WindowDuringAJob : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out")));
    }
    void TearDown() override
    {
        // Workers of stopped jobs may still wait at the gate.
        gate.open();
        QThreadPool::globalInstance()->waitForDone();
    }

    // A window whose `method` holds its conversion at the gate once
    // `holding` is set; start-up's conversion is over when it returns.
    std::unique_ptr<TAppForm> makeForm(const char *method)
    {
        AppFormSeams seams = test::TestWindowSeams(dir.path());
        Conversion &held = QByteArray(method) == "InternetExplorer1" ? seams.conversions->browser
                                                                       : seams.conversions->regex;
        held = [this, convert = held](const QString &text) { return holding ? convert(gate.pass(text)) : convert(text); };
        seams.runFileDialog = [this](QFileDialog &) { return dialogAnswer; };
        seams.quit = [this] { ++quits; };
        seams.showError = [this](const QString &message) { errors << message; };
        auto form = std::make_unique<TAppForm>(std::move(seams));
        EXPECT_TRUE(test::StripEnded(*form));
        parts(form).part<QAction>(method)->trigger();
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return form;
    }

    // Starts a conversion of `html` and waits until it is held at the gate.
    void startHeldJob(TAppForm &form, const QString &html)
    {
        parts(form).SynEdit1->setText(html);
        holding = true;
        parts(form).ButtonStrip->click();
        ASSERT_EVENTUALLY(!gate.inputs().isEmpty(), 5000);
        ASSERT_TRUE(form.isConverting());
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QStringList outputs() const { return QDir(path(QStringLiteral("out"))).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir;
    Gate gate;
    std::atomic<bool> holding = false;
    QString dialogAnswer;
    int quits = 0;
    QStringList errors;
};

// Whatever the user does meanwhile goes where it always goes, at once; only
// Escape and closing the main window end the job.
TEST_F(WindowDuringAJob, TakesInputAsAlwaysAndOnlyTheUserEndsIt)
{
    const struct {
        const char *why;
        std::function<void(WindowDuringAJob &, TAppForm &)> act;
        bool ends;      // the job has ended when `act` returns
        bool converted; // and its result is shown
    } cases[] = {
        {"a key goes into the source pane",
         [](WindowDuringAJob &, TAppForm &form) {
             parts(form).SynEdit1->setFocus();
             QTest::keyClick(parts(form).SynEdit1, Qt::Key_X);
             EXPECT_TRUE(parts(form).SynEdit1->text().startsWith(QLatin1Char('x')));
         },
         false, true},
        {"Ctrl+S saves the result there is",
         [](WindowDuringAJob &self, TAppForm &form) {
             self.dialogAnswer = self.path(QStringLiteral("saved.txt"));
             QTest::keyClick(parts(form).SynEdit1, Qt::Key_S, Qt::ControlModifier);
             EXPECT_EQ(test::ReadTestFile(self.dialogAnswer), QByteArray("Hello\r\n\r\nThis is a sample text.\r\n"));
         },
         false, true},
        {"a menu opens",
         [](WindowDuringAJob &, TAppForm &form) {
             QMenu *file = form.menuBar()->findChild<QMenu *>(QStringLiteral("File1"));
             ASSERT_NE(file, nullptr);
             file->popup(form.mapToGlobal(QPoint(10, 10)));
             ASSERT_EVENTUALLY(QApplication::activePopupWidget() == file, 2000);
             file->close();
         },
         false, true},
        {"a tooltip shown and hidden",
         [](WindowDuringAJob &, TAppForm &form) {
             QToolTip::showText(parts(form).ButtonStrip->mapToGlobal(QPoint(5, 5)), QStringLiteral("tip"),
                                parts(form).ButtonStrip);
             ASSERT_EVENTUALLY(QToolTip::isVisible(), 2000);
             QToolTip::hideText();
             ASSERT_EVENTUALLY(!QToolTip::isVisible(), 2000);
         },
         false, true},
        {"the About box opened and closed",
         [](WindowDuringAJob &, TAppForm &form) {
             bool shown = false;
             QTimer::singleShot(0, [&] {
                 if (QWidget *box = QApplication::activeModalWidget()) {
                     shown = true;
                     box->close();
                 }
             });
             parts(form).About1->trigger();
             EXPECT_TRUE(shown);
         },
         false, true},
        {"Escape", [](WindowDuringAJob &, TAppForm &form) { QTest::keyClick(parts(form).SynEdit1, Qt::Key_Escape); },
         true, false},
        {"the Stop button", [](WindowDuringAJob &, TAppForm &form) { parts(form).ButtonStrip->click(); }, true, false},
        {"closing the main window",
         [](WindowDuringAJob &, TAppForm &form) {
             form.close();
             EXPECT_FALSE(form.isVisible());
         },
         true, false},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.why);
        gate.reset();
        holding = false;
        auto form = makeForm("InternetExplorer1");
        startHeldJob(*form, QStringLiteral("<p>held</p>"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->statusText().startsWith(QLatin1String("Rendering...")); }, 5000));
        EXPECT_EQ(parts(form).ButtonStrip->text(), QStringLiteral("Stop")) << "the button says how the job ends";
        row.act(*this, *form);
        QCoreApplication::processEvents();
        EXPECT_EQ(form->isConverting(), !row.ends);
        if (row.ends) {
            EXPECT_EQ(form->statusText(), QStringLiteral("The conversion was stopped."));
            EXPECT_EQ(parts(form).ButtonStrip->text(), QStringLiteral("Strip HTML"));
        }
        gate.open();
        ASSERT_TRUE(test::StripEnded(*form));
        EXPECT_EQ(parts(form).SynEdit2->text() == QStringLiteral("held"), row.converted)
            << parts(form).SynEdit2->text().toStdString();
        EXPECT_TRUE(errors.isEmpty()) << errors.join(u" | ").toStdString();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        QThreadPool::globalInstance()->waitForDone();
    }
}

// Strip pressed again and keys typed with Auto Strip on while a conversion
// runs: the running one is never nested or doubled, and one more follows
// with the latest text.
TEST_F(WindowDuringAJob, StripsAskedForMeanwhileBecomeOneMoreWithTheLatestText)
{
    auto form = makeForm("Regex1");
    parts(form).AutoStrip1->trigger();
    startHeldJob(*form, QStringLiteral("<p>x</p>"));
    parts(form).ButtonStrip->click();
    parts(form).ButtonStrip->click();
    parts(form).SynEdit1->setCursorPosition(0, 3);
    for (const char key : QByteArray("abc"))
        QTest::keyClick(parts(form).SynEdit1, key);
    QCoreApplication::processEvents();
    EXPECT_EQ(gate.inputs().size(), 1) << "one conversion at a time";
    EXPECT_EQ(parts(form).SynEdit1->text(), QStringLiteral("<p>abcx</p>")) << "the keys went in at once";

    gate.open();
    ASSERT_TRUE(test::StripEnded(*form));
    ASSERT_EQ(gate.inputs().size(), 2) << gate.inputs().join(u" | ").toStdString();
    EXPECT_EQ(gate.inputs()[1], QStringLiteral("<p>abcx</p>"));
    EXPECT_EQ(parts(form).SynEdit2->text(), QStringLiteral("abcx"));
}

// Commands that replace the source wait for the running conversion, and say
// so; they run once it has ended.
TEST_F(WindowDuringAJob, NewAndLoadWaitForTheRunningConversion)
{
    auto form = makeForm("Regex1");
    const QString page = test::WriteTestFile(path(QStringLiteral("page.html")), "<p>loaded</p>");
    const struct {
        const char *why;
        std::function<void()> command;
        QString source; // afterwards
    } cases[] = {
        {"New", [&] { parts(form).New1->trigger(); }, QString()},
        {"Load", [&] { dialogAnswer = page; parts(form).ButtonLoad->click(); }, QStringLiteral("<p>loaded</p>")},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.why);
        gate.reset();
        startHeldJob(*form, QStringLiteral("<p>held</p>"));
        row.command();
        EXPECT_EQ(parts(form).SynEdit1->text(), QStringLiteral("<p>held</p>")) << "not yet";
        EXPECT_TRUE(form->statusText().startsWith(QLatin1String("Waiting for the conversion to end")));
        gate.open();
        ASSERT_TRUE(test::StripEnded(*form));
        EXPECT_EQ(parts(form).SynEdit1->text(), row.source);
        holding = false;
        QThreadPool::globalInstance()->waitForDone();
    }
}

// A batch run works with the list as it was when START was pressed, keeps a
// refusal in sight, and STOP ends the file's conversion at once.
TEST_F(WindowDuringAJob, ABatchRunTakesItsListAtStartAndStopsAtOnce)
{
    auto form = makeForm("Regex1");
    QStringList files;
    for (int i = 1; i <= 3; ++i)
        files << test::WriteTestFile(path(QStringLiteral("page%1.html").arg(i)), "<p>page " + QByteArray::number(i) + "</p>");
    auto *batch = new TFormBatch(form.get(), {});
    batch->outputFolderEdit->setText(path(QStringLiteral("out")));
    batch->fileList->setText(files.join(QStringLiteral("\r\n")));
    batch->show();

    holding = true;
    batch->startButton->click();
    ASSERT_EVENTUALLY(gate.inputs().size() == 1, 5000);
    // Edited during the run: a line above, the others gone.
    batch->fileList->setText(path(QStringLiteral("missing.html")));
    // Refused, and still in sight once the next file has started.
    parts(form).ButtonStrip->click();
    const QString refusal = QStringLiteral("A batch run is going on: wait for it to end, or press STOP.");
    EXPECT_EQ(batch->refusalText(), refusal);
    gate.allowOne();
    ASSERT_EVENTUALLY(gate.inputs().size() == 2, 5000);
    EXPECT_TRUE(batch->statusText().contains(QLatin1String("page2"))) << batch->statusText().toStdString();
    EXPECT_EQ(batch->refusalText(), refusal) << "in sight after the next file started";
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !batch->isRunning(); }, 10000));
    EXPECT_EQ(outputs(), (QStringList{QStringLiteral("page1.txt"), QStringLiteral("page2.txt"), QStringLiteral("page3.txt")}));
    EXPECT_EQ(batch->statusText(), QStringLiteral("Completed"));

    // STOP while a file is held: the run is over when the click returns.
    QThreadPool::globalInstance()->waitForDone();
    gate.reset();
    for (const QString &name : outputs())
        QFile::remove(path(QStringLiteral("out/")) + name);
    batch->fileList->setText(files.join(QStringLiteral("\r\n")));
    batch->startButton->click();
    ASSERT_EVENTUALLY(gate.inputs().size() == 1, 5000);
    batch->startButton->click();
    EXPECT_FALSE(batch->isRunning());
    EXPECT_FALSE(form->isConverting());
    EXPECT_EQ(batch->statusText(), QStringLiteral("Stopped: 0 files converted"));
    gate.open();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_TRUE(outputs().isEmpty()) << "the stopped file is not saved";
}

// The real engine on a long page: Escape, closing the main window, STOP and
// closing the batch window each end the rendering; the helper that rendered
// is gone and a fresh one waits.
TEST(ConversionStop, EscapeStopOrClosingEndsALongBrowserConversion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = test::WriteTestFile(dir.filePath(QStringLiteral("long.html")), LongPage());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("out")));

    enum class Start { StripButton, BatchRun };
    const struct {
        const char *why;
        Start start;
        std::function<void(TAppForm &, TFormBatch &)> stop;
        bool closes; // the window that was closed is closed afterwards
    } cases[] = {
        {"Escape in the main window", Start::StripButton,
         [](TAppForm &form, TFormBatch &) { QTest::keyClick(parts(form).SynEdit1, Qt::Key_Escape); }, false},
        {"closing the main window", Start::StripButton, [](TAppForm &form, TFormBatch &) { form.close(); }, true},
        {"STOP in the batch window", Start::BatchRun,
         [](TAppForm &, TFormBatch &batch) { QTest::mouseClick(batch.startButton, Qt::LeftButton); }, false},
        {"closing the batch window", Start::BatchRun, [](TAppForm &, TFormBatch &batch) { batch.close(); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        AppFormSeams seams = test::TestWindowSeams(dir.path());
        seams.conversions.reset(); // the real ones, the engine included
        TAppForm form(std::move(seams));
        ASSERT_TRUE(test::StripEnded(form));
        form.show();
        auto *batch = new TFormBatch(&form, {});
        batch->outputFolderEdit->setText(dir.filePath(QStringLiteral("out")));
        batch->fileList->setText(page);
        if (c.start == Start::BatchRun)
            batch->show();
        parts(form).InternetExplorer1->trigger();
        parts(form).SynEdit1->setText(QStringLiteral("<p>before</p>"));
        parts(form).ButtonStrip->click();
        ASSERT_TRUE(test::StripEnded(form));
        ASSERT_EQ(parts(form).SynEdit2->text().trimmed(), QStringLiteral("before"));
        const qint64 helper = browser::helperProcessId();
        ASSERT_NE(helper, 0);
        if (c.start == Start::StripButton)
            parts(form).SynEdit1->setText(QString::fromUtf8(LongPage()));

        if (c.start == Start::StripButton)
            parts(form).ButtonStrip->click();
        else
            batch->startButton->click();
        // Stopped as soon as the engine has the page: it works on it for
        // seconds, on any machine.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form.statusText().startsWith(QLatin1String("Rendering...")); }, 30000));
        c.stop(form, *batch);
        EXPECT_FALSE(form.isConverting()) << "ended at once";
        EXPECT_FALSE(batch->isRunning());

        EXPECT_EQ(parts(form).SynEdit2->text().trimmed(), QStringLiteral("before")) << "the result keeps what it had";
        if (c.start == Start::StripButton)
            EXPECT_EQ(form.statusText(), QStringLiteral("The conversion was stopped."));
        else
            EXPECT_EQ(batch->statusText(), QStringLiteral("Stopped: 0 files converted"));
        EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("out"))).isEmpty()) << "nothing saved for the stopped file";
        EXPECT_TRUE(ProcessEnds(helper)) << "the helper that rendered is gone";
        ASSERT_EVENTUALLY(browser::helperProcessId() != 0, 5000);
        EXPECT_NE(browser::helperProcessId(), helper) << "a fresh helper waits for the next conversion";
        if (c.closes) {
            QWidget *closed = c.start == Start::StripButton ? static_cast<QWidget *>(&form) : batch;
            EXPECT_FALSE(closed->isVisible());
        }

        parts(form).SynEdit1->setText(QStringLiteral("<p>after</p>"));
        parts(form).ButtonStrip->click();
        ASSERT_TRUE(test::StripEnded(form));
        EXPECT_EQ(parts(form).SynEdit2->text().trimmed(), QStringLiteral("after"));
    }
    browser::setHelperProgram({}); // ends the helper
}

} // namespace
