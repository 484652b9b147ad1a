#pragma once

#include <QString>

#include <functional>

namespace peelmark {

class Document;

// The conversion the user selected; persisted as the enumerator's name.
enum class StripMethod {
    InternetExplorer,
    Regex,
    StringBuilder,
    HTMLMinify,
};

// The word stored under "StripMethod" for a method ("Regex", ...).
QString StripMethodWord(StripMethod method);

using Conversion = std::function<QString(const QString &)>;

// The four conversions the Strip command chooses from. They are injectable so
// that the browser-rendering method (which needs the web engine) can be
// supplied by the GUI layer and so that tests can count and fake calls.
struct StripConversions {
    Conversion regex;
    Conversion stringBuilder;
    Conversion minify;
    Conversion internetExplorer;
    // Whether the browser conversion's engine is running, and its start
    // (throwing like the conversion when it fails), so that a caller can
    // start it ahead of a conversion and time the conversion alone. Empty:
    // nothing to start.
    std::function<bool()> internetExplorerRunning;
    std::function<void()> startInternetExplorer;
};

// StripRegex, StripStringBuilder and MinifyHtml. The browser conversion is
// left empty here because this library does not link the web engine; an empty
// conversion fails with an error when the command reaches it.
StripConversions DefaultStripConversions();

struct StripOutcome {
    qint64 wordCount = 0;
};

// The conversion part of the Strip command: runs the method and, for the three
// stripping methods, its fallbacks while the result is blank (nothing left
// after removing characters <= U+0020 from both ends), then the optional
// whitespace clean-up, and counts the words. `result` receives the text.
//
// An error from a conversion (a fallback included) ends the run at once:
// `result` keeps what the earlier steps put there and the error propagates.
// `source` is taken by value so that a caller handing over a large text lets
// it go as soon as no fallback can need it any more.
StripOutcome RunStripCommand(QString source, StripMethod method, bool ignoreWhitespaces,
                             const StripConversions &conversions, Document &result);

} // namespace peelmark
