#pragma once

#include <QString>

#include <stdexcept>

namespace peelmark {

// Renders the HTML in a fresh, script-less browser page and returns the body's
// text without soft hyphens. Empty when the page has no body text. Throws
// std::runtime_error (with a readable message) when the engine cannot be
// started, refuses the document, stops or does not answer in time.
//
// The engine runs in a helper program (peelmark-render beside this one),
// started on the first call and kept for the calls after it until it has
// been idle for a while or the application object goes. A helper that fails
// is ended; the next call starts a fresh one. Needs an application object.
// On the application's thread it lets non-input events through while it
// waits; another thread gets a helper of its own, kept until the thread ends.
QString StripInternetExplorer(const QString &text);

// Thrown by StripInternetExplorer when StopBrowserConversion ended the call.
class ConversionStopped : public std::runtime_error
{
public:
    ConversionStopped();
};

// Ends the browser conversion that runs on the application's thread, if one
// does: its helper is ended, a fresh one is started in the background, and
// the call throws ConversionStopped. Called from an event the conversion's
// wait delivered (see BrowserWaitTakesInput).
void StopBrowserConversion();

// While one of these lives, the browser conversion on the application's
// thread lets user input through while it waits, for an event filter that
// stops it on request and holds the rest back. Without one, user input waits
// until the conversion is over.
class BrowserWaitTakesInput
{
public:
    BrowserWaitTakesInput();
    ~BrowserWaitTakesInput();
    BrowserWaitTakesInput(const BrowserWaitTakesInput &) = delete;
    BrowserWaitTakesInput &operator=(const BrowserWaitTakesInput &) = delete;
};

// Whether the engine's helper is running, so that the next call need not
// start it.
bool BrowserEngineRunning();

// Starts the engine, when it is not running, and waits until it has rendered
// an empty page: its start-up, which takes a second or more, is then over
// before the first document. Throws like StripInternetExplorer.
void StartBrowserEngine();

// What the engine's helper said of its sandbox when it renders in a weaker
// one than it should (the system lacks a layer of it, or the user allowed a
// sandbox that failed to set up), in words for the user; empty when it said
// nothing. Given once in a run of the program: later calls, and later
// helpers saying the same, give the empty text.
QString TakeBrowserEngineNotice();

// Windows writes the engine's compatibility-mode registry value here; the
// engine on this platform has no such modes, so this does nothing.
void SetBrowserEmulation();

} // namespace peelmark
