#include "text/whitespace.h"

#include "text/largetext.h"
#include "text/linescan.h"

#include <algorithm>
#include <cstring>

namespace peelmark {

namespace {

bool isTrimmed(char16_t c)
{
    return c <= u' ' || c == u'\u00A0';
}

QStringView trimmedView(QStringView line)
{
    const char16_t *first = line.utf16();
    const char16_t *last = first + line.size();
    while (first < last && isTrimmed(*first))
        ++first;
    while (last > first && isTrimmed(last[-1]))
        --last;
    return QStringView(first, last - first);
}

// Calls kept(content, blankBefore, next) for each line of [p, end) that the
// clean-up keeps: its content trimmed, whether one blank line goes before it,
// and where the next line starts. Each line and its break are read before
// the call, so the caller may write over them.
template <typename Kept>
void forEachKeptLine(const char16_t *p, const char16_t *end, Kept &&kept)
{
    bool started = false;      // a non-empty line has been kept
    bool pendingBlank = false; // empty lines seen since the last non-empty one
    while (p < end) {
        const char16_t *lineEnd = detail::FindLineBreak(p, end);
        const QStringView content = trimmedView(QStringView(p, lineEnd - p));
        p = lineEnd;
        if (p < end)
            p += *p == u'\r' && p + 1 < end && p[1] == u'\n' ? 2 : 1;
        if (content.isEmpty()) {
            pendingBlank = started;
            continue;
        }
        kept(content, pendingBlank, p);
        started = true;
        pendingBlank = false;
    }
}

struct CleanShape {
    qsizetype size = 0; // of the cleaned text
    qsizetype lead = 0; // the most the output runs ahead of the input read so far
};

CleanShape measureCleanLines(const char16_t *begin, const char16_t *end)
{
    CleanShape shape;
    forEachKeptLine(begin, end, [&](QStringView content, bool blankBefore, const char16_t *next) {
        shape.size += (blankBefore ? 2 : 0) + content.size() + 2;
        shape.lead = std::max(shape.lead, shape.size - (next - begin));
    });
    return shape;
}

// Writes the cleaned lines of [p, end) to `out` and returns the end of the
// output. `out` may lie inside the input, before `p` by at least the lead
// that measureCleanLines gives.
char16_t *writeCleanLines(const char16_t *p, const char16_t *end, char16_t *out)
{
    forEachKeptLine(p, end, [&out](QStringView content, bool blankBefore, const char16_t *) {
        char16_t *const lineOut = out + (blankBefore ? 2 : 0);
        std::memmove(lineOut, content.utf16(), std::size_t(content.size()) * sizeof(char16_t));
        if (blankBefore) {
            out[0] = u'\r';
            out[1] = u'\n';
        }
        out = lineOut + content.size();
        *out++ = u'\r';
        *out++ = u'\n';
    });
    return out;
}

} // namespace

QStringView TrimControls(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ')
        --end;
    return text.sliced(begin, end - begin);
}

QString TrimLine(QStringView line)
{
    return trimmedView(line).toString();
}

QString CleanWhitespace(QStringView text)
{
    // Every written line holds at least one character of the input besides
    // its CR LF and the blank line before it, so the result never exceeds
    // twice the input plus one CR LF; pages of that block that stay unwritten
    // cost no memory.
    const auto *const first = reinterpret_cast<const char16_t *>(text.utf16());
    QString result = detail::UninitializedLargeText(2 * text.size() + 2);
    char16_t *const begin = reinterpret_cast<char16_t *>(result.data());
    result.resize(writeCleanLines(first, first + text.size(), begin) - begin);
    return result;
}

QString CleanWhitespace(QString &&text)
{
    if (!text.isDetached())
        return CleanWhitespace(QStringView(text));
    const qsizetype size = text.size();
    const auto *const input = reinterpret_cast<const char16_t *>(text.constData());
    const CleanShape shape = measureCleanLines(input, input + size);
    // Lines that end with a lone CR or LF, or a last line without a break,
    // grow by their CR LF; the input then moves up by the most the output
    // ever runs ahead of it, so nothing unread is written over.
    if (shape.lead > 0) {
        text.resize(size + shape.lead);
        char16_t *const data = reinterpret_cast<char16_t *>(text.data());
        std::memmove(data + shape.lead, data, std::size_t(size) * sizeof(char16_t));
    }
    char16_t *const data = reinterpret_cast<char16_t *>(text.data());
    [[maybe_unused]] const char16_t *written =
        writeCleanLines(data + shape.lead, data + shape.lead + size, data);
    Q_ASSERT(written == data + shape.size);
    text.resize(shape.size);
    // A page that lost much of its blank space gives the rest back (a shrink
    // in place, not a copy).
    if (text.capacity() - text.size() > (qsizetype(1) << 20))
        text.squeeze();
    return std::move(text);
}

} // namespace peelmark
