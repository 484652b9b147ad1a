// Conversion of one file named on the command line.
#include "ui/appform.h"

#include "conversion/runoptions.h"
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
    // The timer can fire inside start-up (the first Strip command lets the
    // event loop run once), before the application's loop exists; an exit
    // asked for then would be lost, so the status is also kept for the
    // program to return instead of starting its loop.
    g_requestedExitCode = exitCode;
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(exitCode);
}

void TAppForm::TimerParamTimer()
{
    TimerParam->stop();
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
        // When this runs inside start-up, start-up clears the status bar
        // afterwards; the message is put back once start-up is over.
        QTimer::singleShot(0, this, [this, message] {
            if (statusText().isEmpty())
                setStatusText(message);
        });
        return;
    }

    // Choices given for this run (-method, -ignore-whitespaces) are checked
    // in the menu for the conversion only: checking in code saves nothing,
    // and the window shows the stored choices again afterwards.
    const RunOptions options = ParseRunOptions(arguments).options;
    QAction *const storedMethod = StripMethodGroup->checkedAction();
    const bool storedIgnore = IgnoreWhitespaces1->isChecked();
    const auto restoreChoices = qScopeGuard([&] {
        if (storedMethod)
            storedMethod->setChecked(true);
        IgnoreWhitespaces1->setChecked(storedIgnore);
    });
    if (options.method)
        stripMethodItem(*options.method)->setChecked(true);
    if (options.ignoreWhitespaces)
        IgnoreWhitespaces1->setChecked(*options.ignoreWhitespaces);

    // A failing step skips the rest. It is reported here rather than left to
    // the application's handler, because this can run nested inside start-up,
    // which must not be cut short; with a display the program stays open.
    try {
        RefuseOutputIsInput(paths.input, paths.output);
        DosyaAc(paths.input);
        stripNow();
        DosyaKaydet(paths.output);
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        if (headless) {
            WriteStderrLine(message);
            endCommandLine(1);
        } else {
            reportError(message);
        }
        return;
    }
    endCommandLine(0);
}

} // namespace peelmark
