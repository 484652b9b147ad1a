#include "text/whitespace.h"

#include "text/linescan.h"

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

QString TrimLine(QStringView line)
{
    return trimmedView(line).toString();
}

QString CleanWhitespace(QStringView text)
{
    // Works on views of the input, so a line is copied only into the result.
    // The result is rarely longer than the input (only where lone CRs or LFs
    // become CR LF), so the input's length is a good first reservation.
    QString result;
    result.reserve(text.size() + 2);
    bool started = false;     // a non-empty line has been written
    bool pendingBlank = false; // empty lines seen since the last non-empty one
    detail::ForEachLine(text.utf16(), text.utf16() + text.size(),
                        [&](const char16_t *first, const char16_t *last) {
                            const QStringView line = trimmedView(QStringView(first, last - first));
                            if (line.isEmpty()) {
                                pendingBlank = started;
                                return;
                            }
                            if (pendingBlank)
                                result.append(u"\r\n");
                            result.append(line);
                            result.append(u"\r\n");
                            started = true;
                            pendingBlank = false;
                        });
    return result;
}

} // namespace peelmark
