#include "localization/languages.h"

#include <QLocale>
#include <QStringList>

#include <unicode/uloc.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace peelmark {

namespace {

constexpr quint32 EnglishUnitedStates = 1033;

std::mutex overrideMutex;
QString uiLanguageOverride;
QString userLocaleOverride;

QString overrideOr(const QString &override, QString (*system)())
{
    {
        const std::lock_guard lock(overrideMutex);
        if (!override.isEmpty())
            return override;
    }
    return system();
}

QString systemUiLanguage()
{
    const QStringList languages = QLocale::system().uiLanguages();
    return languages.isEmpty() ? QString() : languages.first();
}

QString systemUserLocale()
{
    return QLocale::system().name();
}

// The Windows locale identifier of a locale name ("tr-TR", "tr_TR",
// "tr_TR.UTF-8"). No locale at all (empty, "C", "POSIX") counts as English
// (United States), as Windows reports when it has none; a name ICU cannot
// place gives 0.
quint32 localeIdOf(const QString &localeName)
{
    QString name = localeName.trimmed();
    for (const QChar mark : {u'.', u'@'}) {
        const qsizetype suffix = name.indexOf(mark);
        if (suffix >= 0)
            name.truncate(suffix);
    }
    if (name.isEmpty() || name == u"C" || name == u"POSIX")
        return EnglishUnitedStates;
    name.replace(u'_', u'-');

    char icuName[ULOC_FULLNAME_CAPACITY] = {};
    int32_t parsed = 0;
    UErrorCode status = U_ZERO_ERROR;
    uloc_forLanguageTag(name.toLatin1().constData(), icuName, sizeof icuName, &parsed, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || icuName[0] == '\0')
        return 0;
    return uloc_getLCID(icuName);
}

// Locale identifier -> "language-COUNTRY" for every locale ICU knows that has
// both parts. Built once, on first use (thread-safe as a function-local static).
const std::unordered_map<quint32, QString> &supportedLocales()
{
    static const std::unordered_map<quint32, QString> table = [] {
        std::unordered_map<quint32, QString> result;
        const int32_t count = uloc_countAvailable();
        for (int32_t i = 0; i < count; ++i) {
            const char *locale = uloc_getAvailable(i);
            char language[ULOC_LANG_CAPACITY] = {};
            char country[ULOC_COUNTRY_CAPACITY] = {};
            UErrorCode status = U_ZERO_ERROR;
            uloc_getLanguage(locale, language, sizeof language, &status);
            uloc_getCountry(locale, country, sizeof country, &status);
            if (U_FAILURE(status) || language[0] == '\0' || country[0] == '\0')
                continue;
            // ICU hands the language's identifier to countries that have none
            // of their own (tr_CY gets neutral Turkish, en_AS gets en_US);
            // keep only the locale the identifier stands for.
            const quint32 id = uloc_getLCID(locale);
            if (id == 0)
                continue;
            char canonical[ULOC_FULLNAME_CAPACITY] = {};
            char canonicalLanguage[ULOC_LANG_CAPACITY] = {};
            char canonicalCountry[ULOC_COUNTRY_CAPACITY] = {};
            uloc_getLocaleForLCID(id, canonical, sizeof canonical, &status);
            uloc_getLanguage(canonical, canonicalLanguage, sizeof canonicalLanguage, &status);
            uloc_getCountry(canonical, canonicalCountry, sizeof canonicalCountry, &status);
            if (U_FAILURE(status) || std::strcmp(language, canonicalLanguage) != 0
                || std::strcmp(country, canonicalCountry) != 0)
                continue;
            result.emplace(id, QString::fromLatin1(language) + u'-' + QString::fromLatin1(country));
        }
        return result;
    }();
    return table;
}

} // namespace

QString UserInterfaceLanguageName()
{
    return overrideOr(uiLanguageOverride, systemUiLanguage);
}

QString UserInterfaceLanguageId()
{
    const quint32 id = localeIdOf(UserInterfaceLanguageName());
    return QString::number(id & 0xFFFF);
}

QString LocaleName2()
{
    try {
        const quint32 id = localeIdOf(overrideOr(userLocaleOverride, systemUserLocale));
        const auto &table = supportedLocales();
        const auto found = table.find(id);
        return found == table.end() ? QStringLiteral("xx") : found->second;
    } catch (...) {
        return QStringLiteral("xx");
    }
}

void SetUserInterfaceLanguageForTesting(const QString &localeName)
{
    const std::lock_guard lock(overrideMutex);
    uiLanguageOverride = localeName;
}

void SetUserLocaleForTesting(const QString &localeName)
{
    const std::lock_guard lock(overrideMutex);
    userLocaleOverride = localeName;
}

} // namespace peelmark
