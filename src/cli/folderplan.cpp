#include "cli/folderplan.h"

#include "text/batchfiles.h"

#include <QHash>
#include <QSet>

namespace peelmark {

namespace {

QString WithSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Outputs the run has handed out, with the next number to try for each name,
// so that a thousand "index.html" cost a thousand look-ups, not half a million.
class RunNames
{
public:
    QString take(const QString &path)
    {
        if (!m_taken.contains(path)) {
            m_taken.insert(path);
            return path;
        }
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        if (dot <= slash)
            dot = path.size();
        const QString stem = path.left(dot);
        const QString extension = path.mid(dot);
        int &next = m_next[path];
        if (next < 2)
            next = 2;
        QString candidate;
        do {
            candidate = stem + QStringLiteral(" (") + QString::number(next++) + QLatin1Char(')') + extension;
        } while (m_taken.contains(candidate));
        m_taken.insert(candidate);
        return candidate;
    }

private:
    QSet<QString> m_taken;
    QHash<QString, int> m_next;
};

} // namespace

QList<FolderTask> PlanFolderRun(const QString &inputFolder, const QString &outputFolder)
{
    const QString inputRoot = WithSlash(inputFolder);
    const QString outputRoot = WithSlash(outputFolder);
    const QStringList inputs = HtmlFilesInFolder(inputFolder, true);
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
