#pragma once

#include "strip/stripcommand.h"

#include <QString>

#include <functional>
#include <optional>

namespace peelmark {

class Document;

// Runs the window's conversions as the Strip command shows them: the status
// while it works ("Stripping...", the browser engine's start, "Rendering..."),
// the busy pointer, the user's input held back (Escape ends a browser
// conversion), and the time taken, without the engine's start, once it ends.
class StripRunner
{
public:
    // When a status text must be on the screen: with the next repaint, or at
    // once, because a wait that holds this thread follows.
    enum class Paint { Later, Now };
    using ShowStatus = std::function<void(const QString &text, Paint paint)>;

    // `conversions` unset: the real ones, the browser method included.
    // `showStatus` shows a text in the window's status bar.
    StripRunner(std::optional<StripConversions> conversions, ShowStatus showStatus);

    // Converts `source` with `method` into `result` and shows the time taken,
    // however the conversion ends; throws what the conversion throws.
    StripOutcome run(QString source, StripMethod method, bool ignoreWhitespaces, Document &result);

private:
    // Starts the browser engine unless it runs, showing that it does; the
    // time it takes is not the conversion's.
    void startBrowserEngine();

    StripConversions m_conversions;
    ShowStatus m_showStatus;
    // The time the current run spent starting the browser engine.
    quint32 m_browserStartTicks = 0;
};

} // namespace peelmark
