#pragma once

#include "strip/stripcommand.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace peelmark {

// Choices for one run, given before "-input". They override the stored
// settings for this run and are never saved.
struct RunOptions {
    std::optional<StripMethod> method;      // -method regex|stringbuilder|browser|minify
    std::optional<bool> ignoreWhitespaces;  // -ignore-whitespaces on|off
    int jobs = 0;                           // -jobs N; 0: one per core
};

struct ParsedRunOptions {
    RunOptions options;
    // Empty when the options are valid; otherwise what is wrong, for the
    // line above the usage.
    QString error;
};

// Reads the options among the arguments in front of the first one that holds
// "-input" (the argument line ignores that stretch, so the paths are never
// affected). Options of the toolkit that the program hands on (-platform,
// -style, -reverse, ...) pass; any other argument there that starts with '-'
// is an unknown option, and so is a missing or unknown value. Plain words
// there are ignored, as they always were.
ParsedRunOptions ParseRunOptions(const QStringList &arguments);

// The usage text, several lines without a final break, for `program` (the
// name the program was started under).
QString UsageText(const QString &program);

} // namespace peelmark
