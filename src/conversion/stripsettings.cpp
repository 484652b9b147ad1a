/*
 * Builds a conversion's settings in two layers: the stored words over the struct's defaults, then
 * the run's options over those.
 */
#include "conversion/stripsettings.h"

#include "conversion/runoptions.h"
#include "settings/settingsstore.h"

namespace peelmark {

StripSettings ReadStripSettings(const SettingsStore &store)
{
    const QString section = QStringLiteral("Settings");
    StripSettings settings;
    // A missing key yields the empty string, which matches neither word, so the default stays.
    const QString ignore = store.readString(section, QStringLiteral("IgnoreWhitespaces"), QString());
    if (ignore == QLatin1String("ON"))
        settings.ignoreWhitespaces = true;
    if (ignore == QLatin1String("OFF"))
        settings.ignoreWhitespaces = false;
    const QString method = store.readString(section, QStringLiteral("StripMethod"), QString());
    // A stored word that equals none of the four methods' words leaves the default, Regex.
    for (const StripMethod candidate : {StripMethod::Browser, StripMethod::Regex, StripMethod::StringBuilder,
                                        StripMethod::HTMLMinify}) {
        if (method == StripMethodWord(candidate))
            settings.method = candidate;
    }
    return settings;
}

StripSettings WithRunOptions(StripSettings settings, const RunOptions &options)
{
    if (options.method)
        settings.method = *options.method;
    // Tests whether a choice was given, not whether it is true: "-ignore-whitespaces off" holds
    // false and still replaces a stored "ON".
    if (options.ignoreWhitespaces)
        settings.ignoreWhitespaces = *options.ignoreWhitespaces;
    return settings;
}

} // namespace peelmark
