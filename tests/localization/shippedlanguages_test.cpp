/*
 * Checks the language files that ship with the program, read from the resource folder itself. One
 * test loads each file by name and looks for a usable line for each text in the list; the other
 * checks that the mapping file and the folder name the same files, then loads through the mapping
 * for some languages. A text newly passed to TranslateText has to be added to the list by hand to
 * be covered.
 */
#include "localization/languages.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace peelmark {
namespace {

using namespace Qt::StringLiterals;

// Every text that the windows pass through TranslateText.
const QStringList TranslatedTexts = {
    u"About %s"_s, u"OK"_s, u"Info"_s, u"Acknowledgements..."_s, u"How to uninstall..."_s, u"License..."_s,
    u"License"_s, u"File not found!"_s,
    u"Yes"_s, u"No"_s, u"Confirmation"_s, u"Restart Application?"_s,
    u"WARNING"_s,
    u"feedback"_s, u"We would really appreciate your feedback."_s, u"What did you like or dislike?"_s,
    u"Include my e-mail:"_s, u"Send"_s, u"I like it!"_s, u"I dislike it!"_s,
    u"Success"_s, u"Your feedback is received."_s, u"Thank you!"_s, u"Failure"_s,
    u"Something went wrong. Your feedback could not be delivered."_s, u"Please try again later."_s,
    u"Invalid e-mail address!"_s,
    u"UPDATE AVAILABLE"_s, u"Click to download"_s,
};

const QString Resources = QStringLiteral(PEELMARK_RESOURCES);

TEST(ShippedLanguages, EveryFileTranslatesEveryText)
{
    const QStringList files = QDir(Resources + u"/Languages"_s).entryList({u"*.lang.txt"_s}, QDir::Files);
    // An empty listing would let the loop below pass without checking a file.
    ASSERT_GE(files.size(), 4);
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        LoadLanguageFileFrom(Resources, file);
        ASSERT_FALSE(LanguageLines.isEmpty());
        for (const QString &english : TranslatedTexts) {
            SCOPED_TRACE(english.toStdString());
            // The search looks at the raw lines because TranslateText gives the English text both
            // for a missing line and for an empty translation.
            const QString key = u'{' + english + u'}';
            const auto line = std::find_if(LanguageLines.cbegin(), LanguageLines.cend(),
                                           [&](const QString &l) { return l.startsWith(key); });
            // Ends the test here if nothing was found, since the next checks dereference the
            // iterator.
            ASSERT_NE(line, LanguageLines.cend()) << "no line for the text";
            // "{OK}" alone has 4 characters, so a translated line needs at least 5.
            EXPECT_GT(line->size(), key.size()) << "empty translation";
            EXPECT_FALSE(line->contains(u'\uFFFD')) << "not valid UTF-8";
        }
        const QString about = TranslateText(u"About %s"_s);
        EXPECT_EQ(about.count(u"%s"_s), 1) << about.toStdString();
        // Counting every '%' as well catches an extra placeholder: "%s %d" has one "%s" but two
        // percent signs.
        EXPECT_EQ(about.count(u'%'), 1) << about.toStdString();
    }
}

TEST(ShippedLanguages, TheMappingReachesEveryFile)
{
    QFile mapping(Resources + u"/Languages/LanguageCodes.csv"_s);
    ASSERT_TRUE(mapping.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList mapped;
    while (!mapping.atEnd()) {
        const QString line = QString::fromLatin1(mapping.readLine()).trimmed();
        if (line.contains(u','))
            mapped.append(line.section(u',', 1));
    }
    // Several identifiers share one file, as de-DE and de-AT do, while the folder lists it once.
    mapped.removeDuplicates();
    QStringList files = QDir(Resources + u"/Languages"_s).entryList({u"*.lang.txt"_s}, QDir::Files);
    files.sort();
    mapped.sort();
    EXPECT_EQ(mapped, files) << "every mapped name is shipped and every shipped file is mapped";

    const struct {
        QString uiLanguage;
        QString file;
    } cases[] = {
        {u"tr-TR"_s, u"Turkish.lang.txt"_s}, {u"de-DE"_s, u"German.lang.txt"_s}, {u"de-AT"_s, u"German.lang.txt"_s},
        {u"fr-FR"_s, u"French.lang.txt"_s},  {u"fr-CA"_s, u"French.lang.txt"_s}, {u"es-ES"_s, u"Spanish.lang.txt"_s},
        {u"es-MX"_s, u"Spanish.lang.txt"_s}, {u"en-US"_s, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.uiLanguage.toStdString());
        SetUserInterfaceLanguageForTesting(c.uiLanguage);
        LoadLanguageFileFrom(Resources, QString());
        // en-US has no file of its own, so loading leaves the current file empty and the texts
        // English.
        EXPECT_EQ(CurrentLanguageFile, c.file.isEmpty() ? QString() : Resources + u"/Languages/"_s + c.file);
    }
    SetUserInterfaceLanguageForTesting(QString());
}

} // namespace
} // namespace peelmark
