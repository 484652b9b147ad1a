#include "strip/minifier.h"

#include "strip/pcrepattern.h"
#include "strip/regexpatterns.h"
#include "strip/textbuffer.h"
#include "strip/textscan.h"

#include <algorithm>

namespace peelmark {

namespace {

// The elements whose content depends on white space, in callout order of
// the working pattern.
constexpr QLatin1StringView PreservedClosingTags[] = {
    QLatin1StringView("</script>"),
    QLatin1StringView("</style>"),
    QLatin1StringView("</pre>"),
    QLatin1StringView("</textarea>"),
};
constexpr int PreservedCount = 4;

const PcrePattern &preservedBlockPattern()
{
    static const PcrePattern pattern(patterns::PreservedBlockFast, PcrePattern::DotAll);
    return pattern;
}

// For each element, whether its block can still be found where its name
// ends: the name is followed by the next '>' and then by the nearest closing
// tag after that.
struct PreservedChecks {
    explicit PreservedChecks(QStringView text)
        : element{{text, PreservedClosingTags[0], true},
                  {text, PreservedClosingTags[1], true},
                  {text, PreservedClosingTags[2], true},
                  {text, PreservedClosingTags[3], true}}
    {
    }

    scan::ClosingAhead element[PreservedCount];
};

bool preservedCallout(int number, qsizetype position, void *context)
{
    auto &checks = *static_cast<PreservedChecks *>(context);
    if (number < 1 || number > PreservedCount)
        return true;
    return checks.element[number - 1].possibleAt(position);
}

// "\s" of the engine: tab, LF, vertical tab, form feed, CR and space.
inline bool isPatternSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// CollapseWhitespace of `text`, appended to `out`; returns the new end.
char16_t *collapseInto(const char16_t *p, const char16_t *end, char16_t *out)
{
    while (p < end && *p <= 0x20)
        ++p;
    while (end > p && end[-1] <= 0x20)
        --end;
    while (p < end) {
        const char16_t c = *p++;
        if (isPatternSpace(c)) {
            *out++ = u' ';
            while (p < end && isPatternSpace(*p))
                ++p;
        } else {
            *out++ = c;
        }
    }
    return out;
}

} // namespace

QString JoinStrings(const QStringList &texts, const QString &separator)
{
    return texts.join(separator);
}

QString CollapseWhitespace(QStringView text)
{
    QString result = UninitializedText(text.size());
    char16_t *begin = reinterpret_cast<char16_t *>(result.data());
    char16_t *end = collapseInto(text.utf16(), text.utf16() + text.size(), begin);
    result.truncate(end - begin);
    return result;
}

QString MinifyHtml(const QString &text)
{
    const auto *s = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype n = text.size();
    // Every block ends with '>': the engine need not look past the last one.
    const char16_t *lastGt = scan::findLastChar(s, s + n, u'>');
    const qsizetype searchLength = lastGt ? lastGt - s + 1 : 0;

    // Collapsing only ever shrinks a stretch, so the output fits in n units.
    QString result = UninitializedText(n);
    char16_t *const outBegin = reinterpret_cast<char16_t *>(result.data());
    char16_t *out = outBegin;

    PreservedChecks checks(text);
    PcreMatcher matcher(preservedBlockPattern(), text, searchLength, &preservedCallout, &checks);
    qsizetype start = 0;
    qsizetype matchStart = 0;
    qsizetype matchEnd = 0;
    while (start < searchLength && matcher.find(start, matchStart, matchEnd)) {
        out = collapseInto(s + start, s + matchStart, out);
        out = std::copy(s + matchStart, s + matchEnd, out);
        start = matchEnd;
    }
    out = collapseInto(s + start, s + n, out);
    result.truncate(out - outBegin);
    return result;
}

} // namespace peelmark
