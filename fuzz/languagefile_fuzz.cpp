// Language files: the bytes are a language file, loaded by name, whose
// "{English}translation" lines TranslateText must answer from (the first line
// that starts with the key, the English text itself when the translation is
// empty). With the first byte odd they are LanguageCodes.csv instead, read to
// choose the file for the user's language.

#include "fuzzsupport.h"

#include "localization/languages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace peelmark;

namespace {

std::unique_ptr<QTemporaryDir> g_folder;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

QString languagesPath(const QString &name)
{
    return g_folder->filePath(QStringLiteral("Languages/") + name);
}

// What TranslateText must give for `english`, found the plain way.
QString expectedTranslation(const QString &english)
{
    const QString key = u'{' + english + u'}';
    for (const QString &line : std::as_const(LanguageLines)) {
        if (line.startsWith(key))
            return line.size() == key.size() ? english : line.sliced(key.size());
    }
    return english;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_folder = std::make_unique<QTemporaryDir>();
    if (!g_folder->isValid() || !QDir(g_folder->path()).mkdir(QStringLiteral("Languages")))
        std::abort();
    // The mapping file is asked for the Turkish identifier, 1055.
    SetUserInterfaceLanguageForTesting(QStringLiteral("tr-TR"));
    writeFile(languagesPath(QStringLiteral("Turkish.lang.txt")), QByteArray("{Yes}Evet\r\n"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const bool mapping = (data[0] & 1) != 0;
    const QByteArray bytes = fuzz::bytesOf(data + 1, size - 1);
    return fuzz::runTimed([&] {
        if (mapping) {
            writeFile(languagesPath(QStringLiteral("LanguageCodes.csv")), bytes);
            try {
                LoadLanguageFileFrom(g_folder->path(), QString());
            } catch (const std::exception &) {
            }
            PEELMARK_FUZZ_CHECK(CurrentLanguageFile.isEmpty()
                                || CurrentLanguageFile == languagesPath(QStringLiteral("Turkish.lang.txt")));
            return;
        }
        writeFile(languagesPath(QStringLiteral("fuzzed.lang.txt")), bytes);
        try {
            LoadLanguageFileFrom(g_folder->path(), QStringLiteral("fuzzed.lang.txt"));
        } catch (const std::exception &) {
            return; // not UTF-8: the program shows English
        }
        int asked = 0;
        for (const QString &line : std::as_const(LanguageLines)) {
            const qsizetype close = line.indexOf(u'}');
            if (!line.startsWith(u'{') || close < 0)
                continue;
            const QString english = line.sliced(1, close - 1);
            PEELMARK_FUZZ_CHECK(TranslateText(english) == expectedTranslation(english));
            if (++asked == 16)
                break;
        }
    });
}
