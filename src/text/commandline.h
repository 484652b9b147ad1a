#pragma once

#include <QString>
#include <QStringList>

namespace peelmark {

struct CommandLinePaths {
    QString input;
    QString output;
    bool isValid() const { return !input.isEmpty() && !output.isEmpty(); }
};

// The program's arguments (program path excluded) as the system passed them,
// decoded like Qt decodes them. Taken before the application object exists,
// which removes the options it understands (-reverse, -style, -platform...)
// from what it reports: those are part of the argument line too.
QStringList ArgumentsAsPassed(int argc, const char *const *argv);

// An error naming the first argument (program path excluded) whose bytes do
// not come back the same from a file name of the toolkit, which would open
// another file than the one named; empty when all of them do.
QString ArgumentBytesError(int argc, const char *const *argv);

// Splits the program's arguments (program path excluded) into input and output
// path. When one argument is exactly "-input" and a later one exactly
// "-output", the input is the arguments between them and the output the
// arguments after "-output", each joined with single blanks. Otherwise the
// arguments are joined with one blank after each, the line is cut at the
// first "-output", and "-input" is looked for before it.
CommandLinePaths SplitArgumentLine(const QStringList &arguments);

} // namespace peelmark
