#include "strip/regexmethod.h"

#include "strip/entitydecoder.h"
#include "strip/pcrepattern.h"
#include "strip/regexpatterns.h"
#include "strip/textbuffer.h"
#include "strip/textscan.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>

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
// `seen(at, match)` is told where each replacement goes, before anything is
// written over the match. Returns the end of the output.
template <typename Seen>
char16_t *replaceMatches(PcreMatcher &matcher, const char16_t *text, qsizetype size, char16_t *out,
                         QStringView replacement, qsizetype start, qsizetype end, Seen &&seen)
{
    qsizetype copied = 0;
    do {
        out = std::copy(text + copied, text + start, out);
        seen(out, QStringView(text + start, end - start));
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
    char16_t *last = replaceMatches(matcher, Units(text), text.size(), out, u"\r\n", start, end,
                                    [](const char16_t *, QStringView) {});
    result.truncate(last - out);
    return result;
}

// The line-break tags that replaceLineBreaksInPlace turned into CR LF, so
// that the text can be given back as it was. Small beside the text: five
// bytes for each tag written the usual way, its units besides for any other.
class LineBreakUndo
{
public:
    // Texts up to this size; beyond it the distances would not fit.
    static constexpr qsizetype MaxText = qsizetype(1) << 32;

    void add(qsizetype at, QStringView tag)
    {
        Entry entry;
        const quint32 distance = quint32(at - m_lastAt);
        std::memcpy(entry.distance, &distance, sizeof distance);
        entry.tag = commonTagCode(tag);
        if (entry.tag == kOtherTag) {
            // The tag, then its length in two units, read from the back.
            const auto length = quint32(tag.size());
            m_otherTags.append(tag);
            m_otherTags.append(QChar(char16_t(length & 0xFFFF)));
            m_otherTags.append(QChar(char16_t(length >> 16)));
        }
        m_entries.push_back(entry);
        m_lastAt = at;
    }

    // Code units' worth of memory held.
    qsizetype units() const
    {
        return m_otherTags.size() + qsizetype(m_entries.size() * sizeof(Entry) / sizeof(char16_t));
    }

    // Puts every tag back in place of its CR LF, from the last one back so
    // that nothing is moved over text not yet moved. The text's buffer still
    // has room for its original size.
    void restore(QString &text, qsizetype originalSize) const
    {
        qsizetype convertedEnd = text.size();
        text.resize(originalSize);
        char16_t *const base = WritableUnits(text);
        qsizetype end = originalSize;
        qsizetype at = m_lastAt;
        qsizetype otherEnd = m_otherTags.size();
        for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
            QStringView tag;
            if (entry->tag == kOtherTag) {
                const char16_t *const lengthUnits = Units(m_otherTags) + otherEnd - 2;
                const qsizetype length = qsizetype(lengthUnits[0]) | (qsizetype(lengthUnits[1]) << 16);
                otherEnd -= 2 + length;
                tag = QStringView(Units(m_otherTags) + otherEnd, length);
            } else {
                tag = kCommonTags[entry->tag];
            }
            const qsizetype tail = convertedEnd - (at + 2);
            end -= tail;
            std::memmove(base + end, base + at + 2, std::size_t(tail) * sizeof(char16_t));
            end -= tag.size();
            std::copy(tag.utf16(), tag.utf16() + tag.size(), base + end);
            convertedEnd = at;
            quint32 distance;
            std::memcpy(&distance, entry->distance, sizeof distance);
            at -= distance;
        }
        Q_ASSERT(end == convertedEnd);
    }

private:
    // The ways pages usually write a line-break tag; any other spelling is
    // kept in full.
    static constexpr QStringView kCommonTags[] = {
        u"<br>",  u"<br/>",  u"<br />", u"</p>",  u"<BR>",  u"<BR/>", u"<BR />",
        u"</P>",  u"</h1>",  u"</h2>",  u"</h3>", u"</h4>", u"</h5>", u"</h6>",
        u"</H1>", u"</H2>",  u"</H3>",  u"</H4>", u"</H5>", u"</H6>", u"<Br>",
    };
    static constexpr unsigned char kOtherTag = 0xFF;

    static unsigned char commonTagCode(QStringView tag)
    {
        for (std::size_t i = 0; i < std::size(kCommonTags); ++i) {
            if (tag == kCommonTags[i])
                return static_cast<unsigned char>(i);
        }
        return kOtherTag;
    }

    // Five bytes: a deque grows by blocks, never copying what it holds.
    struct Entry {
        unsigned char distance[4]; // from the CR LF before it, in the converted text
        unsigned char tag;         // index in kCommonTags, or kOtherTag
    };
    static_assert(sizeof(Entry) == 5);
    std::deque<Entry> m_entries;
    QString m_otherTags;
    qsizetype m_lastAt = 0;
};

