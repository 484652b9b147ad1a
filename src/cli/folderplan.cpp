#include "cli/folderplan.h"

#include "text/batchfiles.h"

#include <QSet>

namespace peelmark {

namespace {

// Outputs the run has handed out. The batch window's numbering gives each
// name its next number in turn; a numbered name that another input already
// has as its own ("a (2).html") is passed over.
class RunNames
{
public:
    QString take(const QString &path)
    {
        QString candidate;
        do
            candidate = m_numbering.next(path);
        while (m_taken.contains(candidate));
        m_taken.insert(candidate);
        return candidate;
    }

private:
    UniqueFileNames m_numbering;
    QSet<QString> m_taken;
};

} // namespace

QList<FolderTask> PlanFolderRun(const QString &inputFolder, const QString &outputFolder, QStringList *problems)
{
    const QString inputRoot = WithTrailingSlash(inputFolder);
    const QString outputRoot = WithTrailingSlash(outputFolder);
    const FolderListing listing = ListHtmlFiles(inputFolder, true, NameRule::AnyLegalName);
    if (problems) {
        for (const QString &name : listing.unlistable)
            problems->append(name + QStringLiteral(": the name's bytes are not a file name this program can use."));
        problems->append(listing.unreadable);
    }
    const QStringList &inputs = listing.files;
    QList<FolderTask> tasks;
    tasks.reserve(inputs.size());
    RunNames names;
    for (const QString &input : inputs) {
        // The walk builds every path from the root it was given, so the part
        // after it is the file's place in the tree: names of real entries,
        // never "..", whatever links the walk went through.
        const QString relative = input.mid(inputRoot.size());
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        FolderTask task;
        task.input = input;
        task.relativeFolder = slash < 0 ? QString() : relative.left(slash);
        const QString folder = task.relativeFolder.isEmpty() ? outputRoot : outputRoot + task.relativeFolder;
        task.output = names.take(BatchOutputPath(folder, input));
        tasks.append(task);
    }
    return tasks;
}

} // namespace peelmark
