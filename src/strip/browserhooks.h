#pragma once

#include <QString>

#include <chrono>

// Seams of the browser-rendering method, for tests and benchmarks. The program
// itself never calls these; the defaults are what it runs with.
namespace peelmark::browser {

// Replaces the rendering helper that the method starts; an empty text
// restores the default, "peelmark-render" beside the running program. Ends a
// helper that is running, so the next call starts the one named here.
void setHelperProgram(const QString &path);

// How long one call waits for the helper before it gives up with an error,
// before the allowance for the document's size (15 seconds per megabyte) is
// added. The default is 60 seconds; a value of zero or less restores it.
void setResponseTimeout(std::chrono::milliseconds timeout);

// How long a helper may wait for the next call before it is ended. The
// default is 5 minutes; a value of zero or less restores it.
void setIdleTimeout(std::chrono::milliseconds timeout);

// The most memory (resident bytes) a helper may hold before it is ended and
// the call fails; zero restores the default (PEELMARK_RENDER_MEMORY_MB, else
// half the machine's memory divided among the helpers that live at once).
void setMemoryCeiling(qint64 bytes);

// Ends the helper of the calling thread, when it is not the application's
// thread and has one; a thread calls this before it ends.
void endThreadHelper();

// The process id of the running helper, 0 when none runs.
qint64 helperProcessId();

// Prepares the text the way the method hands it to the engine: cut after the
// first "</html>" and without the compatibility meta tag (both matched without
// regard to the case of ASCII letters).
QString prepareDocument(const QString &text);

} // namespace peelmark::browser
