/*
 * Finds the .html and .htm files of a folder, with its subfolders if asked, and derives the .txt
 * paths for their output. One walker serves one listing: all levels of its recursion share the
 * record of folders already entered and append to the same listing, so a folder that cannot be
 * opened adds an error entry and the walk goes on with its siblings. Output paths drop the input's
 * folder, so inputs from different folders can ask for the same path; a numbering step tells such
 * requests apart.
 */
#include "text/batchfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#if defined(Q_OS_UNIX)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QDirIterator>
#endif

namespace peelmark {

// An empty folder would come back as "/", the root, which is why BatchOutputPath refuses a blank
// one before calling this.
QString WithTrailingSlash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

namespace {

// A name as a message can show it: bytes that are not UTF-8 as U+FFFD, line
// breaks as "\n" and "\r".
QString Printable(const QString &folder, const QByteArray &name)
{
    return OnOneLine(folder + QString::fromUtf8(name));
}

// Holds a reference to the listing, which must outlive it, and the visited set, which must last
// for the whole recursion.
class FolderWalk
{
public:
    FolderWalk(bool includeSubfolders, NameRule rule, FolderListing &listing)
        : m_includeSubfolders(includeSubfolders), m_rule(rule), m_listing(listing)
    {
    }

#if defined(Q_OS_UNIX)
    void walk(const QString &dirName)
    {
        // The folder is opened once, and known by what was opened.
        const int fd = ::open(QFile::encodeName(dirName).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            // errno is read before close(), which may overwrite it. A path that is not a folder
            // also lands here, because of O_DIRECTORY.
            unreadable(dirName, errno);
            return;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0) {
            unreadable(dirName, errno);
            ::close(fd);
            return;
        }
        // Ends link cycles: a link back to a parent opens a folder already recorded, and the walk
        // turns round here.
        if (!firstVisit(info)) {
            ::close(fd);
            return;
        }
        // On success the stream owns fd and closedir() releases it; only the failure branch may
        // close fd itself.
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            unreadable(dirName, errno);
            ::close(fd);
            return;
        }
        const QString prefix = WithTrailingSlash(dirName);
        for (;;) {
            // readdir() returns null both at the end and on an error, and only errno tells them
            // apart. It is reset on every round because the calls in the loop body can set it.
            errno = 0;
            const dirent *entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0)
                    unreadable(dirName, errno);
                break;
            }
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            bool isDir = entry->d_type == DT_DIR;
            if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
                // Links count as what they lead to; a broken one as a file.
                struct stat target {};
                isDir = ::fstatat(::dirfd(dir), entry->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
            }
            if (isDir && !m_includeSubfolders)
                continue;
            QString decodedName;
            const bool listable = decode(name, decodedName);
            // Tested before listable, so that unlistable receives only names that would otherwise
            // have been listed or walked, not every odd name in the folder.
            if (!isDir && !IsHtmlFile(decodedName))
                continue;
            if (!listable) {
                m_listing.unlistable.append(Printable(prefix, name));
                continue;
            }
            if (isDir)
                walk(prefix + decodedName);
            else
                m_listing.files.append(prefix + decodedName);
        }
        ::closedir(dir);
    }
#else
    void walk(const QString &dirName)
    {
        const QFileInfo info(dirName);
        // Links are resolved, so a folder reached by two routes has one key; the result is empty
        // when the path does not exist.
        const QString real = info.canonicalFilePath();
        if (real.isEmpty() || !info.isDir() || m_walked.contains(real))
            return;
        m_walked.insert(real);
        const QString prefix = WithTrailingSlash(dirName);
        // Covers one level only; deeper levels go through walk(), so that each folder passes the
        // visited check.
        QDirIterator it(dirName, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            it.next();
            const QFileInfo entry = it.fileInfo();
            const QString path = prefix + entry.fileName();
            if (entry.isDir()) {
                if (m_includeSubfolders)
                    walk(path);
            } else if (IsHtmlFile(path)) {
                m_listing.files.append(path);
            }
        }
    }
#endif

private:
#if defined(Q_OS_UNIX)
    bool firstVisit(const struct stat &info)
    {
        // An inode number is unique only within its device, so both make up the key.
        const std::pair<quint64, quint64> id{quint64(info.st_dev), quint64(info.st_ino)};
        if (m_walked.contains(id))
            return false;
        m_walked.insert(id);
        return true;
    }

    // False when the name's bytes do not come back from its decoded text
    // (it would name another file), or it holds a line break that the rule
    // does not take.
    bool decode(const QByteArray &name, QString &decoded) const
    {
        decoded = QFile::decodeName(name);
        // With UTF-8 names, a byte FF decodes to U+FFFD, which encodes as EF BF BD: no match, so
        // the name is refused.
        return QFile::encodeName(decoded) == name && (m_rule == NameRule::AnyLegalName || FitsOnOneLine(decoded));
    }

    void unreadable(const QString &dirName, int error)
    {
        m_listing.unreadable.append(OnOneLine(dirName) + QStringLiteral(": ")
                                    + QString::fromLocal8Bit(std::strerror(error)));
    }

    QSet<std::pair<quint64, quint64>> m_walked;
#else
    QSet<QString> m_walked;
#endif
    bool m_includeSubfolders;
    NameRule m_rule;
    FolderListing &m_listing;
};

} // namespace

// The dot must come after the last slash: "a.html/readme" is no match, and with neither present
// both are -1, which also gives false. A file named just ".html" counts.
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

// Files come in the order the system returns them, unsorted.
FolderListing ListHtmlFiles(const QString &dirName, bool includeSubfolders, NameRule rule)
{
    FolderListing listing;
    FolderWalk(includeSubfolders, rule, listing).walk(dirName);
    return listing;
}

QStringList HtmlFilesInFolder(const QString &dirName, bool includeSubfolders)
{
    return ListHtmlFiles(dirName, includeSubfolders).files;
}

bool FitsOnOneLine(QStringView path)
{
    return !path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r'));
}

// For display: afterwards a real line break and a backslash followed by "n" look the same.
QString OnOneLine(QString path)
{
    return path.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
}

// Only the last extension is replaced: "in/a.b.html" with folder "out" gives "out/a.b.txt".
// Without a slash, lastIndexOf gives -1 and the name starts at 0.
QString BatchOutputPath(const QString &outputFolder, const QString &inputPath)
{
    if (outputFolder.trimmed().isEmpty())
        throw std::runtime_error("No output directory is given.");
    if (inputPath.contains(QChar(0)) || outputFolder.contains(QChar(0)))
        throw std::runtime_error("Illegal characters in path.");
    QString name = inputPath.mid(inputPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return WithTrailingSlash(outputFolder) + name + QStringLiteral(".txt");
}

// The first request for a path returns it unchanged; later ones are numbered from 2, so
// "out/a.txt" is followed by "out/a (2).txt" and "out/a (3).txt".
QString UniqueFileNames::next(const QString &path)
{
    auto last = m_lastNumber.find(path);
    if (last == m_lastNumber.end()) {
        m_lastNumber.insert(path, 1);
        return path;
    }
    const int n = ++*last;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // No extension in the name itself, so the number goes at the end: "out.d/a" gives "out.d/a
    // (2)".
    if (dot <= slash)
        dot = path.size();
    return QStringView(path).left(dot) + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')')
        + QStringView(path).mid(dot);
}

} // namespace peelmark
