/*
 * Checks how locale names become the numeric language identifier and the short locale code. Both
 * tests put a made-up locale in force, ask for the result and lift the override at the end,
 * because it would otherwise last into later tests.
 */
#include "localization/languages.h"

#include <gtest/gtest.h>

namespace peelmark {
namespace {

using namespace Qt::StringLiterals;

TEST(LocaleCodes, UserInterfaceLanguageIdentifier)
{
    // An identifier is the primary language plus 1024 times the sublanguage: de-CH is 7 + 2 * 1024
    // = 2055 and es-419 is 10 + 22 * 1024 = 22538.
    const struct {
        QString locale;
        QString id;
        const char *reason;
    } cases[] = {
        {u"en-US"_s, u"1033"_s, "English (United States)"},
        {u"tr-TR"_s, u"1055"_s, "Turkish"},
        {u"tr_TR.UTF-8"_s, u"1055"_s, "a POSIX locale name with its encoding"},
        {u"de-CH"_s, u"2055"_s, "a sublanguage"},
        {u"es-419"_s, u"22538"_s, "a region given by number"},
        {u"zh-Hans-CN"_s, u"2052"_s, "a script in the name"},
        {u"C"_s, u"1033"_s, "no locale at all counts as English (United States)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        SetUserInterfaceLanguageForTesting(c.locale);
        EXPECT_EQ(UserInterfaceLanguageId(), c.id);
    }
    SetUserInterfaceLanguageForTesting(QString());
}

TEST(LocaleCodes, LocaleName2)
{
    const struct {
        QString locale;
        QString code;
        const char *reason;
    } cases[] = {
        {u"tr-TR"_s, u"tr-TR"_s, "a known locale"},
        {u"de_AT"_s, u"de-AT"_s, "a POSIX name"},
        {u"C"_s, u"en-US"_s, "no locale reported"},
        {u"qq-QQ"_s, u"xx"_s, "a locale the system does not know"},
        {u"tr"_s, u"xx"_s, "a language without a country is not a supported locale"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        SetUserLocaleForTesting(c.locale);
        EXPECT_EQ(LocaleName2(), c.code);
    }
    SetUserLocaleForTesting(QString());
    // Without the override the answer depends on the machine, so only its shape can be checked:
    // "xx" or a name with a hyphen.
    const QString system = LocaleName2();
    EXPECT_TRUE(system == u"xx"_s || system.contains(u'-')) << system.toStdString();
}

} // namespace
} // namespace peelmark
