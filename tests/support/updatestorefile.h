#pragma once

#include "online/qsettingstext.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace peelmark::test {

// The update store's values as the tests read and set them. QSettings is not
// used for this: it keeps a file's contents cached while the file's size and
// modification time stay the same, so a value written twice within one clock
// tick of the file system (4 ms here) reads as the first write.
inline QByteArray StoreFileBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline QString StoredUpdateSetting(const QString &fileName, const QString &key)
{
    return QSettingsValue(StoreFileBytes(fileName), QStringLiteral("Settings"), key).value_or(QString());
}

inline void StoreUpdateSetting(const QString &fileName, const QString &key, const QString &value)
{
    const QByteArray bytes = WithQSettingsValue(StoreFileBytes(fileName), QStringLiteral("Settings"), key, value);
    QFile file(fileName);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

} // namespace peelmark::test
