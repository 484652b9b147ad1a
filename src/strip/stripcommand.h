#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <type_traits>

namespace peelmark {

class Document;

// The conversion the user selected; persisted as the word StripMethodWord
// gives ("InternetExplorer" for the browser method, the others by name).
enum class StripMethod {
    Browser,
    Regex,
    StringBuilder,
    HTMLMinify,
};

// The word stored under "StripMethod" for a method ("Regex", ...).
QString StripMethodWord(StripMethod method);

// One conversion of a whole text, called like a function. It may carry a
// way to do the same conversion in the caller's own text (see
// convertInPlace); assigning any other callable drops it, so that a stand-in
// a test puts in its place is always the one called.
class Conversion
{
public:
    using Function = std::function<QString(const QString &)>;
    // Converts the text in place and returns true, or returns false with the
    // text as it was.
    using InPlace = bool (*)(QString &text);

    Conversion() = default;
    Conversion(std::nullptr_t) {}
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, Conversion>
                 && std::is_invocable_r_v<QString, F &, const QString &>)
    Conversion(F function) : m_function(std::move(function))
    {
    }
    Conversion(Function function, InPlace inPlace) : m_function(std::move(function)), m_inPlace(inPlace) {}

    QString operator()(const QString &text) const { return m_function(text); }
    explicit operator bool() const { return bool(m_function); }

    // Whether the conversion could be done in the text's own buffer, giving
    // a result that no fallback will replace (see StripRegexInPlace).
    bool convertInPlace(QString &text) const { return m_inPlace && m_inPlace(text); }

private:
    Function m_function;
    InPlace m_inPlace = nullptr;
};

// The four conversions the Strip command chooses from. They are injectable so
// that the browser-rendering method (which needs the web engine) can be
// supplied by the GUI layer and so that tests can count and fake calls.
struct StripConversions {
    Conversion regex;
    Conversion stringBuilder;
    Conversion minify;
    Conversion browser;
    // Whether the browser conversion's engine is running, and its start
    // (throwing like the conversion when it fails), so that a caller can
    // start it ahead of a conversion and time the conversion alone. Empty:
    // nothing to start.
    std::function<bool()> browserRunning;
    std::function<void()> startBrowser;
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
// whitespace clean-up, and counts the words. `result` receives the text. An
// empty source gives an empty result at once, as every conversion would.
//
// An error from a conversion (a fallback included) ends the run at once:
// `result` keeps what the earlier steps put there and the error propagates.
// `source` is taken by value so that a caller handing over a large text lets
// it go as soon as no fallback can need it any more.
StripOutcome RunStripCommand(QString source, StripMethod method, bool ignoreWhitespaces,
                             const StripConversions &conversions, Document &result);

} // namespace peelmark
