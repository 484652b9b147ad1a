#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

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
// It waits in an event loop of its own that takes no user input, so a
// window calls it only through a BrowserLink; another thread gets a helper
// of its own, kept until the thread ends.
QString StripInternetExplorer(const QString &text);

// Thrown by a browser conversion that was stopped (BrowserLink::stop).
class ConversionStopped : public std::runtime_error
{
public:
    ConversionStopped();
};

// What one call of the engine's helper came to.
struct RenderReply
{
    enum Kind { Text, Error, Stopped };
    Kind kind = Error;
    QByteArray text;     // Text: the page's text as UTF-8
    std::string message; // Error: why, in words for the user
};

// The browser conversion for a worker thread of the window. The document
// goes to the application thread's helper, which is driven there by its own
// signals and timers; only the worker waits for the answer, never the
// application's thread, which must run its event loop meanwhile. One link
// serves one conversion (its fallbacks included) and can be stopped once.
class BrowserLink : public std::enable_shared_from_this<BrowserLink>
{
public:
    // `rendering` is called on the application's thread when the helper
    // takes the document of convert() (not the empty one of startEngine()).
    static std::shared_ptr<BrowserLink> create(std::function<void()> rendering = nullptr);

    // On the worker: converts like StripInternetExplorer, and starts the
    // engine ahead of it like StartBrowserEngine. Both throw
    // ConversionStopped once stop() was called.
    QString convert(const QString &text);
    void startEngine();
    // Any thread.
    bool engineRunning() const;

    // On the application's thread: the waiting call (and any later one)
    // throws ConversionStopped at once; a document the helper is rendering
    // for this link is dropped with the helper, and a fresh helper starts in
    // the background for the next conversion.
    void stop();

private:
    explicit BrowserLink(std::function<void()> rendering);
    RenderReply renderOnApplicationThread(const QByteArray &utf8, std::chrono::milliseconds bound, bool isDocument);

    const std::function<void()> m_renderingDocument;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stopped = false;
    std::optional<RenderReply> m_reply;
    // A document of this link is with the helper (application's thread only).
    bool m_rendering = false;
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
