#include "strip/regexmethod.h"

#include "strip/entitydecoder.h"
#include "strip/pcrepattern.h"
#include "strip/regexpatterns.h"
#include "strip/textscan.h"

namespace peelmark {

namespace {

// When the caseless patterns are the reference, these are their working
// forms (see regexpatterns.h for why they are equivalent and faster).
const PcrePattern &lineBreakPattern()
{
    static const PcrePattern pattern(patterns::LineBreakFast, PcrePattern::NoOptions);
    return pattern;
}

const PcrePattern &blocksPattern()
{
    static const PcrePattern pattern(patterns::BlocksAndTagsFast, PcrePattern::DotAll);
    return pattern;
}

constexpr qsizetype NotComputed = -2;

// The latest positions at which the style, comment and script alternatives
// can still succeed, worked out the first time the engine reaches each of
// them (most documents never need all three).
struct BlockLimits {
    QStringView text;
    qsizetype style = NotComputed;
    qsizetype comment = NotComputed;
    qsizetype script = NotComputed;
};

qsizetype blockLimit(QStringView text, QLatin1StringView closingTag)
{
    // A block alternative whose opening tag ends at `position` first finds
    // the next '>' and then the next closing tag after it. It can only
    // succeed when a '>' lies between `position` and the start of the last
    // closing tag of the text, i.e. when `position` <= the last '>' before it.
    return scan::lastGreaterThanBefore(text, scan::lastFoldedOccurrence(text, closingTag));
}

bool blockCallout(int number, qsizetype position, void *context)
{
    auto &limits = *static_cast<BlockLimits *>(context);
    switch (number) {
    case patterns::StyleCallout:
        if (limits.style == NotComputed)
            limits.style = blockLimit(limits.text, QLatin1StringView("</style>"));
        return position <= limits.style;
    case patterns::CommentCallout:
        // "<!-" then greedy text up to the last "-->": possible only while a
        // "-->" starts at or after `position`.
        if (limits.comment == NotComputed)
            limits.comment = scan::lastFoldedOccurrence(limits.text, QLatin1StringView("-->"));
        return position <= limits.comment;
    case patterns::ScriptCallout:
        if (limits.script == NotComputed)
            limits.script = blockLimit(limits.text, QLatin1StringView("</script>"));
        return position <= limits.script;
    default:
        return true;
    }
}

QString removeBlocksAndTags(const QString &text)
{
    // Every alternative ends with '>', so nothing after the last one can be
    // part of a match; stopping the engine there keeps a stray '<' late in
    // the text from being scanned to the end again and again.
    const auto *begin = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *lastGt = scan::findLastChar(begin, begin + text.size(), u'>');
    if (!lastGt)
        return text;
    BlockLimits limits{text};
    PcreMatcher matcher(blocksPattern(), text, lastGt - begin + 1, &blockCallout, &limits);
    return ReplaceAll(matcher, text, QStringView());
}

} // namespace

QString ReplaceLineBreakTags(const QString &text)
{
    return ReplaceAll(lineBreakPattern(), text, u"\r\n");
}

QString StripRegex(const QString &text)
{
    return HtmlDecode(removeBlocksAndTags(ReplaceLineBreakTags(text)));
}

} // namespace peelmark
