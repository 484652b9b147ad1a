#include "app/application.h"
#include "platform/namedmutex.h"
#include "strip/browsermethod.h"
#include "ui/appform.h"
#include "ui/headless.h"

int main(int argc, char **argv)
{
    using namespace peelmark;

    CreateNamedMutex(QStringLiteral("TARNELO_Peelmark"));

    // Without a display the program still runs (command-line conversion over
    // SSH, scripts): Qt draws nowhere and messages go to stderr.
    if (!DisplayAvailable())
        qputenv("QT_QPA_PLATFORM", "offscreen");

    PrepareBrowserEngine();
    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Peelmark"));
    QApplication::setApplicationDisplayName(QStringLiteral("Peelmark"));

    TAppForm form;
    form.show();
    return app.exec();
}
