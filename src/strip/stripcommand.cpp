#include "strip/stripcommand.h"

#include "strip/minifier.h"
#include "strip/regexmethod.h"
#include "strip/stringbuildermethod.h"
#include "text/document.h"
#include "text/whitespace.h"
#include "text/wordcount.h"

#include <stdexcept>

namespace peelmark {

namespace {

// Blank in the fallback sense. A document's text is its lines each followed by
// CR LF, and line breaks are themselves <= U+0020, so testing the conversion's
// own output gives the same answer without building the document's text.
bool IsBlank(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x20)
            return false;
    }
    return true;
}

// A conversion that writes its output over a working copy of the source (or
// over the source itself) leaves the rest of that copy allocated; on a large
// document it is worth giving back before the next step allocates its own.
QString giveBackRoom(QString text)
{
    if (text.isDetached() && text.capacity() - text.size() > (qsizetype(1) << 20))
        text.squeeze();
    return text;
}

QString Convert(const Conversion &conversion, const QString &source)
{
    if (!conversion)
        throw std::runtime_error("The browser engine is not available in this program.");
    return giveBackRoom(conversion(source));
}

} // namespace

QString StripMethodWord(StripMethod method)
{
    switch (method) {
    case StripMethod::Browser:
        return QStringLiteral("InternetExplorer");
    case StripMethod::Regex:
        return QStringLiteral("Regex");
    case StripMethod::StringBuilder:
        return QStringLiteral("StringBuilder");
    case StripMethod::HTMLMinify:
        return QStringLiteral("HTMLMinify");
    }
    return QStringLiteral("Regex");
}

StripConversions DefaultStripConversions()
{
    StripConversions conversions;
    conversions.regex = Conversion([](const QString &text) { return StripRegex(text); }, &StripRegexInPlace);
    conversions.stringBuilder = [](const QString &text) { return StripStringBuilder(text); };
    conversions.minify = [](const QString &text) { return MinifyHtml(text); };
    return conversions;
}

StripOutcome RunStripCommand(QString source, StripMethod method, bool ignoreWhitespaces,
                             const StripConversions &conversions, Document &result)
{
    // Every method gives nothing for nothing: an empty source needs no
    // conversion, and never starts the browser engine as a fallback.
    if (source.isEmpty()) {
        result.setText(QString());
        return {};
    }
    QString text;
    if (method == StripMethod::HTMLMinify) {
        // The minifier keeps markup; a blank result stands as it is.
        text = Convert(conversions.minify, source);
    } else {
        const Conversion *chain[3] = {};
        switch (method) {
        case StripMethod::Browser:
            chain[0] = &conversions.browser;
            chain[1] = &conversions.regex;
            chain[2] = &conversions.stringBuilder;
            break;
        case StripMethod::Regex:
            chain[0] = &conversions.regex;
            chain[1] = &conversions.stringBuilder;
            chain[2] = &conversions.browser;
            break;
        case StripMethod::StringBuilder:
            chain[0] = &conversions.stringBuilder;
            chain[1] = &conversions.regex;
            chain[2] = &conversions.browser;
            break;
        case StripMethod::HTMLMinify:
            break;
        }
        // A first conversion that can work in the source's own buffer and
        // knows its result is not blank leaves nothing for a fallback to
        // need: the page is never held twice.
        if (chain[0]->convertInPlace(source))
            text = giveBackRoom(std::move(source));
        else
            text = Convert(*chain[0], source);
        for (int i = 1; i < 3 && IsBlank(text); ++i) {
            try {
                text = Convert(*chain[i], source);
            } catch (...) {
                // The blank result of the previous step is what the document
                // holds when a fallback fails.
                result.setText(text);
                throw;
            }
        }
    }

    source = QString();

    // CleanWhitespace and CountWords give the same answer on the conversion's
    // output as on the document's text (they differ only in line breaks, which
    // both treat as breaks), so the document's text is never built here.
    if (ignoreWhitespaces)
        text = CleanWhitespace(std::move(text));
    StripOutcome outcome;
    outcome.wordCount = CountWords(text);
    result.setText(std::move(text));
    return outcome;
}

} // namespace peelmark
