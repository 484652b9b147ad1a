#include "localization/qttranslations.h"

#include "localization/languages.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace peelmark {

namespace {

QPointer<QTranslator> g_installed;

} // namespace

bool InstallQtTranslations()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    if (g_installed) {
        QCoreApplication::removeTranslator(g_installed);
        delete g_installed;
    }
    if (CurrentLanguageFile.isEmpty())
        return false;
    // The language that chose the language file. Qt's "qtbase" catalogue
    // covers the standard buttons and dialogs ("qt" is the whole set, with
    // modules this program does not use).
    auto *translator = new QTranslator(app);
    if (!translator->load(QLocale(UserInterfaceLanguageName()), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    g_installed = translator;
    return true;
}

} // namespace peelmark
