#pragma once

#include <QString>

namespace peelmark {

// Turns <br>, <br/>, </p> and </h1>..</h6> (any letter case) into CR LF.
// Shared first pass of the Regex and StringBuilder methods.
QString ReplaceLineBreakTags(const QString &text);

// The default method: line-break tags to CR LF, then style blocks, comments,
// script blocks and every other tag removed, then entities decoded. Never fails.
QString StripRegex(const QString &text);

// StripRegex written over `text` itself, done only when the result is sure
// not to be blank, so that no fallback will need the source: returns false,
// with `text` as it was, when it is not sure (or the string is shared). A
// large page is then held once instead of twice.
bool StripRegexInPlace(QString &text);

} // namespace peelmark
