#include "settings/datafolder.h"

#include "settings/identity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace peelmark {

namespace {

QString withoutTrailingDelimiter(QString folder)
{
    while (folder.size() > 1 && (folder.endsWith(u'/') || folder.endsWith(u'\\')))
        folder.chop(1);
    return folder;
}

} // namespace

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
    if (IsFolderWritable(folder))
        return folder.endsWith(u'/') ? folder : folder + u'/';

    // Failures to create the folders are ignored here; writing a setting later
    // reports the file error. mkpath also creates the config folder itself,
    // which a fresh account may not have yet.
    const QString config = withoutTrailingDelimiter(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    const QString productFolder = config + u'/' + company + u'/' + product;
    QDir().mkpath(productFolder);
    return productFolder + u'/';
}

void DecideDataFolder()
{
    DataFolder = DecideDataFolder(QCoreApplication::applicationDirPath(), AppCompany, AppProduct);
}

} // namespace peelmark
