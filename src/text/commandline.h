#pragma once

#include <QString>
#include <QStringList>

namespace peelmark {

struct CommandLinePaths {
    QString input;
    QString output;
    bool isValid() const { return !input.isEmpty() && !output.isEmpty(); }
};

// Splits the program's arguments (program path excluded) into input and output
// path: the arguments are joined with one blank after each, the line is cut at
// the first "-output", and "-input" is looked for before it.
CommandLinePaths SplitArgumentLine(const QStringList &arguments);

} // namespace peelmark
