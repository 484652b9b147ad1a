/*
 * Checks how a language file is chosen and read from the Languages subfolder of a program folder.
 * A test builds a temporary folder, sets the user interface language, calls LoadLanguageFileFrom
 * and then looks at the globals the load leaves behind and at what TranslateText answers. That
 * state belongs to the whole process, so the language has to be set before the load and put back
 * after the test. Loads that fail or find nothing must leave the English texts in force.
 */
#include "localization/languages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace peelmark {
namespace {

using namespace Qt::StringLiterals;

// A program folder with a Languages folder holding the given files; each
// language file translates "Info" into its own name.
class LanguageFolder
{
public:
    // The mapping comes by pointer because a missing mapping file and an empty one are different
    // cases: nullptr writes no LanguageCodes.csv. The translation of "Info" tells a test which
    // file was really read: with German.lang.txt loaded, TranslateText gives "German.lang.txt".
    explicit LanguageFolder(const QStringList &languageFiles, const QByteArray *mapping = nullptr)
    {
        EXPECT_TRUE(m_dir.isValid());
        EXPECT_TRUE(QDir(m_dir.path()).mkdir(u"Languages"_s));
        for (const QString &name : languageFiles)
            write(name, "{Info}" + name.toUtf8() + "\r\n");
        if (mapping)
            write(u"LanguageCodes.csv"_s, *mapping);
    }

    QString exeFolder() const { return m_dir.path(); }
    QString languages() const { return m_dir.path() + u"/Languages"_s; }

