#include "platform/pinnedfolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace peelmark {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::atomic<bool> g_unnamedFilesAllowed{true};

// A file created without a name is given one through its /proc entry, which
// needs no privilege (unlike linkat's AT_EMPTY_PATH).
bool CanCreateUnnamedFiles()
{
    static const bool procMounted = ::access("/proc/self/fd", X_OK) == 0;
    return procMounted && g_unnamedFilesAllowed;
}

QByteArray TemporaryName()
{
    return ".peelmark-" + QByteArray::number(::getpid()) + '-'
        + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
}

// Whether a name is one TemporaryName gives.
bool IsTemporaryName(const QByteArray &name)
{
    static constexpr char prefix[] = ".peelmark-";
    if (!name.startsWith(prefix) || !name.endsWith(".tmp"))
        return false;
    const QByteArray middle = name.mid(sizeof prefix - 1, name.size() - (sizeof prefix - 1) - 4);
    const qsizetype dash = middle.indexOf('-');
    if (dash <= 0 || dash == middle.size() - 1)
        return false;
    for (const char c : middle.left(dash))
        if (c < '0' || c > '9')
            return false;
    for (const char c : middle.mid(dash + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// Whether the temporary `name` in `folder` is this user's and its writer has
// ended: a writer holds a lock on its temporary for as long as it lives,
// whichever machine or PID namespace it runs in. Never follows a link.
bool TemporaryIsDead(int folder, const char *name)
{
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    const bool dead = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
                      && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return dead;
}

// Removes the temporary files that writers which have since ended left in the
// folder (a run killed while it wrote). A live writer's files are never
// touched. Each folder is looked at once per process; a folder is known by
// its device, inode and time of birth where the file system keeps one (a
// folder removed and made again may get the old inode).
void RemoveDeadTemporaries(int folder)
{
    struct statx info {};
    if (::statx(folder, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &info) != 0)
        return;
    {
        static std::mutex mutex;
        static std::set<std::tuple<quint64, quint64, qint64, quint32>> seen;
        std::lock_guard lock(mutex);
        const bool born = (info.stx_mask & STATX_BTIME) != 0;
        const std::tuple<quint64, quint64, qint64, quint32> id{
            (quint64(info.stx_dev_major) << 32) | info.stx_dev_minor, info.stx_ino,
            born ? info.stx_btime.tv_sec : 0, born ? info.stx_btime.tv_nsec : 0};
        if (!seen.insert(id).second)
            return;
    }
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return;
    DIR *dir = ::fdopendir(listed);
    if (!dir) {
        ::close(listed);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (IsTemporaryName(name) && TemporaryIsDead(folder, entry->d_name))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(dir);
}

} // namespace

PinnedFolder::PinnedFolder(int fd, QString path)
    : m_fd(fd), m_path(std::move(path))
{
}

PinnedFolder::PinnedFolder(PinnedFolder &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path))
{
}

PinnedFolder &PinnedFolder::operator=(PinnedFolder &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

PinnedFolder::~PinnedFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

PinnedFolder PinnedFolder::open(const QString &path, bool create)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (path.trimmed().isEmpty())
        fail(QStringLiteral("No output directory is given."));
    const QByteArray encoded = QFile::encodeName(path);
    if (create) {
        // std::filesystem rather than QDir::mkpath: it says why a folder
        // could not be made, which the user needs to put it right.
        std::error_code error;
        const std::filesystem::path folder(encoded.toStdString());
        if (!std::filesystem::is_directory(folder, error)) {
            std::filesystem::create_directories(folder, error);
            if (error)
                fail(QStringLiteral("Cannot create the output directory \"%1\": %2.")
                         .arg(shown, QString::fromStdString(error.message())));
        }
    }
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOTDIR)
            fail(QStringLiteral("The output \"%1\" is not a folder.").arg(shown));
        fail(QStringLiteral("Cannot open the output directory \"%1\": %2").arg(shown, systemMessage(error)));
    }
    return PinnedFolder(fd, path);
}

PinnedFolder PinnedFolder::tryOpen(const QString &path)
{
    return PinnedFolder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), path);
}

