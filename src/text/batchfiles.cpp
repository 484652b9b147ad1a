#include "text/batchfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <stdexcept>

namespace peelmark {

namespace {

QString WithTrailingSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

void AddHtmlFiles(const QString &dirName, bool includeSubfolders, QSet<QString> &openFolders, QStringList &files)
{
    // The folders on the way down, by their real path: a link back to one of
    // them would otherwise be walked until the path grows too long.
    const QString real = QFileInfo(dirName).canonicalFilePath();
    if (real.isEmpty() || openFolders.contains(real))
        return;
    openFolders.insert(real);

    const QString prefix = WithTrailingSlash(dirName);
    // QDirIterator keeps the order in which the file system returns entries.
    QDirIterator it(dirName, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        const QString path = prefix + entry.fileName();
        if (entry.isDir()) {
            if (includeSubfolders)
                AddHtmlFiles(path, includeSubfolders, openFolders, files);
        } else if (IsHtmlFile(path)) {
            files.append(path);
        }
    }
    openFolders.remove(real);
}

bool NameTaken(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return !info.isDir();
    return info.exists() && !info.isDir();
}

} // namespace

bool IsHtmlFile(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        return false;
    const QStringView extension = QStringView(path).mid(dot);
    return extension.compare(QLatin1String(".html"), Qt::CaseInsensitive) == 0
        || extension.compare(QLatin1String(".htm"), Qt::CaseInsensitive) == 0;
}

QStringList HtmlFilesInFolder(const QString &dirName, bool includeSubfolders)
{
    QStringList files;
    QSet<QString> openFolders;
    AddHtmlFiles(dirName, includeSubfolders, openFolders, files);
    return files;
}

QString BatchOutputPath(const QString &outputFolder, const QString &inputPath)
{
    if (inputPath.contains(QChar(0)) || outputFolder.contains(QChar(0)))
        throw std::runtime_error("Illegal characters in path.");
    QString name = inputPath.mid(inputPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return WithTrailingSlash(outputFolder) + name + QStringLiteral(".txt");
}

QString GetUniqueFileName(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash)
        dot = path.size();
    const QString stem = path.left(dot);
    const QString extension = path.mid(dot);

    QString candidate = path;
    for (int n = 2; NameTaken(candidate); ++n)
        candidate = stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + extension;
    return candidate;
}

} // namespace peelmark
