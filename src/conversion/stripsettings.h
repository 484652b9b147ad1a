#pragma once

#include "strip/stripcommand.h"

namespace peelmark {

class SettingsStore;
struct RunOptions;

// The method and option a conversion runs with.
struct StripSettings {
    StripMethod method = StripMethod::Regex;
    bool ignoreWhitespaces = true;
};

// The settings as the main window restores them at start-up: the exact words
// "ON"/"OFF" and the method names; anything else keeps the default.
StripSettings ReadStripSettings(const SettingsStore &store);

// `settings` with the choices given for this run put over them.
StripSettings WithRunOptions(StripSettings settings, const RunOptions &options);

} // namespace peelmark
