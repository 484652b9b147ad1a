#include "text/document.h"

#include "text/largetext.h"
#include "text/linescan.h"

#include <cstring>

namespace peelmark {

namespace {

const QChar kCrLf[2] = {QChar(u'\r'), QChar(u'\n')};

// Copies [first, last) to `out` followed by CR LF; returns the end.
QChar *putLine(QChar *out, const QChar *first, qsizetype length)
{
    std::memcpy(out, first, length * sizeof(QChar));
    out += length;
    std::memcpy(out, kCrLf, sizeof kCrLf);
    return out + 2;
}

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

void Document::setText(QString text)
{
    ++m_generation;
    // Most texts already break every line with CR LF (what this program
    // loads and what conversions of it give): they are kept as they are, at
    // most with the final break added.
    const auto *const begin = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const end = begin + text.size();
    const qsizetype growth = detail::GrowthToCrLf(begin, end);
    const bool endsWithBreak = !text.isEmpty() && (end[-1] == u'\n' || end[-1] == u'\r');
    if (growth == 0 || (growth == 2 && !endsWithBreak)) {
        if (growth != 0)
            text.append(QStringView(u"\r\n"));
        m_text = std::move(text);
        return;
    }
    QString normal = detail::UninitializedLargeText(text.size() + growth);
    auto *const out = reinterpret_cast<char16_t *>(normal.data());
    [[maybe_unused]] const char16_t *written = detail::WriteLinesWithCrLf(begin, end, out);
    Q_ASSERT(written == out + normal.size());
    m_text = std::move(normal);
}

QStringList Document::lines() const
{
    return SplitLines(m_text);
}

void Document::setLines(const QStringList &lines)
{
    ++m_generation;
    qsizetype total = 2 * lines.size();
    for (const QString &line : lines)
        total += line.size();
    QString text = detail::UninitializedLargeText(total);
    QChar *out = text.data();
    for (const QString &line : lines)
        out = putLine(out, line.constData(), line.size());
    m_text = std::move(text);
}

} // namespace peelmark
