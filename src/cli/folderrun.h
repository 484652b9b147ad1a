#pragma once

#include <QString>

namespace peelmark {

struct StripSettings;
struct StripConversions;

// Converts every HTML file below `inputFolder` into `outputFolder`
// (PlanFolderRun), `jobs` files at a time (0: one per core), each exactly as
// the single-file command line converts it. A file that fails gives one line
// on stderr, "<input>: <reason>", and the others go on. On a terminal, stderr
// shows a progress line while the run goes on and a summary at the end; off a
// terminal it shows the summary only when something failed. Writes nothing
// outside `outputFolder` (a link or a hard link found where an output goes is
// replaced, never written through) and never writes an input.
//
// `makeConversions` gives each job its conversions (each job keeps its own
// browser helper warm). Returns the exit status: 0 when every file was
// converted, 1 otherwise.
int RunFolderConversion(const QString &inputFolder, const QString &outputFolder, const StripSettings &settings,
                        int jobs, StripConversions (*makeConversions)());

} // namespace peelmark
