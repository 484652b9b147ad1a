#pragma once

#include <QString>

namespace peelmark {

// Turns <br>, <br/>, </p> and </h1>..</h6> (any letter case) into CR LF.
// Shared first pass of the Regex and StringBuilder methods.
QString ReplaceLineBreakTags(const QString &text);

// The default method: line-break tags to CR LF, then style blocks, comments,
// script blocks and every other tag removed, then entities decoded. Never fails.
QString StripRegex(const QString &text);

} // namespace peelmark
