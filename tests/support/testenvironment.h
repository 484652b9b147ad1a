#pragma once

#include <QString>

namespace peelmark::test {

// Points HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR at a private temporary
// folder for the whole test run and selects the offscreen platform, so tests
// never touch the real user's files or need a display.
void PrepareTestEnvironment();

// The private home folder made by PrepareTestEnvironment.
QString TestHome();

} // namespace peelmark::test
