// The program's entry: converts from the command line without the window's
// libraries when it can, and otherwise loads the window library and hands
// over to it.
#include "app/messagefilter.h"
#include "app/windowlibrary.h"
#include "cli/headlessrun.h"
#include "cli/road.h"
#include "platform/display.h"
#include "platform/heaptuning.h"
#include "platform/namedmutex.h"
#include "platform/standardstreams.h"
#include "platform/stderrline.h"
#include "settings/identity.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <stdexcept>

namespace {

using namespace peelmark;

QString ProgramName(const char *argv0)
{
    return QFileInfo(QString::fromLocal8Bit(argv0 ? argv0 : "peelmark")).fileName();
}

// The window library beside the program (found through the program's real
// path, so that a link to the program on the PATH works too).
int RunWindowProgram(int argc, char **argv)
{
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString path = QFileInfo(exe).absolutePath() + QStringLiteral("/" PEELMARK_WINDOW_LIBRARY);
    WindowEntry entry = nullptr;
    try {
        entry = LoadWindowLibrary(path, QStringLiteral(PEELMARK_BUILD_VERSION));
    } catch (const std::runtime_error &error) {
        WriteStderrLine(QStringLiteral("The program's window library cannot be loaded: ")
                        + QString::fromUtf8(error.what()));
        return 1;
    }
    return entry(argc, argv);
}

} // namespace

int main(int argc, char **argv)
{
    OpenClosedStandardStreams();
    const QString programName = ProgramName(argc > 0 ? argv[0] : nullptr);
    const QString bytesError = ArgumentBytesError(argc, argv);
    if (!bytesError.isEmpty()) {
        WriteStderrLine(bytesError);
        WriteStderrLine(UsageText(programName));
        return 2;
    }

    const RoadChoice choice = ChooseRoad(ArgumentsAsPassed(argc, argv), DisplayNamed());
    switch (choice.road) {
    case Road::Window:
        return RunWindowProgram(argc, argv);
    case Road::Usage:
        WriteStderrLine(choice.error);
        WriteStderrLine(UsageText(programName));
        return 2;
    case Road::Help:
        WriteStdoutLine(UsageText(programName));
        return 0;
    case Road::Version: {
        QCoreApplication app(argc, argv);
        SetAppIdentity();
        WriteStdoutLine(AppProduct + u' ' + AppVersion);
        return 0;
    }
    case Road::SingleFile:
    case Road::Folder:
        break;
    }

    // The window's start-up steps that matter to a conversion, in its order.
    TuneHeapForLargeDocuments();
    InstallMessageFilter();
    CreateNamedMutex(QStringLiteral("TARNELO_Peelmark"));
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Peelmark"));
    return RunWithoutWindow(choice);
}
