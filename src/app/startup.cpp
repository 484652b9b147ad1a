/*
 * Runs the start-up steps on both sides of the main window's creation, settling process-wide
 * settings first and languages last.
 */
#include "app/startup.h"

#include "localization/languages.h"
#include "localization/qttranslations.h"
#include "platform/stderrline.h"
#include "settings/datafolder.h"
#include "settings/identity.h"
#include "strip/browsermethod.h"
#include "ui/headless.h"

#include <exception>

namespace peelmark {

void PrepareWindowProcess()
{
    // The identity comes first because the data folder takes its name from it.
    SetAppIdentity();
    DecideDataFolder();
    SetBrowserEmulation();
}

void LoadWindowLanguage(bool headless, const std::function<void()> &load)
{
    try {
        if (load)
            load();
        else
            LoadLanguageFile(QString());
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        if (headless)
            WriteStderrLine(message);
        else
            ShowErrorMessage(message);
    }
    // Reached after a failed load too, since the handler above swallows the exception.
    InstallQtTranslations();
}

} // namespace peelmark
