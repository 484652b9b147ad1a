#include "platform/namedmutex.h"

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#endif

namespace peelmark {

void CreateNamedMutex(const QString &name)
{
    // Kept until the process ends; whether another copy holds it too is
    // deliberately not examined.
#if defined(Q_OS_WIN)
    CreateMutexW(nullptr, FALSE, reinterpret_cast<const wchar_t *>(name.utf16()));
#else
    // A shared lock on a file of that name: every copy holds one, and the
    // lock lives exactly as long as some process does, like the mutex. The
    // file itself is left in place; removing it could take it from under
    // another copy. No content, no sync: nothing is ever read from it.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name + QStringLiteral(".lock"));
    int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    // Never in the place of a standard stream the program was started with
    // closed: /dev/stdin would then read the lock file.
    if (fd >= 0 && fd <= STDERR_FILENO) {
        const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(fd);
        fd = high;
    }
    if (fd >= 0)
        ::flock(fd, LOCK_SH | LOCK_NB); // kept open until the process ends
#endif
}

} // namespace peelmark
