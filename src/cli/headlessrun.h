#pragma once

#include <QString>

namespace peelmark {

struct RoadChoice;

// Runs the single-file or the folder road of `choice` with the stored
// settings and the run's options over them, reporting on stderr. Needs a
// QCoreApplication. Returns the exit status: 0 converted, 1 failed.
int RunWithoutWindow(const RoadChoice &choice);

} // namespace peelmark