PinnedFolder PinnedFolder::child(const QByteArray &name) const
{
    const QString path = m_path + QLatin1Char('/') + QFile::decodeName(name);
    const QString shown = QDir::toNativeSeparators(path);
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
        fail(QStringLiteral("Cannot create folder \"%1\": the name is not a folder's name.").arg(shown));
    if (::mkdirat(m_fd, name.constData(), 0777) != 0 && errno != EEXIST)
        fail(QStringLiteral("Cannot create folder \"%1\": %2").arg(shown, systemMessage(errno)));
    const int fd = ::openat(m_fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat entry {};
        if (::fstatat(m_fd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(entry.st_mode))
                fail(QStringLiteral("\"%1\" in the output folder is a link; nothing is written through it.").arg(shown));
            if (!S_ISDIR(entry.st_mode))
                fail(QStringLiteral("\"%1\" in the output folder is not a folder.").arg(shown));
        }
        fail(QStringLiteral("Cannot open folder \"%1\": %2").arg(shown, systemMessage(error)));
    }
    return PinnedFolder(fd, path);
}

NewFile::NewFile(int folder, const QString &shownName, const QString &action)
    : m_folder(folder), m_shownName(shownName), m_action(action)
{
    if (CanCreateUnnamedFiles()) {
        m_fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (m_fd >= 0)
            return;
        // Only a file system without unnamed files takes the named road.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            fail(errno);
    }
    RemoveDeadTemporaries(folder);
    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_temporary = TemporaryName();
        m_fd = ::openat(folder, m_temporary.constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (m_fd < 0 && (errno != EEXIST || attempt == 100)) {
            const int error = errno;
            m_temporary.clear();
            fail(error);
        }
    }
    // Held until the file is placed or dropped: another run sees that its
    // writer lives (see TemporaryIsDead).
    ::flock(m_fd, LOCK_EX | LOCK_NB);
}

NewFile::~NewFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_placed && !m_temporary.isEmpty())
        ::unlinkat(m_folder, m_temporary.constData(), 0);
}

void NewFile::setUnnamedFilesAllowed(bool allowed)
{
    g_unnamedFilesAllowed = allowed;
}

void NewFile::fail(int error) const
{
    peelmark::fail(QStringLiteral("%1 \"%2\": %3").arg(m_action, m_shownName, systemMessage(error)));
}

void NewFile::write(const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(errno);
        }
        data += written;
        size -= written;
    }
}

void NewFile::sync()
{
    if (::fsync(m_fd) != 0 && errno != EINVAL)
        fail(errno);
}

void NewFile::closeFile()
{
    if (m_fd < 0)
        return;
    // Some file systems (NFS) report a failed write only here.
    const int result = ::close(std::exchange(m_fd, -1));
    if (result != 0 && errno != EINTR)
        fail(errno);
}

// An unnamed file gets a temporary name (a name can only be replaced by a
// rename, and only a named file can be renamed). A writer killed right here
// leaves it for the next writer in the folder to remove.
QByteArray NewFile::linkTemporarily()
{
    if (!m_temporary.isEmpty())
        return m_temporary;
    RemoveDeadTemporaries(m_folder);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
    for (int attempt = 0;; ++attempt) {
        const QByteArray name = TemporaryName();
        if (::linkat(AT_FDCWD, self.constData(), m_folder, name.constData(), AT_SYMLINK_FOLLOW) == 0) {
            m_temporary = name;
            return m_temporary;
        }
        if (errno != EEXIST || attempt == 100)
            fail(errno);
    }
}

void NewFile::replace(const QByteArray &name)
{
    linkTemporarily();
    closeFile();
    if (::renameat(m_folder, m_temporary.constData(), m_folder, name.constData()) != 0)
        fail(errno);
    m_placed = true;
}

bool NewFile::placeIfFree(const QByteArray &name)
{
    if (m_temporary.isEmpty()) {
        // A hard link fails on any entry of that name, a broken link
        // included, and never follows one.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        if (::linkat(AT_FDCWD, self.constData(), m_folder, name.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                return false;
            fail(errno);
        }
        m_placed = true;
        try {
            closeFile();
        } catch (...) {
            ::unlinkat(m_folder, name.constData(), 0);
            throw;
        }
        return true;
    }
    closeFile();
    // The no-replace rename fails on any entry of that name as the link does.
    if (::renameat2(m_folder, m_temporary.constData(), m_folder, name.constData(), RENAME_NOREPLACE) == 0) {
        m_placed = true;
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        fail(errno);
    // A file system without the no-replace rename.
    if (::linkat(m_folder, m_temporary.constData(), m_folder, name.constData(), 0) != 0) {
        if (errno == EEXIST)
            return false;
        fail(errno);
    }
    ::unlinkat(m_folder, m_temporary.constData(), 0);
    m_placed = true;
    return true;
}

} // namespace peelmark
