#include "text/whitespace.h"

#include "text/largetext.h"
#include "text/linescan.h"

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
    // Works on views of the input, so a line is copied only into the result.
    // Every written line holds at least one character of the input besides its
    // CR LF and the blank line before it, so the result never exceeds twice
    // the input plus one CR LF; pages of that block that stay unwritten cost
    // no memory.
    QString result = detail::UninitializedLargeText(2 * text.size() + 2);
    char16_t *const begin = reinterpret_cast<char16_t *>(result.data());
    char16_t *out = begin;
    bool started = false;      // a non-empty line has been written
    bool pendingBlank = false; // empty lines seen since the last non-empty one
    detail::ForEachLine(text.utf16(), text.utf16() + text.size(),
                        [&](const char16_t *first, const char16_t *last) {
                            const QStringView line = trimmedView(QStringView(first, last - first));
                            if (line.isEmpty()) {
                                pendingBlank = started;
                                return;
                            }
                            if (pendingBlank) {
                                *out++ = u'\r';
                                *out++ = u'\n';
                            }
                            std::memcpy(out, line.utf16(), line.size() * sizeof(char16_t));
                            out += line.size();
                            *out++ = u'\r';
                            *out++ = u'\n';
                            started = true;
                            pendingBlank = false;
                        });
    result.resize(out - begin);
    return result;
}

} // namespace peelmark
