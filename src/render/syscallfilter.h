#pragma once

namespace peelmark::render {

// Installs the helper's system-call filter on every thread of the process:
// the calls the engine needs to render a page, listed with the reason for
// each group, are allowed; any other fails with EPERM (a few that libraries
// probe answer ENOSYS, as if the kernel had none, so that they fall back).
// Calls that name a process act only on the helper itself. Returns 0, or
// the error that kept the filter from being installed.
int InstallSystemCallFilter();

} // namespace peelmark::render
