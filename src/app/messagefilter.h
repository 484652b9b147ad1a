#pragma once

namespace peelmark {

// Drops Qt's notices that are no fault of the run, so a successful
// command-line conversion prints nothing: the notice that XDG_RUNTIME_DIR is
// unset (cron, ssh, containers), after which Qt uses a private folder of its
// own. Every other message goes where it went before.
void InstallMessageFilter();

} // namespace peelmark
