#include "platform/storefile.h"

#include "platform/pinnedfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace peelmark {

namespace {

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// How long a lock held by another program is looked at again, in milliseconds.
constexpr int kLockPollMs = 20;

void pause(int ms)
{
    timespec delay{0, long(ms) * 1000 * 1000};
    while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

void (*g_beforeLockOpen)(const QString &lockFile) = nullptr;

} // namespace

StoreFile::StoreFile(const QString &path, const QString &action)
    : m_path(path), m_action(action), m_target(path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat entry {};
    if (::lstat(encoded.constData(), &entry) != 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            fail(systemMessage(errno));
    } else if (S_ISLNK(entry.st_mode)) {
        // The user put the link there: the file it leads to is the store.
        char resolved[PATH_MAX];
        if (!::realpath(encoded.constData(), resolved))
            fail(QStringLiteral("it is a link that leads to no file (%1).").arg(systemMessage(errno)));
        struct stat target {};
        if (::stat(resolved, &target) != 0)
            fail(systemMessage(errno));
        if (!S_ISREG(target.st_mode))
            fail(QStringLiteral("it is a link to \"%1\", which is not a regular file.")
                     .arg(QFile::decodeName(resolved)));
        m_target = QFile::decodeName(resolved);
    } else if (!S_ISREG(entry.st_mode)) {
        fail(QStringLiteral("it is not a regular file."));
    }
    m_name = QFile::encodeName(QFileInfo(m_target).fileName());
}

StoreFile::~StoreFile()
{
    unlock();
    if (m_folder >= 0)
        ::close(m_folder);
}

QString StoreFile::message(const QString &reason) const
{
    return QStringLiteral("%1 \"%2\": %3").arg(m_action, m_path, reason);
}

void StoreFile::fail(const QString &reason) const
{
    throw std::runtime_error(message(reason).toStdString());
}

// The lock file's name as the user is shown it.
QString StoreFile::lockName() const
{
    return QDir::toNativeSeparators(QFileInfo(m_target).absolutePath() + u'/' + QFile::decodeName(m_name + ".lock"));
}

QString StoreFile::heldMessage() const
{
    return message(QStringLiteral("its lock file \"%1\" is held by another program.").arg(lockName()));
}

std::optional<QByteArray> StoreFile::read() const
{
    // O_NOFOLLOW: a link put at the target since it was found is not followed.
    const int fd = ::open(QFile::encodeName(m_target).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        if (errno == ELOOP)
            fail(QStringLiteral("it became a link while it was read."));
        fail(systemMessage(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        fail(systemMessage(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        fail(QStringLiteral("it is not a regular file."));
    }
    if (info.st_size > kMaxBytes) {
        ::close(fd);
        failTooLarge();
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(file.errorString());
    }
    // One byte more than the bound shows a file that grew past it meanwhile.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        fail(file.errorString());
    if (bytes.size() > kMaxBytes)
        failTooLarge();
    return bytes;
}

void StoreFile::failTooLarge() const
{
    fail(QStringLiteral("it is larger than %1 MiB; the program's own files hold a few KiB.").arg(kMaxBytes >> 20));
}

void StoreFile::lock(bool createFolder, int waitMs)
{
    if (!takeLock(createFolder, waitMs))
        throw std::runtime_error(heldMessage().toStdString());
}

bool StoreFile::tryLock(bool createFolder)
{
    return takeLock(createFolder, 0);
}

// False when another program still holds the lock after `waitMs`
// milliseconds; 0 tries once.
bool StoreFile::takeLock(bool createFolder, int waitMs)
{
    const QString folder = QFileInfo(m_target).absolutePath();
    if (m_folder < 0) {
        if (createFolder) {
            std::error_code error;
            std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error);
            if (error)
                fail(QStringLiteral("cannot create the folder \"%1\": %2.")
                         .arg(QDir::toNativeSeparators(folder), QString::fromStdString(error.message())));
        }
        m_folder = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_folder < 0)
            fail(QStringLiteral("cannot open the folder \"%1\": %2")
                     .arg(QDir::toNativeSeparators(folder), systemMessage(errno)));
    }
    if (m_lock >= 0)
        return true;

    const QByteArray name = m_name + ".lock";
    const QString shown = lockName();
    for (int waited = 0;;) {
        // Looked at before it is opened, so that a device is never opened;
        // the opened file is looked at again for one swapped in meanwhile.
        struct stat entry {};
        if (::fstatat(m_folder, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(entry.st_mode))
            fail(QStringLiteral("its lock file \"%1\" is %2.")
                     .arg(shown, S_ISLNK(entry.st_mode) ? QStringLiteral("a link; nothing is written through it")
                                                        : QStringLiteral("not a regular file")));
        if (g_beforeLockOpen)
            g_beforeLockOpen(shown);
        const int fd = ::openat(m_folder, name.constData(),
                                O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == ELOOP)
                fail(QStringLiteral("its lock file \"%1\" is a link; nothing is written through it.").arg(shown));
            fail(QStringLiteral("cannot create its lock file \"%1\": %2").arg(shown, systemMessage(errno)));
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            fail(QStringLiteral("its lock file \"%1\" is not a regular file.").arg(shown));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK)
                fail(QStringLiteral("cannot lock its lock file \"%1\": %2").arg(shown, systemMessage(error)));
            if (waited >= waitMs)
                return false;
            pause(kLockPollMs);
            waited += kLockPollMs;
            continue;
        }
        // The holder before may have removed the file while this one waited
        // on it: only the file that still has the name counts.
        struct stat named {};
        if (::fstatat(m_folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
            m_lock = fd;
            return true;
        }
        ::close(fd);
    }
}

// The lock file is removed while it is still held, so that the next holder
// (which checks that the name still leads to the file it locked) never
// shares it with a third.
void StoreFile::unlock()
{
    if (m_lock < 0)
        return;
    ::unlinkat(m_folder, QByteArray(m_name + ".lock").constData(), 0);
    ::close(std::exchange(m_lock, -1));
}

void StoreFile::replace(const QByteArray &bytes)
{
    if (m_lock < 0)
        fail(QStringLiteral("it is written without its lock."));
    NewFile file(m_folder, m_path, m_action);
    struct stat old {};
    // The store keeps its permissions, and its owner where this user may
    // give it.
    if (::fstatat(m_folder, m_name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
        (void)::fchown(file.descriptor(), old.st_uid, old.st_gid);
        ::fchmod(file.descriptor(), old.st_mode & 0777);
    }
    file.write(bytes.constData(), bytes.size());
    file.sync();
    file.replace(m_name);
}

void SetBeforeLockOpenForTests(void (*hook)(const QString &lockFile))
{
    g_beforeLockOpen = hook;
}

} // namespace peelmark
