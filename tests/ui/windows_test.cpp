// What every window of the program holds to: its title, its place on the
// screen, where the keyboard goes when the main window opens, and what the
// status bar says while the browser engine starts.
#include "settings/identity.h"
#include "ui/aboutbox.h"
#include "ui/appform.h"
#include "ui/applicationsetup.h"
#include "ui/batchform.h"
#include "ui/feedbackform.h"
#include "ui/messagedialog.h"
#include "ui/qsci.h"
#include "ui/screenfit.h"
#include "support/testwindow.h"
#include "support/waitfor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace peelmark;
using test::parts;

namespace {

class WindowsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dataDir.isValid()); }

    std::unique_ptr<TAppForm> makeForm(StripConversions conversions = DefaultStripConversions(),
                                       const QString &dataFolder = QString())
    {
        AppFormSeams seams;
        seams.dataFolder = dataFolder.isEmpty() ? dataDir.path() : dataFolder;
        seams.arguments = QStringList();
        seams.conversions = std::move(conversions);
        auto form = std::make_unique<TAppForm>(std::move(seams));
        EXPECT_TRUE(test::StripEnded(*form));
        return form;
    }

    // The title of the modal window that `open` shows, which is then closed.
    static QString ModalTitle(const std::function<void()> &open)
    {
        QString title;
        QTimer::singleShot(0, [&title] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            title = modal->windowTitle();
            modal->close();
        });
        open();
        return title;
    }

    QTemporaryDir dataDir;
};

