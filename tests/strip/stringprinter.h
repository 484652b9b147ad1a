#pragma once

// Lets GoogleTest show QString values as readable text in failure messages,
// and reads the UTF-16 literals of the case tables.

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    QString shown;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\r')
            shown += QStringLiteral("\\r");
        else if (u == u'\n')
            shown += QStringLiteral("\\n");
        else if (u < 0x20 || u >= 0x7F)
            shown += QStringLiteral("\\x%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    if (shown.size() > 400)
        shown = shown.left(400) + QStringLiteral("...");
    *os << '"' << shown.toStdString() << '"';
}

inline QString u16(const char16_t *s)
{
    return QString::fromUtf16(s);
}
