#pragma once

#include <QString>
#include <QStringList>

namespace peelmark {

// Collapses white space in HTML outside script, style, pre and textarea
// blocks, which are kept exactly. Decodes nothing. Never fails.
QString MinifyHtml(const QString &text);

// The texts separated by `separator`; an empty list gives the empty text.
QString JoinStrings(const QStringList &texts, const QString &separator);

// Trims characters <= U+0020 from both ends, then turns each run of
// tab/LF/VT/FF/CR/space into one space.
QString CollapseWhitespace(QStringView text);

} // namespace peelmark
