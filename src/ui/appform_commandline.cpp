// Conversion of one file named on the command line.
#include "ui/appform.h"

#include "conversion/runoptions.h"
#include "strip/browsermethod.h"
#include "platform/stderrline.h"
#include "text/commandline.h"
#include "text/textfile.h"
#include "ui/headless.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <stdexcept>

namespace peelmark {

namespace {

std::optional<int> g_requestedExitCode;

} // namespace

std::optional<int> TAppForm::requestedExitCode()
{
    return g_requestedExitCode;
}

void TAppForm::endCommandLine(int exitCode)
{
    if (m_seams.exitProgram) {
        m_seams.exitProgram(exitCode);
        return;
    }
    // An exit asked for before the application's loop exists would be lost,
    // so the status is also kept for the program to return instead of
    // starting its loop.
    g_requestedExitCode = exitCode;
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(exitCode);
}

void TAppForm::commandLineTimerFired()
{
    commandLineTimer->stop();
    // After start-up's own Strip command, whose end clears the status bar.
    whenIdle([this] { runCommandLine(); }, false);
}

void TAppForm::runCommandLine()
{
    const bool headless = m_seams.headless;
    const QStringList arguments = programArguments();
    if (arguments.isEmpty()) {
        // Without a display nobody could use or close the window.
        if (headless) {
            WriteStderrLine(QStringLiteral("Usage: %1 -input <HTML file> -output <text file>")
                          .arg(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
            endCommandLine(2);
        }
        return;
    }

    const CommandLinePaths paths = SplitArgumentLine(arguments);
    if (!paths.isValid()) {
        const QString message = QStringLiteral("Invalid Command Line Arguments!");
        setStatusText(message);
        if (headless) {
            WriteStderrLine(message);
            endCommandLine(2);
            return;
        }
        QApplication::beep();
        return;
    }

    convertCommandLineFile(paths.input, paths.output, arguments);
}

void TAppForm::convertCommandLineFile(const QString &input, const QString &output, const QStringList &arguments)
{
    const bool headless = m_seams.headless;
    // A failing step skips the rest. With a display the program stays open
    // and shows why; without one the message goes to stderr and it ends.
    const auto fail = [this, headless](const QString &message) {
        if (headless) {
            WriteStderrLine(message);
            endCommandLine(1);
        } else {
            reportError(message);
        }
    };

    // Choices given for this run (-method, -ignore-whitespaces) are checked
    // in the menu for the conversion only: checking in code saves nothing,
    // and the window shows the stored choices again afterwards.
    const RunOptions options = ParseRunOptions(arguments).options;
    QAction *const storedMethod = stripMethodGroup->checkedAction();
    const bool storedIgnore = ignoreWhitespacesAction->isChecked();
    const auto restoreChoices = [this, storedMethod, storedIgnore] {
        if (storedMethod)
            storedMethod->setChecked(true);
        ignoreWhitespacesAction->setChecked(storedIgnore);
    };
    if (options.method)
        stripMethodItem(*options.method)->setChecked(true);
    if (options.ignoreWhitespaces)
        ignoreWhitespacesAction->setChecked(*options.ignoreWhitespaces);

    try {
        RefuseOutputIsInput(input, output);
        loadFile(input);
    } catch (const std::exception &error) {
        restoreChoices();
        fail(QString::fromUtf8(error.what()));
        return;
    }
    startStrip([this, output, fail, restoreChoices](StripEnd end, const QString &error) {
        restoreChoices();
        switch (end) {
        case StripEnd::Stopped:
            fail(QString::fromUtf8(ConversionStopped().what()));
            return;
        case StripEnd::Failed:
            fail(error);
            return;
        case StripEnd::Finished:
            break;
        }
        try {
            saveResult(output);
        } catch (const std::exception &saveError) {
            fail(QString::fromUtf8(saveError.what()));
            return;
        }
        endCommandLine(0);
    });
}

} // namespace peelmark
