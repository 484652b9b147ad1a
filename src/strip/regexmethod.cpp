#include "strip/regexmethod.h"

#include "strip/entitydecoder.h"
#include "strip/pcrepattern.h"
#include "strip/regexpatterns.h"
#include "strip/textbuffer.h"
#include "strip/textscan.h"

#include <algorithm>

namespace peelmark {

namespace {

// The working forms of the reference patterns (see regexpatterns.h for why
// they are equivalent and faster).
const PcrePattern &lineBreakPattern()
{
    static const PcrePattern pattern(patterns::LineBreakFast, PcrePattern::NoOptions);
    return pattern;
}

// Tried only at a '<' whose next character may start a style or script
// block or a comment; every other '<' can only begin a plain tag, which is
// found without the engine.
const PcrePattern &blocksPattern()
{
    static const PcrePattern pattern(patterns::BlocksAndTagsFast, PcrePattern::DotAll | PcrePattern::Anchored);
    return pattern;
}

// Whether the style, comment and script alternatives can still succeed at
// a callout, looking only at the text from that position on: the
// replacement writes its output over the text before it.
struct BlockChecks {
    explicit BlockChecks(QStringView text)
        : style(text, QLatin1StringView("</style>"), true)
        , comment(text, QLatin1StringView("-->"), false)
        , script(text, QLatin1StringView("</script>"), true)
    {
    }

    scan::ClosingAhead style;
    // "<!-" then text up to the nearest "-->", which may begin right at the
    // callout.
    scan::ClosingAhead comment;
    scan::ClosingAhead script;
};

bool blockCallout(int number, qsizetype position, void *context)
{
    auto &checks = *static_cast<BlockChecks *>(context);
    switch (number) {
    case patterns::StyleCallout:
        return checks.style.possibleAt(position);
    case patterns::CommentCallout:
        return checks.comment.possibleAt(position);
    case patterns::ScriptCallout:
        return checks.script.possibleAt(position);
    default:
        return true;
    }
}

// Writes `text` with every match replaced by `replacement` to `out`, which
// may be the text's own buffer: the caller guarantees that no match is
// shorter than the replacement, so writing never overtakes reading.
// Returns the end of the output.
char16_t *replaceMatches(PcreMatcher &matcher, const char16_t *text, qsizetype size, char16_t *out,
                         QStringView replacement, qsizetype start, qsizetype end)
{
    qsizetype copied = 0;
    do {
        out = std::copy(text + copied, text + start, out);
        out = std::copy(replacement.utf16(), replacement.utf16() + replacement.size(), out);
        copied = end;
    } while (matcher.find(end, start, end));
    return std::copy(text + copied, text + size, out);
}

// Line-break tags to CR LF; `text` itself when there is none.
QString replaceLineBreaks(const QString &text)
{
    PcreMatcher matcher(lineBreakPattern(), text);
    qsizetype start = 0;
    qsizetype end = 0;
    if (!matcher.find(0, start, end))
        return text;
    // Every line-break tag is at least four units long and becomes two.
    QString result = UninitializedText(text.size());
    char16_t *out = WritableUnits(result);
    char16_t *last = replaceMatches(matcher, Units(text), text.size(), out, u"\r\n", start, end);
    result.truncate(last - out);
    return result;
}

// Writes `text` without the matches of the blocks-and-tags pattern to `out`,
// which may be the text's own buffer (output never overtakes input). The
// search looks at [0, limit) only. Returns the end of the output.
//
// Every alternative begins with '<'. At a '<' followed by s, S, long s or
// '!', the anchored pattern decides; after any other character only the
// plain-tag alternative "<[^>]+>" can match, which is: not "<>", and up to
// the next '>'. Trying each '<' from left to right and resuming after a match
// is exactly the engine's leftmost-match search, without calling it for the
// bulk of ordinary tags.
char16_t *removeMatches(PcreMatcher &blocks, const char16_t *text, qsizetype size, qsizetype limit, char16_t *out)
{
    const char16_t *const searchEnd = text + limit;
    qsizetype copied = 0;
    qsizetype pos = 0;
    for (;;) {
        const char16_t *lt = scan::findChar(text + pos, searchEnd, u'<');
        if (searchEnd - lt < 3) // a match is at least three units long
            break;
        const qsizetype i = lt - text;
        const char16_t next = lt[1];
        qsizetype matchEnd;
        if (next == u's' || next == u'S' || next == 0x017F || next == u'!') {
            qsizetype matchStart;
            if (!blocks.find(i, matchStart, matchEnd)) {
                if (blocks.hadEngineError())
                    break; // an engine error ends the matches
                pos = i + 1;
                continue;
            }
        } else if (next == u'>') {
            pos = i + 1;
            continue;
        } else {
            const char16_t *gt = scan::findChar(lt + 1, searchEnd, u'>');
            if (gt == searchEnd)
                break;
            matchEnd = gt + 1 - text;
        }
        out = std::copy(text + copied, lt, out);
        copied = pos = matchEnd;
    }
    return std::copy(text + copied, text + size, out);
}

// Removes style blocks, comments, script blocks and tags, in place when the
// caller's string is not shared.
void removeBlocksAndTags(QString &text)
{
    // Every alternative ends with '>', so nothing after the last one can be
    // part of a match; stopping the search there keeps a stray '<' late in
    // the text from being scanned to the end again and again.
    const char16_t *begin = Units(text);
    const char16_t *lastGt = scan::findLastChar(begin, begin + text.size(), u'>');
    if (!lastGt)
        return;
    const qsizetype limit = lastGt - begin + 1;
    BlockChecks checks(text);
    PcreMatcher blocks(blocksPattern(), text, limit, &blockCallout, &checks);
    if (text.isDetached()) {
        char16_t *out = WritableUnits(text); // no copy: the string is ours alone
        text.truncate(removeMatches(blocks, out, text.size(), limit, out) - out);
    } else {
        QString result = UninitializedText(text.size());
        char16_t *out = WritableUnits(result);
        result.truncate(removeMatches(blocks, begin, text.size(), limit, out) - out);
        text = std::move(result);
    }
}

} // namespace

QString ReplaceLineBreakTags(const QString &text)
{
    return replaceLineBreaks(text);
}

QString StripRegex(const QString &text)
{
    QString result = replaceLineBreaks(text);
    removeBlocksAndTags(result);
    HtmlDecodeInPlace(result);
    return result;
}

} // namespace peelmark
