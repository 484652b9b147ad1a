#pragma once

#include <QString>

namespace peelmark::test {

// Points HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR at a private temporary
// folder for the whole test run, selects the offscreen platform and points
// the web service at a closed local port, so tests never touch the real
// user's files, need a display or reach the network.
void PrepareTestEnvironment();

// The private home folder made by PrepareTestEnvironment.
QString TestHome();

} // namespace peelmark::test