TEST_F(WindowsTest, EveryTitleIsItsCaptionExactly)
{
    const QString appName = QCoreApplication::applicationName();
    const auto restore = qScopeGuard([&] { QCoreApplication::setApplicationName(appName); });
    SetUpApplication();
    // Qt appends a display name, once one is set, to every title that does
    // not end with it; the application must not set one. Without one, the
    // display name follows the application name.
    QCoreApplication::setApplicationName(QStringLiteral("NotPeelmark"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("NotPeelmark"))
        << "a display name is set: every window title would end with it";
    QCoreApplication::setApplicationName(QStringLiteral("Peelmark"));

    QString confirmCaption, warningCaption;
    AppFormSeams seams;
    seams.dataFolder = dataDir.path();
    seams.arguments = QStringList();
    seams.conversions = DefaultStripConversions();
    seams.confirm = [&](const QString &, const QString &caption, const QStringList &) {
        confirmCaption = caption;
        return int(mrNo);
    };
    TAppForm form(std::move(seams));
    ASSERT_TRUE(test::StripEnded(form));
    form.show();
    AppProduct = QStringLiteral("Peelmark");
    BatchFormSeams batchSeams;
    batchSeams.warn = [&](const QString &caption, const QString &) { warningCaption = caption; };
    auto *batch = new TFormBatch(&form, std::move(batchSeams));
    // Message boxes are built by one function from the caption they are given.
    const auto boxTitle = [](const QString &caption) {
        std::unique_ptr<QMessageBox> box(CreateMessageDlgCustom(QStringLiteral("text"), MsgDlgType::Warning,
                                                                QMessageBox::Ok, caption, {}));
        return box->windowTitle();
    };
    const struct {
        const char *window;
        std::function<QString()> title;
        const char *caption;
    } cases[] = {
        {"main window", [&] { return form.windowTitle(); }, "TARNELO - Peelmark"},
        {"batch window", [&] { return batch->windowTitle(); }, "Batch Processing"},
        {"batch, empty list", [&] { batch->startButton->click(); return boxTitle(warningCaption); }, "WARNING"},
        {"feedback window", [&] { return ModalTitle([&] { parts(form).SendFeedback1->trigger(); }); }, "Peelmark feedback"},
        {"about box", [&] { return ModalTitle([&] { parts(form).About1->trigger(); }); }, "About Peelmark"},
        {"Reset to Defaults", [&] { parts(form).ResettoDefaults1->trigger(); return boxTitle(confirmCaption); }, "Confirmation"},
        {"an error", [] { return QGuiApplication::applicationDisplayName(); }, "Peelmark"},
    };
    for (const auto &row : cases)
        EXPECT_EQ(row.title(), QLatin1String(row.caption)) << row.window;
}

TEST(ScreenFitTest, WindowsFitTheFreeAreaOfTheScreen)
{
    const QMargins frame(4, 30, 4, 4);
    const struct {
        const char *why;
        QSize wanted, minimum;
        QRect available;
        QRect client;
    } cases[] = {
        {"room enough: centred, frame included", {784, 561}, {300, 200}, {0, 0, 1280, 900}, {248, 182, 784, 561}},
        {"scale 2 on 1280 x 900: cut to the screen", {784, 561}, {300, 200}, {0, 0, 640, 450}, {4, 30, 632, 416}},
        {"a panel at the top", {784, 561}, {300, 200}, {0, 40, 640, 410}, {4, 70, 632, 376}},
        {"a second screen to the right", {587, 441}, {200, 200}, {1280, 0, 1024, 768}, {1498, 176, 587, 441}},
        {"smaller than the minimum: kept at the top left", {784, 561}, {700, 500}, {0, 0, 640, 450}, {4, 30, 700, 500}},
    };
    for (const auto &row : cases)
        EXPECT_EQ(FitWindowToArea(row.wanted, row.minimum, frame, row.available), row.client) << row.why;
}

TEST_F(WindowsTest, ATypedLetterLandsInTheSourcePane)
{
    auto form = makeForm();
    form->show();
    QApplication::setActiveWindow(form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
    EXPECT_TRUE(parts(form).SynEdit1->text().startsWith(QLatin1Char('x'))) << parts(form).SynEdit1->text().left(20).toStdString();
}

TEST_F(WindowsTest, TheBrowserEngineStartsApartFromTheConversion)
{
    // The engine is started once, with its own status text and the busy
    // pointer; the time shown is the conversion's alone.
    const struct {
        const char *why;
        std::function<void(TAppForm &)> strip;
        const char *method;
    } cases[] = {
        {"the Strip button", [](TAppForm &form) { parts(form).ButtonStrip->click(); }, "InternetExplorer1"},
        {"a direct start, as batch runs and the command line make",
         [](TAppForm &form) { form.startStrip(); }, "InternetExplorer1"},
        {"the browser reached as the fallback of blank results", [](TAppForm &form) { parts(form).ButtonStrip->click(); },
         "Regex1"},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.why);
        // Settings of its own (outliving the window, which saves into them):
        // the previous row's window saved the browser method, which would
        // start the engine before `form` is set.
        QTemporaryDir rowData;
        ASSERT_TRUE(rowData.isValid());
        std::atomic<bool> running = false;
        std::atomic<int> starts = 0;
        // The engine's start waits until the test has seen the window
        // while it starts.
        std::atomic<bool> startMayEnd = false;
        StripConversions conversions = DefaultStripConversions();
        // Blank once the window is up, so that the browser is their fallback.
        std::atomic<bool> blankStrips = false;
        conversions.regex = conversions.stringBuilder = [&](const QString &) {
            return blankStrips ? QStringLiteral(" ") : QStringLiteral("words");
        };
        conversions.browser = [](const QString &) { return QStringLiteral("text"); };
        conversions.browserRunning = [&] { return bool(running); };
        conversions.startBrowser = [&] {
            ++starts;
            // The engine taking its time, at least 300 ms.
            QElapsedTimer took;
            took.start();
            while (!startMayEnd || took.elapsed() < 300)
                std::this_thread::yield();
            running = true;
        };
        std::unique_ptr<TAppForm> form = makeForm(conversions, rowData.path());
        EXPECT_EQ(starts, 0) << "nothing starts the engine for another method";
        blankStrips = true;
        parts(form).part<QAction>(row.method)->trigger();
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            startMayEnd = false;
            row.strip(*form);
            if (run == 1) {
                ASSERT_EVENTUALLY(form->statusText() == QStringLiteral("Starting the browser engine..."), 5000);
                EXPECT_TRUE(QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor);
            }
            startMayEnd = true;
            ASSERT_TRUE(test::StripEnded(*form));
            EXPECT_EQ(starts, 1) << "started on the first run only";
            EXPECT_EQ(form->statusText().left(12), QStringLiteral("Strip Time: "));
            EXPECT_LT(form->statusText().mid(12).section(u' ', 0, 0).replace(u',', u'.').toDouble(), 0.25)
                << form->statusText().toStdString() << ": the engine's start is not the conversion's time";
        }
        EXPECT_EQ(parts(form).SynEdit2->text().trimmed(), QStringLiteral("text"));
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

} // namespace
