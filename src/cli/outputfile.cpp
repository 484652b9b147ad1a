/*
 * Encodes a text piece by piece into a temporary file beside the target, then renames that over
 * the target. The first error after the open is kept in one variable, which stops further writing
 * and skips the rename. The temporary file is then removed and the error thrown.
 */
#include "cli/outputfile.h"

#include "text/utf8pieces.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace peelmark {

namespace {

[[noreturn]] void failSave(const QString &fileName, int error)
{
    throw std::runtime_error(QStringLiteral("Cannot save file \"%1\": %2")
                                 .arg(QDir::toNativeSeparators(fileName), QString::fromLocal8Bit(std::strerror(error)))
                                 .toStdString());
}

} // namespace

void WriteOutputFile(const QString &fileName, QStringView text)
{
    // Process number and counter keep names apart between processes and threads: "a.txt" in
    // process 4242 gives "a.txt.peelmark-4242-0" first.
    static std::atomic<quint64> counter{0};
    const QByteArray target = QFile::encodeName(fileName);
    const QByteArray temporary =
        target + ".peelmark-" + QByteArray::number(qint64(::getpid())) + '-' + QByteArray::number(counter++);
    // Created new (never through a link), with the permissions a new file
    // gets from the user's umask.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        failSave(fileName, errno);
    int error = 0;
    EncodeUtf8InPieces(text, [&](const char *data, qsizetype size) {
        while (error == 0 && size > 0) {
            const ssize_t written = ::write(fd, data, size_t(size));
            if (written < 0) {
                // An interrupted write leaves `error` at 0, so the loop tries the same bytes
                // again.
                if (errno != EINTR)
                    error = errno;
                continue;
            }
            data += written;
            size -= written;
        }
    });
    // Closing can report a late write error; an earlier error takes precedence.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        failSave(fileName, error);
    }
}

} // namespace peelmark
