#include "app/windowmain.h"

#include "app/application.h"
#include "app/messagefilter.h"
#include "app/startup.h"
#include "platform/heaptuning.h"
#include "platform/namedmutex.h"
#include "text/commandline.h"
#include "ui/appform.h"
#include "ui/applicationsetup.h"
#include "ui/headless.h"

#include <cstring>
#include <vector>

const char *peelmark_window_version()
{
    return PEELMARK_BUILD_VERSION;
}

int peelmark_window_main(int argc, char **argv)
{
    using namespace peelmark;

    // The argument line is made of the arguments as given, before the
    // application object takes out the options it understands.
    AppFormSeams seams;
    seams.arguments = ArgumentsAsPassed(argc, argv);
    TuneHeapForLargeDocuments();

    InstallMessageFilter();
    CreateNamedMutex(QStringLiteral("TARNELO_Peelmark"));

    // Without a display the program still runs (command-line conversion over
    // SSH, scripts): Qt falls back to drawing nowhere when the display the
    // environment names does not answer, or when there is none. A platform the
    // user chose (QT_QPA_PLATFORM or -platform) is kept. The list goes to Qt
    // as an argument, so it does not reach the processes this one starts.
    bool platformArgumentGiven = false;
    for (int i = 1; i < argc; ++i)
        platformArgumentGiven |= std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0;
    const QByteArray platforms = PlatformFallbackList(platformArgumentGiven);
    std::vector<char *> qtArguments(argv, argv + argc);
    char platformOption[] = "-platform";
    if (!platforms.isEmpty())
        qtArguments.insert(qtArguments.begin() + 1, {platformOption, const_cast<char *>(platforms.constData())});
    qtArguments.push_back(nullptr);
    int qtArgumentCount = int(qtArguments.size()) - 1;

    // Only our own fallback is quiet: a platform the user chose that fails
    // is reported as Qt reports it.
    QuietPlatformFallback(!platforms.isEmpty());
    TApplication app(qtArgumentCount, qtArguments.data());
    QuietPlatformFallback(false);
    SetUpApplication();

    // Command line: without a display its outcome goes to stderr and ends the
    // program with an exit status; a run that ended before the event loop
    // started returns that status here.
    seams.headless = IsHeadless();
    PrepareWindowProcess();
    TAppForm form(std::move(seams));
    LoadWindowLanguage(IsHeadless());
    if (const std::optional<int> exitCode = TAppForm::requestedExitCode())
        return *exitCode;

    // Without a display nobody sees the window; the command line runs from
    // the event loop all the same.
    if (!IsHeadless())
        form.show();
    return app.exec();
}
