#include "online/updatestore.h"

#include "platform/storefile.h"
#include "settings/datafolder.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QSettings>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace peelmark {

namespace {

const QString kSection = QStringLiteral("Settings/");

// How long a write waits for another copy of the program to finish its own.
constexpr int kLockWaitMs = 5000;

// The folder names of the private copies below, "<prefix><pid>-<random>".
constexpr char kCopyPrefix[] = "peelmark-update-settings-";

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Where QSettings keeps organisation "TARNELO", application "Peelmark" for
// the user, unless a file is given; empty when the user has no folder for it.
QString StorePath(const QString &fileName)
{
    if (!fileName.isEmpty())
        return fileName;
    const QString config = UserConfigFolder();
    return config.isEmpty() ? QString() : config + QStringLiteral("/TARNELO/Peelmark.conf");
}

// Removes the copies that runs which have since ended left in `folder` (one
// killed while it wrote). A run holds a lock on its copy's folder for as long
// as the copy lives, wherever it runs (another PID namespace, another machine
// on a shared folder): only folders of this user whose lock can be taken are
// removed, never through a link. Each folder is looked at once per process.
void RemoveDeadCopies(const QString &folder)
{
    static QMutex mutex;
    static QSet<QString> seen;
    {
        const QMutexLocker lock(&mutex);
        if (seen.contains(folder))
            return;
        seen.insert(folder);
    }
    const QStringList copies = QDir(folder).entryList({QString::fromLatin1(kCopyPrefix) + u'*'},
                                                      QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : copies) {
        const QString path = folder + u'/' + name;
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info {};
        const bool dead = ::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (dead)
            QDir(path).removeRecursively();
        ::close(fd);
    }
}

// QSettings reads and writes only files it opens by name itself, through
// links and with temporary and lock files of its own beside them. It keeps
// the store's format here, but works on a copy in a private folder (mode
// 0700, removed afterwards); the store's own file is read and replaced only
// through StoreFile.
class SettingsCopy
{
public:
    // `bytes`: the store's contents, std::nullopt when it has no file yet.
    // `action` and `path` are for messages.
    SettingsCopy(const std::optional<QByteArray> &bytes, const QString &action, const QString &path)
        : m_action(action), m_path(path)
    {
        const QString temporary = QDir::tempPath();
        RemoveDeadCopies(temporary);
        QByteArray folder = QFile::encodeName(temporary) + '/' + kCopyPrefix + QByteArray::number(::getpid())
            + "-XXXXXX";
        if (!::mkdtemp(folder.data()))
            failWith(QStringLiteral("cannot create a folder in \"%1\": %2")
                         .arg(QDir::toNativeSeparators(temporary), QString::fromLocal8Bit(std::strerror(errno))));
        m_folder = QFile::decodeName(folder);
        // Held while the copy lives: see RemoveDeadCopies.
        m_lock = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_lock >= 0)
            ::flock(m_lock, LOCK_EX | LOCK_NB);
        const QString file = m_folder + QStringLiteral("/Peelmark.conf");
        if (bytes) {
            QFile copy(file);
            if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly) || copy.write(*bytes) != bytes->size()
                || !copy.flush())
                failWith(copy.errorString());
        }
        m_settings = std::make_unique<QSettings>(file, QSettings::NativeFormat);
    }
    SettingsCopy(const SettingsCopy &) = delete;
    SettingsCopy &operator=(const SettingsCopy &) = delete;
    ~SettingsCopy()
    {
        m_settings.reset();
        if (!m_folder.isEmpty())
            QDir(m_folder).removeRecursively();
        if (m_lock >= 0)
            ::close(m_lock);
    }

    QSettings &settings() { return *m_settings; }

    // The copy's bytes with the changes made through settings().
    QByteArray bytes()
    {
        m_settings->sync();
        if (m_settings->status() != QSettings::NoError)
            failWith(QStringLiteral("its contents cannot be read."));
        QFile copy(m_settings->fileName());
        if (!copy.open(QIODevice::ReadOnly))
            failWith(copy.errorString());
        return copy.readAll();
    }

private:
    [[noreturn]] void failWith(const QString &reason) const
    {
        fail(QStringLiteral("%1 \"%2\": %3").arg(m_action, m_path, reason));
    }

    QString m_action;
    QString m_path;
    QString m_folder;
    int m_lock = -1;
    std::unique_ptr<QSettings> m_settings;
};

const QString kReading = QStringLiteral("Cannot read the update settings");
const QString kWriting = QStringLiteral("Cannot write the update settings");

} // namespace

UpdateStateStore::UpdateStateStore(const QString &fileName)
    : m_fileName(StorePath(fileName))
{
    if (m_fileName.isEmpty())
        fail(QStringLiteral("The update settings cannot be kept: the user has no home folder."));
    SettingsCopy copy(StoreFile(m_fileName, kReading).read(), kReading, m_fileName);
    if (copy.settings().status() != QSettings::NoError)
        fail(QStringLiteral("The update settings \"%1\" cannot be read.").arg(m_fileName));
}

QString UpdateStateStore::readString(const QString &key, const QString &defaultValue) const
{
    try {
        SettingsCopy copy(StoreFile(m_fileName, kReading).read(), kReading, m_fileName);
        const QVariant value = copy.settings().value(kSection + key);
        return value.isValid() ? value.toString() : defaultValue;
    } catch (const std::runtime_error &) {
        return defaultValue;
    }
}

int UpdateStateStore::readInteger(const QString &key, int defaultValue) const
{
    bool isNumber = false;
    const int number = readString(key).toInt(&isNumber);
    return isNumber ? number : defaultValue;
}

bool UpdateStateStore::writeString(const QString &key, const QString &value)
{
    try {
        // Under the lock the file is read again, so that a change another
        // copy of the program made meanwhile is kept.
        StoreFile file(m_fileName, kWriting);
        file.lock(true, kLockWaitMs);
        SettingsCopy copy(file.read(), kWriting, m_fileName);
        copy.settings().setValue(kSection + key, value);
        file.replace(copy.bytes());
    } catch (const std::runtime_error &error) {
        m_lastError = QString::fromUtf8(error.what());
        return false;
    }
    m_lastError.clear();
    return true;
}

QByteArray UpdateStateStore::fileContents(const QString &fileName)
{
    const QString path = StorePath(fileName);
    if (path.isEmpty())
        return {};
    try {
        return StoreFile(path, kReading).read().value_or(QByteArray());
    } catch (const std::runtime_error &) {
        return {};
    }
}

bool UpdateStateStore::writeInteger(const QString &key, int value)
{
    return writeString(key, QString::number(value));
}

} // namespace peelmark
