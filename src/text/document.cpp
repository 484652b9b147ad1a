#include "text/document.h"

#include "text/largetext.h"
#include "text/linescan.h"

#include <cstring>

namespace peelmark {

namespace {

const QChar kCrLf[2] = {QChar(u'\r'), QChar(u'\n')};

} // namespace

QStringList SplitLines(QStringView text)
{
    // Counting first costs a fraction of the copying and spares the list its
    // repeated growth on large texts.
    qsizetype count = 0;
    detail::ForEachLine(text.utf16(), text.utf16() + text.size(),
                        [&count](const char16_t *, const char16_t *) { ++count; });
    QStringList lines;
    lines.reserve(count);
    detail::ForEachLine(text.utf16(), text.utf16() + text.size(),
                        [&lines](const char16_t *first, const char16_t *last) {
                            if (first == last)
                                lines.append(QString()); // no allocation for empty lines
                            else
                                lines.append(QString(reinterpret_cast<const QChar *>(first), last - first));
                        });
    return lines;
}

QString JoinPaneLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return QString();
    qsizetype total = 2 * (lines.size() - 1);
    for (const QString &line : lines)
        total += line.size();

    QString text = detail::UninitializedLargeText(total);
    QChar *out = text.data();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            std::memcpy(out, kCrLf, sizeof kCrLf);
            out += 2;
        }
        const QString &line = lines.at(i);
        std::memcpy(out, line.constData(), line.size() * sizeof(QChar));
        out += line.size();
    }
    return text;
}

void Document::setText(QStringView text)
{
    m_lines = SplitLines(text);
}

qsizetype Document::textLength() const
{
    qsizetype total = 2 * m_lines.size();
    for (const QString &line : m_lines)
        total += line.size();
    return total;
}

QString Document::text() const
{
    const qsizetype total = textLength();
    if (total == 0)
        return QString();
    QString text = detail::UninitializedLargeText(total);
    QChar *out = text.data();
    for (const QString &line : m_lines) {
        std::memcpy(out, line.constData(), line.size() * sizeof(QChar));
        out += line.size();
        std::memcpy(out, kCrLf, sizeof kCrLf);
        out += 2;
    }
    return text;
}

} // namespace peelmark
