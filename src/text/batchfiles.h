#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace peelmark {

// True when the path's extension, in any letter case, is ".html" or ".htm".
bool IsHtmlFile(const QString &path);

// What a walk through a folder found.
struct FolderListing {
    // The HTML files, one path each, in walk order.
    QStringList files;
    // HTML files and subfolders whose names cannot stand on one line of the
    // list, shown for a message: a name with a line break would be read back
    // as two paths, and one whose bytes do not survive the trip into a file
    // name and back as another file. They are left out, with everything
    // below them.
    QStringList unlistable;
    // The folders that could not be opened or read, each "<folder>: <reason>"
    // on one line. What they hold is missing from the listing.
    QStringList unreadable;
};

// Which names a walk may list.
enum class NameRule {
    OneLine,        // names with a line break are unlistable (a list of lines)
    AnyLegalName,   // line breaks are legal in a name; only undecodable bytes are not
};

// The HTML files of a folder (IsHtmlFile), with includeSubfolders also those of
// every folder below it, depth first: a subfolder's files come at the place
// where the subfolder is listed. Entries come in the order the file system
// lists them, hidden ones included; links are followed. Each real folder (by
// device and inode) is walked once, so links that lead back up or to the same
// folder twice add nothing more and the walk stays linear in the folders
// there are.
FolderListing ListHtmlFiles(const QString &dirName, bool includeSubfolders, NameRule rule = NameRule::OneLine);
QStringList HtmlFilesInFolder(const QString &dirName, bool includeSubfolders);

// True when a path can be one line of the batch list: no line break in it.
bool FitsOnOneLine(QStringView path);

// The path with its line breaks written as "\n" and "\r", for a message.
QString OnOneLine(QString path);

// `folder` with a '/' at its end.
QString WithTrailingSlash(const QString &folder);

// Where a batch writes the text of inputPath: the output folder (a '/' added
// when missing) + the input's file name without its last extension + ".txt".
// Throws std::runtime_error when the output folder is empty (it would mean the
// root folder) or a name holds a character no path can hold.
QString BatchOutputPath(const QString &outputFolder, const QString &inputPath);

// The names a batch run tries for its outputs: for each output path the path
// itself first, then "<name> (n)<extension>" with n = 2, 3, ... Each path
// remembers the last number it gave out, so a run of many inputs with the same
// name tries each number once instead of starting again at 2 for every file.
// Whether a name is free is decided when it is claimed (SaveTextToNewFile).
class UniqueFileNames
{
public:
    QString next(const QString &path);

private:
    QHash<QString, int> m_lastNumber;
};

} // namespace peelmark
