#include "localization/languages.h"

#include "text/textfile.h"
#include "text/whitespace.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>

namespace peelmark {

QString LanguagesFolder;
QStringList LanguageFiles;
QString CurrentLanguageFile;
QStringList LanguageLines;

namespace {

const QString MappingFileName = QStringLiteral("LanguageCodes.csv");

// Language files and their mapping hold a few KiB; a larger one is refused
// before it is read, as a malformed one is.
constexpr qint64 kLanguageFileLimit = 1 << 20;

bool equalIgnoringAsciiCase(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (lower(a[i].unicode()) != lower(b[i].unicode()))
            return false;
    }
    return true;
}

// The file name mapped to the language identifier: the first line whose part
// before the first comma equals it exactly (so "01055" never matches "1055").
// The mapping file is read like any text file: a byte-order mark selects the
// encoding, anything else is Windows-1252. An unreadable file counts as empty.
QString mappedFileName(const QString &mappingPath, const QString &languageId)
{
    QStringList lines;
    try {
        LoadLinesFromFile(mappingPath, DefaultEncoding::Ansi, lines, kLanguageFileLimit);
    } catch (const std::exception &) {
        return QString();
    }
    for (const QString &line : std::as_const(lines)) {
        const qsizetype comma = line.indexOf(u',');
        if (comma < 0)
            continue;
        if (TrimControls(QStringView(line).first(comma)) == languageId)
            return TrimControls(QStringView(line).sliced(comma + 1)).toString();
    }
    return QString();
}

} // namespace

void ListLanguageFiles(const QString &folder)
{
    // Without QDir::CaseSensitive the pattern matches in any case, so
    // "Turkish.Lang.txt" is listed too.
    QDirIterator it(folder, {QStringLiteral("*lang.txt")}, QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        LanguageFiles.append(it.fileName());
    }
}

void LoadLanguageFileFrom(const QString &executableFolder, const QString &name)
{
    LanguagesFolder = executableFolder + QStringLiteral("/Languages");
    LanguageFiles.clear();
    CurrentLanguageFile.clear();
    LanguageLines.clear();
    if (!QFileInfo(LanguagesFolder).isDir())
        return;
    ListLanguageFiles(LanguagesFolder);

    QString fileName = name;
    const QString mappingPath = LanguagesFolder + u'/' + MappingFileName;
    if (TrimControls(name).isEmpty()) {
        fileName.clear();
        if (QFileInfo(mappingPath).isFile()) {
            const QString wanted = mappedFileName(mappingPath, UserInterfaceLanguageId());
            if (!wanted.isEmpty()) {
                for (const QString &listed : std::as_const(LanguageFiles)) {
                    if (equalIgnoringAsciiCase(listed, wanted)) {
                        fileName = listed;
                        break;
                    }
                }
            }
        }
    }
    if (fileName.isEmpty())
        return;
    const QString path = LanguagesFolder + u'/' + fileName;
    if (!QFileInfo(path).isFile())
        return;

    CurrentLanguageFile = path;
    // Strict like every other reader of the program: a malformed byte makes
    // the whole file unreadable (reported, English used) rather than showing
    // replacement characters in the windows.
    LoadLinesFromFile(path, DefaultEncoding::Utf8, LanguageLines, kLanguageFileLimit);
}

void LoadLanguageFile(const QString &name)
{
    LoadLanguageFileFrom(QCoreApplication::applicationDirPath(), name);
}

QString TranslateText(const QString &english)
{
    if (CurrentLanguageFile.isEmpty())
        return english;
    // The key must start the line exactly, compared code unit by code unit:
    // case and length are part of it.
    const QString key = u'{' + english + u'}';
    for (const QString &line : std::as_const(LanguageLines)) {
        if (!line.startsWith(key))
            continue;
        const QString translation = line.sliced(line.indexOf(u'}') + 1);
        return translation.isEmpty() ? english : translation;
    }
    return english;
}

} // namespace peelmark
