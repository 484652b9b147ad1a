#include "settings/datafolder.h"

#include "settings/identity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#if defined(Q_OS_UNIX)
#include <pwd.h>
#include <unistd.h>

#include <vector>
#endif

namespace peelmark {

namespace {

QString withoutTrailingDelimiter(QString folder)
{
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    return folder;
}

#if defined(Q_OS_UNIX)
// The home directory that the password database gives the user, or an empty
// text when there is none, it is the root or it does not exist.
QString passwordDatabaseHome()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return QString();
    const QString home = withoutTrailingDelimiter(QFile::decodeName(found->pw_dir));
    if (home.isEmpty() || home == QLatin1String("/") || !QFileInfo(home).isDir())
        return QString();
    return home;
}
#endif

} // namespace

QString UserConfigFolder()
{
#if defined(Q_OS_UNIX)
    // Without HOME, Qt puts the folder at "/.config", at the root of the file
    // system (services, sudo, cron): the password database knows better.
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") && qEnvironmentVariableIsEmpty("HOME")) {
        const QString home = passwordDatabaseHome();
        return home.isEmpty() ? QString() : home + QStringLiteral("/.config");
    }
#endif
    return withoutTrailingDelimiter(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

bool IsFolderWritable(const QString &folder)
{
    QString path = folder;
    if (!path.endsWith(u'/') && !path.endsWith(u'\\'))
        path += u'/';
    path += QStringLiteral("chk.tmp");

    // NewOnly creates the file only if it does not exist (O_CREAT | O_EXCL), so
    // a file of that name that someone else left is never ours to delete.
    QFile probe(path);
    if (!probe.open(QIODevice::ReadWrite | QIODevice::NewOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

QString DecideDataFolder(const QString &exeFolder, const QString &company, const QString &product)
{
    const QString folder = withoutTrailingDelimiter(exeFolder);
    // An installed program's folder belongs to the package manager, which
    // would leave a settings.ini there behind (and root may write anywhere).
    const bool installed = QFileInfo::exists(folder + u'/' + QLatin1String(kInstalledMarker));
    if (!installed && IsFolderWritable(folder))
        return folder.endsWith(u'/') ? folder : folder + u'/';

    // Failures to create the folders are ignored here; writing a setting later
    // reports the file error. mkpath also creates the config folder itself,
    // which a fresh account may not have yet.
    const QString config = UserConfigFolder();
    if (config.isEmpty())
        return QString();
    const QString productFolder = config + u'/' + company + u'/' + product;
    QDir().mkpath(productFolder);
    return productFolder + u'/';
}

void DecideDataFolder()
{
    DataFolder = DecideDataFolder(QCoreApplication::applicationDirPath(), AppCompany, AppProduct);
}

} // namespace peelmark
