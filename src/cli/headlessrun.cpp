#include "cli/headlessrun.h"

#include "conversion/convertfile.h"
#include "cli/folderrun.h"
#include "cli/road.h"
#include "conversion/stripsettings.h"
#include "platform/stderrline.h"
#include "settings/datafolder.h"
#include "settings/identity.h"
#include "settings/settingsstore.h"
#include "strip/browsermethod.h"

#include <exception>

namespace peelmark {

namespace {

StripConversions AllConversions()
{
    StripConversions conversions = DefaultStripConversions();
    conversions.browser = [](const QString &text) { return StripInternetExplorer(text); };
    return conversions;
}

} // namespace

int RunWithoutWindow(const RoadChoice &choice)
{
    StripSettings settings;
    try {
        // The identity and data folder as the window's start-up sets them,
        // so that the same settings.ini is read.
        SetAppIdentity();
        DecideDataFolder();
        const std::unique_ptr<SettingsStore> store =
            OpenSettingsStore(DataFolder.isEmpty() ? QString() : DataFolder + QStringLiteral("settings.ini"));
        settings = WithRunOptions(ReadStripSettings(*store), choice.options);
    } catch (const std::exception &error) {
        WriteStderrLine(QString::fromUtf8(error.what()));
        return 1;
    }

    if (choice.road == Road::Folder)
        return RunFolderConversion(choice.paths.input, choice.paths.output, settings, choice.options.jobs,
                                   &AllConversions);
    try {
        // A folder run replaces its outputs' entries and so never writes
        // into an input; one file is written through its name.
        RefuseOutputIsInput(choice.paths.input, choice.paths.output);
        ConvertFile(choice.paths.input, choice.paths.output, settings, AllConversions());
    } catch (const std::exception &error) {
        WriteStderrLine(QString::fromUtf8(error.what()));
        return 1;
    }
    return 0;
}

} // namespace peelmark
