// The one-shot command-line conversion of the main window, with and without a display.
#include "ui/appform.h"
#include "ui/qsci.h"
#include "app/startup.h"
#include "support/testwindow.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace peelmark;
using test::parts;

namespace {

// What one call of start() observed. start() fills it while its window exists, so a test can
// compare a run with a display and one without after both windows are gone.
struct Outcome {
    std::optional<int> exitCode; // set when the window asked to end the program
    // Counted apart from the code, since exitCode keeps only the last request and a second one
    // with the same code would go unnoticed.
    int exitRequests = 0;
    QString status;
    std::string errors;
    // True when the output path could be opened for reading after the run. A file left by an
    // earlier run in the same test counts too, so tests that convert repeatedly remove it first.
    bool outputWritten = false;
    QByteArray output;
    int inputConversions = 0; // Strip runs on the input file's text
};

// Each test gets its own temporary folder, but all start() calls within one test share it.
class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A blank in the folder name: paths with blanks must survive the split.
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("my files")));
        // The word "bye" marks this text: start() counts only conversions whose input contains it.
        input = write(QStringLiteral("my files/page one.html"), "<p>Hello &amp; bye</p>\n<p> </p><p>two</p>");
        // Only a path. Nothing creates the file here, so finding it later means that a run wrote
        // it.
        output = dir.filePath(QStringLiteral("my files/page.txt"));
    }

    // Returns the full path. The bytes are on disk for the caller because the local QFile closes
    // on return. EXPECT is used since a fatal ASSERT needs a void function.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Starts a window with these arguments and lets its command-line timer fire.
    Outcome start(const QStringList &arguments, bool headless)
    {
        // Declared before the window, whose callbacks hold a reference to it, so it outlives them.
        Outcome run;
        AppFormSeams seams;
        seams.dataFolder = dir.path();
        seams.arguments = arguments;
        seams.headless = headless;
        StripConversions conversions = DefaultStripConversions();
        // Reached only by a page that the other methods leave blank.
        conversions.browser = [](const QString &) -> QString {
            throw std::runtime_error("The browser engine failed.");
        };
        // The capture copies the default conversion before the assignment replaces it, so the
        // wrapper calls the real one and not itself.
        conversions.regex = [&run, regex = conversions.regex](const QString &text) {
            // Adds 1 or 0. The conversion of other text, such as the one at start-up, leaves the
            // count alone.
            run.inputConversions += text.contains(QLatin1String("bye"));
            return regex(text);
        };
        seams.conversions = conversions;
        // Records the request instead of ending the process, so the test program lives on and the
        // loop below can go on handling events.
        seams.exitProgram = [&run](int code) {
            run.exitCode = code;
            ++run.exitRequests;
        };
        // Begins before the window is built, so that messages from its constructor are caught as
        // well. GoogleTest allows one stderr capture at a time, so each start() must also end its
        // own.
        testing::internal::CaptureStderr();
        TAppForm form(std::move(seams));
        // The program's own start-up goes on from here: the language.
        if (languageFails)
            LoadWindowLanguage(headless, [] { throw std::runtime_error("Cannot read the language file \"German.lang.txt\"."); });
        const QDeadlineTimer deadline(10000);
        // Both conditions are needed: the timer may have fired while the conversion it started
        // still runs. The deadline keeps a hang from blocking the whole test program.
        while ((parts(form).TimerParam->isActive() || form.isConverting()) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        run.errors = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(parts(form).TimerParam->isActive());
        run.status = form.statusText();
        QFile file(output);
        run.outputWritten = file.open(QIODevice::ReadOnly);
        // Empty when the open above failed; outputWritten tells that apart from an empty file.
        run.output = file.readAll();
        return run;
    }

    QTemporaryDir dir;
    QString input;
    QString output;
    // Set by a test before it calls start(), which then runs a language step that throws.
    bool languageFails = false;
};

TEST_F(CommandLineTest, ValidArgumentsConvertAndEndTheProgram)
{
    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "without a display" : "with a display");
        // Without this, the file from the first pass could satisfy the checks of the second.
        QFile::remove(output);
        // Unquoted blanks arrive as separate arguments and are rejoined.
        QStringList arguments{QStringLiteral("-input")};
        // The blanks in "my files/page one.html" cut the path into pieces such as "files/page" and
        // "one.html". The output path below stays one argument with its blank inside, so both
        // forms are covered.
        arguments += input.split(QLatin1Char(' '));
        arguments += {QStringLiteral("-output"), output};
        const Outcome run = start(arguments, headless);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.exitRequests, 1);
        EXPECT_EQ(run.errors, "");
        // The entity is decoded, the blank paragraph adds no text of its own, and lines end in CR
        // LF.
        EXPECT_EQ(run.output, QByteArray("Hello & bye\r\n\r\ntwo\r\n"));
        EXPECT_EQ(run.inputConversions, 1) << "one conversion runs the Strip command once";
    }
}

