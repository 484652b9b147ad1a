// A long browser conversion ended by the user, and Auto Strip catching up
// with keys typed while a conversion ran.
#include "strip/browserhooks.h"
#include "strip/browsermethod.h"
#include "ui/appform.h"
#include "ui/batchform.h"
#include "ui/qsci.h"

#include "support/testfiles.h"
#include "support/testwindow.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include <signal.h>

using namespace peelmark;
using test::parts;

namespace {

bool ProcessEnds(qint64 pid)
{
    const QDeadlineTimer deadline(5000);
    while (pid > 0 && ::kill(pid_t(pid), 0) == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return pid <= 0 || ::kill(pid_t(pid), 0) != 0;
}

// A page the engine works on for a few seconds.
QByteArray LongPage()
{
    QByteArray html = "<html><body>";
    for (int i = 0; i < 300000; ++i)
        html += "<p>line</p>";
    return html + "</body></html>";
}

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
         [](TAppForm &, TFormBatch &batch) { QTest::mouseClick(batch.ButtonStart, Qt::LeftButton); }, false},
        {"closing the batch window", Start::BatchRun, [](TAppForm &, TFormBatch &batch) { batch.close(); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        AppFormSeams seams = test::TestWindowSeams(dir.path());
        seams.conversions->internetExplorer = StripInternetExplorer;
        seams.conversions->internetExplorerRunning = &BrowserEngineRunning;
        seams.conversions->startInternetExplorer = &StartBrowserEngine;
        TAppForm form(std::move(seams));
        form.show();
        auto *batch = new TFormBatch(&form, {});
        batch->Edit1->setText(dir.filePath(QStringLiteral("out")));
        batch->SynEdit1->setText(page);
        if (c.start == Start::BatchRun)
            batch->show();
        parts(form).InternetExplorer1->trigger();
        parts(form).SynEdit1->setText(QStringLiteral("<p>before</p>"));
        parts(form).ButtonStrip->click();
        ASSERT_EQ(parts(form).SynEdit2->text().trimmed(), QStringLiteral("before"));
        const qint64 helper = browser::helperProcessId();
        ASSERT_NE(helper, 0);
        if (c.start == Start::StripButton)
            parts(form).SynEdit1->setText(QString::fromUtf8(LongPage()));

        // Stopped once the engine has worked on the page for a while.
        bool stopSent = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &form, [&] {
            if (!form.statusText().startsWith(QLatin1String("Rendering...")))
                return;
            watch.stop();
            QTimer::singleShot(300, &form, [&] {
                stopSent = true;
                c.stop(form, *batch);
            });
        });
        watch.start(20);
        if (c.start == Start::StripButton)
            parts(form).ButtonStrip->click();
        else
            batch->ButtonStart->click();
        QCoreApplication::processEvents();

        EXPECT_TRUE(stopSent) << "the conversion ended before it was stopped";
        EXPECT_EQ(parts(form).SynEdit2->text().trimmed(), QStringLiteral("before")) << "the result keeps what it had";
        if (c.start == Start::StripButton)
            EXPECT_EQ(form.statusText(), QStringLiteral("The conversion was stopped."));
        else
            EXPECT_EQ(batch->statusText(), QStringLiteral("Stopped: 0 files converted"));
        EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("out"))).isEmpty()) << "nothing saved for the stopped file";
        EXPECT_TRUE(ProcessEnds(helper)) << "the helper that rendered is gone";
        EXPECT_NE(browser::helperProcessId(), 0) << "a fresh helper waits for the next conversion";
        EXPECT_NE(browser::helperProcessId(), helper);
        if (c.closes) {
            QWidget *closed = c.start == Start::StripButton ? static_cast<QWidget *>(&form) : batch;
            EXPECT_FALSE(closed->isVisible()) << "the window closes once the conversion has ended";
        }

        parts(form).SynEdit1->setText(QStringLiteral("<p>after</p>"));
        parts(form).ButtonStrip->click();
        EXPECT_EQ(parts(form).SynEdit2->text().trimmed(), QStringLiteral("after"));
    }
    browser::setHelperProgram({}); // ends the helper
}

// Keys typed while a slow conversion runs are applied first and converted
// once, however many there were.
TEST(ConversionStop, AutoStripCatchesUpWithOneConversion)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AppFormSeams seams = test::TestWindowSeams(dir.path());
    TAppForm *formPointer = nullptr;
    QStringList converted;
    seams.conversions->internetExplorer = [&](const QString &text) {
        converted.append(text);
        if (converted.size() == 1) {
            // Typed while the engine works.
            for (const char key : QByteArray("abcde"))
                QTest::keyClick(parts(formPointer).SynEdit1, key);
        }
        return text;
    };
    TAppForm form(std::move(seams));
    formPointer = &form;
    form.show();
    parts(form).InternetExplorer1->trigger();
    parts(form).AutoStrip1->setChecked(true);
    parts(form).SynEdit1->setFocus();
    parts(form).SynEdit1->setText(QStringLiteral("x"));
    parts(form).SynEdit1->setCursorPosition(0, 1);

    const QDeadlineTimer deadline(5000);
    while (converted.size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qWait(200);
    ASSERT_EQ(converted.size(), 2) << converted.join(u" | ").toStdString();
    EXPECT_EQ(converted[1].trimmed(), QStringLiteral("xabcde"));
    EXPECT_EQ(parts(form).SynEdit1->text(), QStringLiteral("xabcde"));
    EXPECT_EQ(parts(form).SynEdit2->text().trimmed(), QStringLiteral("xabcde"));
}

} // namespace
