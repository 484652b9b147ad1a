/*
 * Checks how TranslateText finds a text in the loaded lines. The first test loads a sample file by
 * name and asks for texts that each touch one rule of the line format; the second asks for a file
 * that is not there. What does not match comes back unchanged, so English is the result of every
 * failed lookup.
 */
#include "localization/languages.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace peelmark {
namespace {

using namespace Qt::StringLiterals;

TEST(TranslateText, FollowsTheLineRulesOfTheLoadedFile)
{
    LoadLanguageFileFrom(QStringLiteral(PEELMARK_TEST_DATA "/localization"), u"Sample.lang.txt"_s);
    // Without the sample file loaded, the rows that expect English would pass for the wrong
    // reason, so the test stops here.
    ASSERT_EQ(CurrentLanguageFile, QStringLiteral(PEELMARK_TEST_DATA "/localization/Languages/Sample.lang.txt"));

    // The key is compared with the start of the line, but the translation begins after the line's
    // first '}'. For "x}y" the line {x}y}z starts with the key {x}y}, and the cut after {x} leaves
    // "y}z".
    const struct {
        QString english;
        QString expected;
        const char *reason;
    } cases[] = {
        {u"First"_s, u"Birinci"_s, "the mark before the first line is skipped"},
        {u"OK"_s, u"OK"_s, "an empty translation gives the English text"},
        {u"Copy"_s, u"Kopyala"_s, "a plain translation"},
        {u"copy"_s, u"copy"_s, "case is part of the key"},
        {u"Copy "_s, u"Copy "_s, "length is part of the key"},
        {u"Info"_s, u"Bilgi"_s, "of two lines with one key the first counts (LF and CR ends)"},
        {u"Lead"_s, u"   three blanks"_s, "leading blanks of a translation are kept"},
        {u"Trail"_s, u"end   "_s, "trailing blanks too"},
        {u"Brace"_s, u"a}b{c}"_s, "everything after the first '}' is literal"},
        {u"x}y"_s, u"y}z"_s, "the cut is at the first '}' of the line, even inside the key"},
        {u"About %s"_s, u"%s Hakkında"_s, "placeholders are part of key and translation"},
        {u"Indented"_s, u"Indented"_s, "the key must start the line"},
        {u"Lower"_s, u"Lower"_s, "a line with the key in another case never matches"},
        {u"Last"_s, u"Son"_s, "the last line without a line end"},
        {u"A key much longer than any line of the language file"_s,
         u"A key much longer than any line of the language file"_s, "a line shorter than the key does not match"},
        {u"Lookup fixture: keys in braces, everything else is ignored"_s,
         u"Lookup fixture: keys in braces, everything else is ignored"_s, "a line without braces is no key"},
        {QString(), QString(), "the empty text"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(TranslateText(c.english), c.expected);
    }
}

TEST(TranslateText, WithoutALoadedFileGivesTheEnglishText)
{
    // A load that finds no file must also drop lines loaded before: the sample file of the test
    // above would turn "Copy" into "Kopyala".
    LoadLanguageFileFrom(QStringLiteral(PEELMARK_TEST_DATA "/localization"), u"Missing.lang.txt"_s);
    EXPECT_TRUE(CurrentLanguageFile.isEmpty());
    EXPECT_EQ(TranslateText(u"Copy"_s), u"Copy"_s);
}

} // namespace
} // namespace peelmark
