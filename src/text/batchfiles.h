#pragma once

#include <QString>
#include <QStringList>

namespace peelmark {

// True when the path's extension, in any letter case, is ".html" or ".htm".
bool IsHtmlFile(const QString &path);

// The HTML files of a folder (IsHtmlFile), with includeSubfolders also those of
// every folder below it, depth first: a subfolder's files come at the place
// where the subfolder is listed. Entries come in the order the file system
// lists them, hidden ones included. A folder that cannot be read adds nothing;
// a symbolic link back to a folder on the way down is not followed (it would
// never end).
QStringList HtmlFilesInFolder(const QString &dirName, bool includeSubfolders);

// Where a batch writes the text of inputPath: the output folder (a '/' added
// when missing) + the input's file name without its last extension + ".txt".
// Throws std::runtime_error when the name holds a character no path can hold.
QString BatchOutputPath(const QString &outputFolder, const QString &inputPath);

// The path itself when nothing but a folder has that name; otherwise the first
// free "<name> (n)<extension>" for n = 2, 3, ... An entry of any other kind (a
// file, a link, even a broken one, a FIFO, a device) counts as taken, so that
// a batch never writes over or through something already there.
QString GetUniqueFileName(const QString &path);

} // namespace peelmark
