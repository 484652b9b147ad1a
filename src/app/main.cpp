#include "app/application.h"
#include "platform/heaptuning.h"
#include "platform/namedmutex.h"
#include "strip/browsermethod.h"
#include "ui/appform.h"
#include "ui/headless.h"

#include <QIcon>

int main(int argc, char **argv)
{
    using namespace peelmark;

    TuneHeapForLargeDocuments(argv);
    CreateNamedMutex(QStringLiteral("TARNELO_Peelmark"));

    // Without a display the program still runs (command-line conversion over
    // SSH, scripts): Qt draws nowhere and messages go to stderr.
    // A platform the user chose explicitly is kept.
    if (!DisplayAvailable() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    PrepareBrowserEngine();
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Peelmark"));
    QApplication::setApplicationDisplayName(QStringLiteral("Peelmark"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/peelmark.svg")));

    // Command line: without a display its outcome goes to stderr and ends the
    // program with an exit status; a run that ended inside start-up, before
    // the event loop, returns that status here.
    AppFormSeams seams;
    seams.headless = IsHeadless();
    TAppForm form(std::move(seams));
    if (const std::optional<int> exitCode = TAppForm::requestedExitCode())
        return *exitCode;

    form.show();
    return app.exec();
}