    void write(const QString &name, const QByteArray &bytes) const
    {
        // The local QFile closes when write() returns, which flushes the bytes before a loader
        // opens the file.
        QFile file(languages() + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private:
    // Removes the folder together with the object, so a table row starts without the files of the
    // row before.
    QTemporaryDir m_dir;
};

class LoadLanguageFileTest : public ::testing::Test
{
protected:
    // The test language is process-wide and would carry over into later tests; the empty string
    // takes the override away.
    void TearDown() override { SetUserInterfaceLanguageForTesting(QString()); }
};

TEST_F(LoadLanguageFileTest, ChoosesTheFileThroughTheMapping)
{
    // With both files present in most rows, a wrong choice shows up as the other file's name and
    // not merely as nothing loaded.
    const QStringList both = {u"Turkish.lang.txt"_s, u"German.lang.txt"_s};
    const struct {
        QStringList files;
        const char *mapping; // nullptr: no mapping file
        QString uiLanguage;
        QString name;
        QString loaded; // empty: nothing loaded
        const char *reason;
    } cases[] = {
        {both, "id and file\r\n1055,Turkish.lang.txt\r\n1031,German.lang.txt\r\n", u"tr-TR"_s, QString(),
         u"Turkish.lang.txt"_s, "the UI language's line"},
        {both, "1055,Turkish.lang.txt\r\n1031,German.lang.txt\r\n", u"de_DE"_s, QString(), u"German.lang.txt"_s,
         "another language, POSIX-style name"},
        {both, "2055,German.lang.txt\r\n", u"de-CH"_s, QString(), u"German.lang.txt"_s,
         "a country variant has its own identifier"},
        {both, "1055,turkish.LANG.TXT\n", u"tr-TR"_s, QString(), u"Turkish.lang.txt"_s,
         "the mapped name matches in any ASCII case and the listed name is used"},
        {{u"Turkish.Lang.txt"_s}, "1055,Turkish.lang.txt\n", u"tr-TR"_s, QString(), u"Turkish.Lang.txt"_s,
         "a capital L is listed too"},
        {both, " \t1055 ,  Turkish.lang.txt \t\r\n", u"tr-TR"_s, QString(), u"Turkish.lang.txt"_s,
         "both parts are trimmed"},
        {both, "1055,German.lang.txt\r1055,Turkish.lang.txt\r", u"tr-TR"_s, QString(), u"German.lang.txt"_s,
         "the first line with the identifier wins (CR line ends)"},
        {both, "01055,Turkish.lang.txt\r\n", u"tr-TR"_s, QString(), QString(), "a leading zero never matches"},
        {both, "1055,Turkish.lang.txt,German.lang.txt\r\n", u"tr-TR"_s, QString(), QString(),
         "a third field stays part of the name"},
        {both, "1055 Turkish.lang.txt\r\n", u"tr-TR"_s, QString(), QString(), "a line without a comma is skipped"},
        {both, "1055,French.lang.txt\r\n", u"tr-TR"_s, QString(), QString(), "a mapped file that is not there"},
        {both, "1031,German.lang.txt\r\n", u"tr-TR"_s, QString(), QString(), "no line for the UI language"},
        {both, nullptr, u"tr-TR"_s, QString(), QString(), "no mapping file"},
        {both, "1055,Turkish.lang.txt\r\n", u"tr-TR"_s, u" \t "_s, u"Turkish.lang.txt"_s,
         "an all-blank name is like an empty one"},
        {both, "1055,Turkish.lang.txt\r\n", u"tr-TR"_s, u"German.lang.txt"_s, u"German.lang.txt"_s,
         "a given name bypasses the mapping"},
        {{u"Français.lang.txt"_s}, "1036,Fran\xE7" "ais.lang.txt\r\n", u"fr-FR"_s, QString(), u"Français.lang.txt"_s,
         "without a mark the mapping file is Windows-1252"},
        {{u"Français.lang.txt"_s}, "\xEF\xBB\xBF" "1036,Fran\xC3\xA7" "ais.lang.txt\r\n", u"fr-FR"_s, QString(),
         u"Français.lang.txt"_s, "a UTF-8 mark selects UTF-8"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        // QByteArray(const char *) stops at the first zero byte, so this table cannot hold a
        // UTF-16 mapping; that has its own test below. Whether a mapping file is written depends
        // on c.mapping, not on this array, which is also empty when there is none.
        const QByteArray mapping = c.mapping ? QByteArray(c.mapping) : QByteArray();
        LanguageFolder folder(c.files, c.mapping ? &mapping : nullptr);
        // The load consults the mapping for the language in force at that moment, so this must
        // come before it.
        SetUserInterfaceLanguageForTesting(c.uiLanguage);
        LoadLanguageFileFrom(folder.exeFolder(), c.name);
        EXPECT_EQ(LanguagesFolder, folder.languages());
        if (c.loaded.isEmpty()) {
            EXPECT_EQ(CurrentLanguageFile, QString());
            EXPECT_EQ(TranslateText(u"Info"_s), u"Info"_s);
        } else {
            // The path carries the name as it stands in the folder: a mapping to turkish.LANG.TXT
            // must still end in Turkish.lang.txt.
            EXPECT_EQ(CurrentLanguageFile, folder.languages() + u'/' + c.loaded);
            EXPECT_EQ(TranslateText(u"Info"_s), c.loaded);
        }
    }
}

TEST_F(LoadLanguageFileTest, AUtf16MappingFileIsRead)
{
    const QString text = u"1055,Turkish.lang.txt\r\n"_s;
    QByteArray mapping("\xFF\xFE");
    // size() counts 16-bit units, so the 23 characters of the line make 46 bytes. utf16() gives
    // the machine's byte order, which agrees with the FF FE mark on a little-endian machine.
    mapping.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    LanguageFolder folder({u"Turkish.lang.txt"_s}, &mapping);
    SetUserInterfaceLanguageForTesting(u"tr-TR"_s);
    LoadLanguageFileFrom(folder.exeFolder(), QString());
    EXPECT_EQ(TranslateText(u"Info"_s), u"Turkish.lang.txt"_s);
}

TEST_F(LoadLanguageFileTest, ListsMatchingFilesOnly)
{
    // Three of the five names end in lang.txt when case is ignored; notes.txt lacks the "lang"
    // part and lang.txt.bak goes on after it.
    LanguageFolder folder({u"Turkish.Lang.txt"_s, u"GERMAN.LANG.TXT"_s, u".hidden.lang.txt"_s, u"notes.txt"_s,
                           u"lang.txt.bak"_s});
    ASSERT_TRUE(QDir(folder.languages()).mkdir(u"Folder.lang.txt"_s));

    // An entry already in the list shows that ListLanguageFiles adds to it without clearing it
    // first.
    LanguageFiles = QStringList{u"kept"_s};
    ListLanguageFiles(folder.languages());
    QStringList listed = LanguageFiles;
    // The order of the listing is not under test. The sort goes by character code, hence the dot
    // before the capitals and the capitals before the small k.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{u".hidden.lang.txt"_s, u"GERMAN.LANG.TXT"_s, u"Turkish.Lang.txt"_s, u"kept"_s}))
        << "appends files matching *lang.txt in any case, hidden ones included, no folders";
}

TEST_F(LoadLanguageFileTest, WithoutALanguagesFolderNothingIsLoaded)
{
    QTemporaryDir empty;
    SetUserInterfaceLanguageForTesting(u"tr-TR"_s);
    // The leftover entry must go although there is no folder to list: emptying is the load's work,
    // since ListLanguageFiles only appends.
    LanguageFiles = QStringList{u"stale"_s};
    LoadLanguageFileFrom(empty.path(), QString());
    EXPECT_EQ(LanguagesFolder, empty.path() + u"/Languages"_s);
    EXPECT_TRUE(LanguageFiles.isEmpty());
    EXPECT_TRUE(CurrentLanguageFile.isEmpty());
    EXPECT_TRUE(LanguageLines.isEmpty());
    EXPECT_EQ(TranslateText(u"OK"_s), u"OK"_s);
}

TEST_F(LoadLanguageFileTest, AFileThatCannotBeReadIsReported)
{
    // /proc/self/mem is a regular file that fails on reading its first byte,
    // even for root.
    LanguageFolder folder({});
    // The link gives the unreadable file a matching name inside the folder. Asking for that name
    // directly bypasses the mapping, so no mapping file is needed.
    ASSERT_TRUE(QFile::link(u"/proc/self/mem"_s, folder.languages() + u"/Broken.lang.txt"_s));
    EXPECT_THROW(LoadLanguageFileFrom(folder.exeFolder(), u"Broken.lang.txt"_s), std::runtime_error);
    EXPECT_TRUE(LanguageLines.isEmpty());
    EXPECT_EQ(TranslateText(u"OK"_s), u"OK"_s);
}

TEST_F(LoadLanguageFileTest, AFileThatIsNotValidUtf8IsReported)
{
    LanguageFolder folder({});
    // The first line is valid and only the byte FF in the second, which cannot occur in UTF-8, is
    // wrong. A loader that kept the lines read so far would answer "Tamam" for OK.
    folder.write(u"Broken.lang.txt"_s, "{OK}Tamam\r\n{Info}Bilgi \xFF\r\n");
    EXPECT_THROW(LoadLanguageFileFrom(folder.exeFolder(), u"Broken.lang.txt"_s), std::runtime_error);
    EXPECT_TRUE(LanguageLines.isEmpty());
    EXPECT_EQ(TranslateText(u"OK"_s), u"OK"_s) << "English throughout, not half a file";
}

} // namespace
} // namespace peelmark
