#include "platform/namedmutex.h"

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#endif

namespace peelmark {

void CreateNamedMutex(const QString &name)
{
    // Kept until the process ends; whether another copy holds it too is
    // deliberately not examined.
#if defined(Q_OS_WIN)
    CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t *>(name.utf16()));
#else
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    static QLockFile lock(folder + QLatin1Char('/') + name + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    lock.tryLock(0);
#endif
}

} // namespace peelmark
