#pragma once

#include <QString>
#include <QStringList>

namespace peelmark {

// The encoding used when a file has no byte-order mark.
enum class DefaultEncoding {
    Utf8, // strict: any invalid sequence fails the read
    Ansi, // Windows-1252; every byte decodes
};

// Reads a text file into lines. A UTF-8, UTF-16 LE or UTF-16 BE mark selects
// that encoding (and is skipped); otherwise `encoding` is used. Lines end at
// CR LF, CR or LF; a final break adds no empty line. `lines` is replaced only
// when the whole file decoded. Throws std::runtime_error when the file cannot
// be opened or its bytes cannot be decoded.
void LoadLinesFromFile(const QString &fileName, DefaultEncoding encoding, QStringList &lines);

// Writes the lines as UTF-8 without a mark, CR LF after every line. The file is
// written beside the target and renamed over it, so a failed save leaves the old
// file intact. Throws std::runtime_error on failure.
void SaveLinesToFile(const QString &fileName, const QStringList &lines);

} // namespace peelmark