// Line-break tags to CR LF in the text's own buffer (not shared), each tag
// kept in `undo`.
void replaceLineBreaksInPlace(QString &text, LineBreakUndo &undo)
{
    PcreMatcher matcher(lineBreakPattern(), text);
    qsizetype start = 0;
    qsizetype end = 0;
    if (!matcher.find(0, start, end))
        return;
    char16_t *const base = WritableUnits(text);
    char16_t *last = replaceMatches(matcher, base, text.size(), base, u"\r\n", start, end,
                                    [&](const char16_t *at, QStringView tag) { undo.add(at - base, tag); });
    text.truncate(last - base);
}

// Calls keep(first, last) for each stretch of `text` between the matches of
// the blocks-and-tags pattern, in order, until it returns false. The search
// looks at [0, limit) only. A caller may write its output over the text
// behind the stretch it is given (output never overtakes input).
//
// Every alternative begins with '<'. At a '<' followed by s, S, long s or
// '!', the anchored pattern decides; after any other character only the
// plain-tag alternative "<[^>]+>" can match, which is: not "<>", and up to
// the next '>'. Trying each '<' from left to right and resuming after a match
// is exactly the engine's leftmost-match search, without calling it for the
// bulk of ordinary tags.
template <typename Keep>
void forEachKept(PcreMatcher &blocks, const char16_t *text, qsizetype size, qsizetype limit, Keep &&keep)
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
        if (!keep(text + copied, lt))
            return;
        copied = pos = matchEnd;
    }
    keep(text + copied, text + size);
}

// Writes `text` without the matches of the blocks-and-tags pattern to `out`,
// which may be the text's own buffer. Returns the end of the output.
char16_t *removeMatches(PcreMatcher &blocks, const char16_t *text, qsizetype size, qsizetype limit, char16_t *out)
{
    forEachKept(blocks, text, size, limit, [&out](const char16_t *first, const char16_t *last) {
        out = std::copy(first, last, out);
        return true;
    });
    return out;
}

// Whether what the blocks-and-tags pattern leaves of `text` holds a
// character above U+0020 that entity decoding keeps as it is: one that is
// not an ampersand and follows a character up to U+0020 (or nothing), so no
// character reference can span it. Usually found within the first few tags.
bool keepsVisibleText(PcreMatcher &blocks, const char16_t *text, qsizetype size, qsizetype limit)
{
    bool afterBlank = true;
    bool found = false;
    forEachKept(blocks, text, size, limit, [&](const char16_t *first, const char16_t *last) {
        for (const char16_t *p = first; p < last; ++p) {
            if (*p > 0x20 && *p != u'&' && afterBlank) {
                found = true;
                return false;
            }
            afterBlank = *p <= 0x20;
        }
        return true;
    });
    return found;
}

// Removes style blocks, comments, script blocks and tags, in place when the
// caller's string is not shared. With `onlyIfVisible`, only when
// keepsVisibleText finds text that will be left: otherwise returns false
// and changes nothing.
bool removeBlocksAndTags(QString &text, bool onlyIfVisible = false)
{
    // Every alternative ends with '>', so nothing after the last one can be
    // part of a match; stopping the search there keeps a stray '<' late in
    // the text from being scanned to the end again and again.
    const char16_t *begin = Units(text);
    const char16_t *lastGt = scan::findLastChar(begin, begin + text.size(), u'>');
    const qsizetype limit = lastGt ? lastGt - begin + 1 : 0;
    BlockChecks checks(text);
    PcreMatcher blocks(blocksPattern(), text, limit, &blockCallout, &checks);
    if (onlyIfVisible && !keepsVisibleText(blocks, begin, text.size(), limit))
        return false;
    if (!lastGt)
        return true;
    if (text.isDetached()) {
        char16_t *out = WritableUnits(text); // no copy: the string is ours alone
        text.truncate(removeMatches(blocks, out, text.size(), limit, out) - out);
    } else {
        QString result = UninitializedText(text.size());
        char16_t *out = WritableUnits(result);
        result.truncate(removeMatches(blocks, begin, text.size(), limit, out) - out);
        text = std::move(result);
    }
    return true;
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

bool StripRegexInPlace(QString &text)
{
    if (!text.isDetached() || text.size() >= LineBreakUndo::MaxText)
        return false;
    const qsizetype originalSize = text.size();
    LineBreakUndo undo;
    replaceLineBreaksInPlace(text, undo);
    // A page of little but line-break tags would hold them all again: past
    // half its size the copy that the in-place work saves costs less.
    const qsizetype undoLimit = std::max(originalSize / 2, qsizetype(1) << 16);
    if (undo.units() > undoLimit || !removeBlocksAndTags(text, true)) {
        undo.restore(text, originalSize);
        return false;
    }
    HtmlDecodeInPlace(text);
    return true;
}

} // namespace peelmark
