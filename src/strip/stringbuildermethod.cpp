#include "strip/stringbuildermethod.h"

#include "strip/entitydecoder.h"
#include "strip/regexmethod.h"
#include "strip/textbuffer.h"
#include "strip/textscan.h"

#include <algorithm>

namespace peelmark {

namespace {

// ASCII-only letter case, as the method compares tag names.
bool equalsIgnoringAsciiCase(const char16_t *p, QLatin1StringView lowerWord)
{
    for (qsizetype i = 0; i < lowerWord.size(); ++i) {
        char16_t c = p[i];
        if (c >= u'A' && c <= u'Z')
            c += 32;
        if (c != char16_t(lowerWord[i].toLatin1()))
            return false;
    }
    return true;
}

// Copies the characters outside tags, script and style blocks from
// s[0, n) to `out`, which may be `s` itself (the copy never overtakes the
// scan). Returns the end of the output.
char16_t *stripMarkup(const char16_t *s, qsizetype n, char16_t *out)
{
    const char16_t *const end = s + n;
    bool inTag = false;
    bool inScript = false;
    bool inStyle = false;
    const char16_t *p = s;
    // Only the angle brackets change the flags, so the text between two of
    // them is copied (or dropped) as a whole.
    while (p < end) {
        const char16_t *bracket = scan::findEither(p, end, u'<', u'>');
        if (!inTag && !inScript && !inStyle)
            out = std::copy(p, bracket, out);
        if (bracket == end)
            break;
        const qsizetype i = bracket - s;
        if (*bracket == u'<') {
            inTag = true;
            if (n - i >= 7 && equalsIgnoringAsciiCase(bracket, QLatin1StringView("<script")))
                inScript = true;
            else if (n - i >= 6 && equalsIgnoringAsciiCase(bracket, QLatin1StringView("<style")))
                inStyle = true;
        } else {
            inTag = false;
            if (i >= 8 && equalsIgnoringAsciiCase(bracket - 8, QLatin1StringView("</script>")))
                inScript = false;
            else if (i >= 7 && equalsIgnoringAsciiCase(bracket - 7, QLatin1StringView("</style>")))
                inStyle = false;
        }
        p = bracket + 1;
    }
    return out;
}

} // namespace

QString StripStringBuilder(const QString &text)
{
    QString buffer = ReplaceLineBreakTags(text);
    if (buffer.isDetached()) {
        char16_t *units = WritableUnits(buffer);
        buffer.truncate(stripMarkup(units, buffer.size(), units) - units);
    } else {
        QString result = UninitializedText(buffer.size());
        char16_t *out = WritableUnits(result);
        result.truncate(stripMarkup(Units(buffer), buffer.size(), out) - out);
        buffer = std::move(result);
    }
    HtmlDecodeInPlace(buffer);
    return buffer;
}

} // namespace peelmark
