#include "localization/languages.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <stdexcept>

namespace peelmark {

QString LanguagesFolder;
QStringList LanguageFiles;
QString CurrentLanguageFile;
QStringList LanguageLines;

namespace {

const QString MappingFileName = QStringLiteral("LanguageCodes.csv");

// Trims characters up to U+0020 (blanks and control characters) at both ends.
QString trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.sliced(begin, end - begin).toString();
}

// Splits at CR LF, LF or CR; a line end at the very end adds no empty line.
QStringList splitLines(const QString &text)
{
    QStringList lines;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        lines.append(text.sliced(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == u'\r')
            ++pos;
        if (pos < text.size() && text[pos] == u'\n')
            ++pos;
    }
    return lines;
}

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

QString decodeWindows1252(const QByteArray &bytes)
{
    // 0x80..0x9F differ from Latin-1; the five unassigned bytes map to the C1
    // controls of the same value, as Windows does.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = quint8(bytes[i]);
        text[i] = QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    return text;
}

// The mapping file's text: a byte-order mark selects UTF-8 or UTF-16, anything
// else is Windows-1252. An unreadable file reads as empty.
QString readMappingFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringDecoder(QStringConverter::Utf8).decode(bytes);
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes);
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes);
    return decodeWindows1252(bytes);
}

// The file name mapped to the language identifier: the first line whose part
// before the first comma equals it exactly (so "01055" never matches "1055").
QString mappedFileName(const QString &mappingPath, const QString &languageId)
{
    const QStringList lines = splitLines(readMappingFile(mappingPath));
    for (const QString &line : lines) {
        const qsizetype comma = line.indexOf(u',');
        if (comma < 0)
            continue;
        if (trimBlanks(QStringView(line).first(comma)) == languageId)
            return trimBlanks(QStringView(line).sliced(comma + 1));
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
    if (trimBlanks(name).isEmpty()) {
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot read the language file \"%1\": %2").arg(path, file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("Cannot read the language file \"%1\": %2").arg(path, file.errorString()).toStdString());
    // The decoder skips a leading byte-order mark; a malformed byte becomes
    // U+FFFD rather than losing the whole file.
    LanguageLines = splitLines(QStringDecoder(QStringConverter::Utf8).decode(bytes));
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
