#pragma once

#include <QString>
#include <QStringList>

namespace peelmark {

// State of the loaded language, written only by LoadLanguageFile.
extern QString LanguagesFolder;      // <executable folder>/Languages
extern QStringList LanguageFiles;    // names matching "*lang.txt", as listed
extern QString CurrentLanguageFile;  // full path of the loaded file, or empty
extern QStringList LanguageLines;    // lines of the loaded file

// Chooses the language file (by the user's UI language when `name` is blank)
// and loads it. Throws std::runtime_error when the chosen file cannot be read.
void LoadLanguageFile(const QString &name);

// LoadLanguageFile for a program in `executableFolder`; LoadLanguageFile passes
// the running program's folder. Tests use it to point at a folder of their own.
void LoadLanguageFileFrom(const QString &executableFolder, const QString &name);

// Appends every file of `folder` matching "*lang.txt" (any case) to LanguageFiles.
void ListLanguageFiles(const QString &folder);

// The translation of an English text from the loaded file, or the text itself.
QString TranslateText(const QString &english);

// The user's locale as "en-US", or "xx" when it cannot be determined.
QString LocaleName2();

// The user's UI language as a Windows language identifier in decimal
// ("1033", "1055"), the number LanguageCodes.csv maps to a language file.
QString UserInterfaceLanguageId();

// The user's UI language as a locale name ("de-DE", "tr_TR.UTF-8"), the one
// UserInterfaceLanguageId numbers.
QString UserInterfaceLanguageName();

// Replace the system's UI language or user locale by a locale name such as
// "tr-TR" or "tr_TR"; an empty name restores the system's. For tests only:
// call them before any other thread asks for the locale.
void SetUserInterfaceLanguageForTesting(const QString &localeName);
void SetUserLocaleForTesting(const QString &localeName);

} // namespace peelmark