TEST_F(CommandLineTest, InvalidArgumentsTouchNoFile)
{
    const QString invalid = QStringLiteral("Invalid Command Line Arguments!");
    const struct {
        const char *why;
        QStringList arguments;
    } cases[] = {
        {"output before input", {QStringLiteral("-output"), output, QStringLiteral("-input"), input}},
        {"a lone file name, as the system shell passes it", {input}},
        {"keywords are case-sensitive", {QStringLiteral("-INPUT"), input, QStringLiteral("-OUTPUT"), output}},
        {"input without a path", {QStringLiteral("-input"), QStringLiteral("-output"), output}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // With a display the complaint goes to the status line and the window stays. Without one
        // it goes to stderr and the program ends.
        const Outcome shown = start(c.arguments, false);
        EXPECT_EQ(shown.status, invalid);
        EXPECT_EQ(shown.exitRequests, 0);
        EXPECT_FALSE(shown.outputWritten);

        const Outcome headless = start(c.arguments, true);
        // Code 2 stands for unusable or absent arguments, code 1 for a conversion that was tried
        // and failed.
        EXPECT_EQ(headless.exitCode, 2);
        EXPECT_EQ(headless.exitRequests, 1);
        EXPECT_NE(headless.errors.find("Invalid Command Line Arguments!"), std::string::npos);
        EXPECT_FALSE(headless.outputWritten);
    }
}

TEST_F(CommandLineTest, FailuresAreReportedAndSkipTheRest)
{
    const QString missing = dir.filePath(QStringLiteral("missing.html"));
    // Opening a file for writing does not create its folder, so this path cannot be written.
    const QString noFolder = dir.filePath(QStringLiteral("no folder/page.txt"));
    // Its only paragraph holds a blank, so the conversion falls through to the browser replacement
    // in start(), which throws.
    const QString blank = write(QStringLiteral("blank.html"), "<p> </p>");
    const struct {
        const char *why;
        QStringList arguments;
        const char *message;
    } cases[] = {
        {"missing input", {QStringLiteral("-input"), missing, QStringLiteral("-output"), output}, "missing.html"},
        {"the Strip command fails", {QStringLiteral("-input"), blank, QStringLiteral("-output"), output},
         "The browser engine failed."},
        {"output folder does not exist", {QStringLiteral("-input"), input, QStringLiteral("-output"), noFolder},
         "no folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const Outcome shown = start(c.arguments, false);
        EXPECT_EQ(shown.exitRequests, 0); // the window stays open
        // Failures are expected on stderr with a display too, not only without one.
        EXPECT_NE(shown.errors.find(c.message), std::string::npos) << shown.errors;
        EXPECT_FALSE(shown.outputWritten);

        const Outcome headless = start(c.arguments, true);
        EXPECT_EQ(headless.exitCode, 1);
        EXPECT_EQ(headless.exitRequests, 1);
        EXPECT_NE(headless.errors.find(c.message), std::string::npos) << headless.errors;
        EXPECT_FALSE(headless.outputWritten);
    }
}

TEST_F(CommandLineTest, AnOutputThatIsTheInputIsRefused)
{
    // A second name for the input: comparing the two path strings alone would not reveal that both
    // lead to one file.
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(input, link));
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Kept to prove below that the refusal came before the input was truncated or overwritten.
    const QByteArray page = file.readAll();
    for (const QString &target : {input, link}) {
        for (const bool headless : {false, true}) {
            SCOPED_TRACE(headless ? "without a display" : "with a display");
            const Outcome run = start({QStringLiteral("-input"), input, QStringLiteral("-output"), target}, headless);
            EXPECT_NE(run.errors.find("is the input file"), std::string::npos) << run.errors;
            EXPECT_EQ(run.exitCode, headless ? std::optional<int>(1) : std::nullopt);
            // Zero shows that the refusal comes before any conversion of the input, not just
            // before saving.
            EXPECT_EQ(run.inputConversions, 0);
            QFile again(input);
            ASSERT_TRUE(again.open(QIODevice::ReadOnly));
            EXPECT_EQ(again.readAll(), page);
        }
    }
}

// A start-up step that fails is reported and start-up goes on: the command
// line still converts, prints its usage, or leaves the window open.
TEST_F(CommandLineTest, AFailingStartUpNeverHoldsTheCommandLine)
{
    languageFails = true;
    const QStringList pair{QStringLiteral("-input"), input, QStringLiteral("-output"), output};
    const struct {
        const char *why;
        QStringList arguments;
        bool headless;
        // Empty when no request to end the program is expected.
        std::optional<int> exitCode;
        const char *printed;
    } cases[] = {
        {"no display, no arguments: the usage", {}, true, 2, "Usage:"},
        {"no display, a file pair: converted", pair, true, 0, ""},
        {"a display, a file pair: converted", pair, false, 0, ""},
        {"a display, no arguments: the window stays", {}, false, std::nullopt, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        QFile::remove(output);
        const Outcome run = start(c.arguments, c.headless);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_NE(run.errors.find("German.lang.txt"), std::string::npos) << run.errors;
        // Searching for "" succeeds at position 0, so rows with an empty text pass here and rely
        // on the other checks.
        EXPECT_NE(run.errors.find(c.printed), std::string::npos) << run.errors;
        // The rows hold either no arguments or the valid pair, so having arguments means that a
        // file must be written.
        EXPECT_EQ(run.outputWritten, !c.arguments.isEmpty());
    }
}

TEST_F(CommandLineTest, NoArgumentsEndOnlyWithoutADisplay)
{
    const Outcome shown = start({}, false);
    EXPECT_EQ(shown.exitRequests, 0);
    // With a display, starting without arguments is the normal case: no complaint and no exit.
    EXPECT_EQ(shown.status, QString());
    EXPECT_EQ(shown.errors, "");

    const Outcome headless = start({}, true);
    EXPECT_EQ(headless.exitCode, 2);
    EXPECT_NE(headless.errors.find("Usage:"), std::string::npos) << headless.errors;
}

} // namespace
