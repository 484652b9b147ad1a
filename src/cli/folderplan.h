#pragma once

#include <QList>
#include <QString>

namespace peelmark {

// One file of a folder run: what is read and where its text goes.
struct FolderTask {
    QString input;
    QString output;
    // The output's folder below the output root ("" for the root itself,
    // else "a/b"), which the run creates when missing.
    QString relativeFolder;
};

// The files of a folder run, in the order the folder walk finds them: every
// HTML file below `inputFolder` (the batch window's rule: ".html"/".htm" in
// any case, hidden files too, links back up the tree not followed), each
// mapped to the same relative place under `outputFolder`, named after it with
// ".txt". When two inputs of the run would get the same output, the later one
// gets the batch window's numbered name, "a (2).txt", then "a (3).txt"; files
// already in the output folder do not count (they are replaced, as by the
// single-file command line). Names with a line break are taken like any
// other. What the walk cannot take (a name whose bytes are no file name this
// program can hold, a folder it cannot read) goes to `problems`, one
// "<path>: <reason>" line each. Throws std::runtime_error for a name no path
// can hold.
QList<FolderTask> PlanFolderRun(const QString &inputFolder, const QString &outputFolder,
                                QStringList *problems = nullptr);

} // namespace peelmark
