#pragma once

#include <QString>

namespace peelmark {

// Renders the HTML in a fresh, script-less browser page and returns the body's
// text without soft hyphens. Empty when the page has no body text. Throws
// std::runtime_error (with a readable message) when the engine cannot be
// created, refuses the document or does not answer in time.
QString StripInternetExplorer(const QString &text);

// Windows writes the engine's compatibility-mode registry value here; the
// engine on this platform has no such modes, so this does nothing.
void SetBrowserEmulation();

// Start-up duties of the engine that must run before the application object
// exists (URL scheme registration, shared OpenGL contexts, sandbox flag when
// running as root). The engine itself starts lazily on first use.
void PrepareBrowserEngine();

} // namespace peelmark
