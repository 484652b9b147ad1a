#pragma once

#include <QString>
#include <QStringView>

namespace peelmark {

// The text without the characters <= U+0020 (blanks and control characters)
// at both ends.
QStringView TrimControls(QStringView text);

// Removes every character <= U+0020 and every U+00A0 from both ends.
QString TrimLine(QStringView line);

// The Ignore Whitespaces clean-up: lines trimmed, blank lines at both ends
// removed, each inner run of blank lines collapsed to one; CR LF after every line.
QString CleanWhitespace(QStringView text);

// The same clean-up, written over `text`'s own buffer when nobody else shares
// it, so a large page is not held twice; a shared string is copied as above.
QString CleanWhitespace(QString &&text);

} // namespace peelmark
