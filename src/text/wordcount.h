#pragma once

#include <QString>
#include <QStringView>

namespace peelmark {

// One of the 28 ASCII punctuation/space characters that end a word. Tab,
// U+00A0 and everything above U+007F are not separators.
bool IsWordSeparator(QChar c);

// Number of maximal runs of non-separators.
qint64 CountWords(QStringView text);

// The count with the user locale's thousands separator (1,234,567 in English).
QString FormatWordCount(qint64 count);

} // namespace peelmark
