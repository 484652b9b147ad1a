#include "platform/namedmutex.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace peelmark {

void CreateNamedMutex(const QString &name)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    // Kept until the process ends; its result is deliberately not examined.
    static QLockFile lock(folder + QLatin1Char('/') + name + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.tryLock(0);
}

} // namespace peelmark
