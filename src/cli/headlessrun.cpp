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
#include <memory>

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
    try {
        // The identity and data folder as the window's start-up sets them,
        // so that the same settings.ini is read.
        SetAppIdentity();
        DecideDataFolder();
    } catch (const std::exception &error) {
        WriteStderrLine(QString::fromUtf8(error.what()));
        return 1;
    }
    std::unique_ptr<SettingsStore> store;
    try {
        store = OpenSettingsStore(DataFolder.isEmpty() ? QString() : DataFolder + QStringLiteral("settings.ini"));
    } catch (const std::exception &error) {
        // Settings that cannot be read (no permission, too large) are left as
        // they are; this run converts with the defaults and says so.
        WriteStderrLine(QString::fromUtf8(error.what()) + QStringLiteral(" The default settings are used."));
        store = OpenSettingsStore(QString());
    }
    const StripSettings settings = WithRunOptions(ReadStripSettings(*store), choice.options);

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
