// settings.ini and Peelmark.conf are written only as regular files: a link to
// a regular file is followed and its target replaced, anything else is
// refused with an error that names the file, a folder that cannot be written
// says why at once, and a save killed half way leaves nothing for long.
#include "online/updatestore.h"
#include "platform/pinnedfolder.h"
#include "platform/storefile.h"
#include "settings/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace peelmark {
namespace {

QByteArray Encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Saves `value` under one key; returns the error the user is shown, empty
// when it was saved. Each store reports as the program does: the settings
// by an exception from the flush, the update state by one from opening the
// store or by a failed write and its lastError().
QString SaveSetting(const QString &path, const QString &value)
{
    try {
        const std::unique_ptr<SettingsStore> store = OpenSettingsStore(path);
        store->writeString(QStringLiteral("Settings"), QStringLiteral("Key"), value);
        store->flush();
        return {};
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
}

QString SaveUpdateState(const QString &path, const QString &value)
{
    try {
        UpdateStateStore store(path);
        return store.writeString(QStringLiteral("Key"), value) ? QString() : store.lastError();
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
}

QString ReadSetting(const QString &path)
{
    return SettingsStore(path).readString(QStringLiteral("Settings"), QStringLiteral("Key"), QStringLiteral("<none>"));
}

QString ReadUpdateState(const QString &path)
{
    return UpdateStateStore(path).readString(QStringLiteral("Key"), QStringLiteral("<none>"));
}

const struct Store {
    const char *file;
    QString (*save)(const QString &path, const QString &value);
    QString (*read)(const QString &path);
} kStores[] = {
    {"settings.ini", SaveSetting, ReadSetting},
    {"Peelmark.conf", SaveUpdateState, ReadUpdateState},
};

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// What is in the folder, and below it: each entry's kind, and a regular
// file's bytes or a link's target.
QStringList Snapshot(const QString &folder)
{
    QStringList result;
    for (const QString &name : Entries(folder)) {
        const QString path = folder + u'/' + name;
        struct stat info {};
        if (::lstat(Encoded(path).constData(), &info) != 0) {
            result << name + QStringLiteral(": gone");
        } else if (S_ISLNK(info.st_mode)) {
            result << name + QStringLiteral(": link to ") + QFileInfo(path).symLinkTarget();
        } else if (S_ISCHR(info.st_mode)) {
            result << name
                    + QStringLiteral(": character device %1,%2").arg(major(info.st_rdev)).arg(minor(info.st_rdev));
        } else if (S_ISFIFO(info.st_mode)) {
            result << name + QStringLiteral(": FIFO");
        } else if (S_ISDIR(info.st_mode)) {
            result << name + QStringLiteral(": folder {") + Snapshot(path).join(u'|') + u'}';
        } else {
            QFile file(path);
            result << name + QStringLiteral(": file ")
                    + QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
        }
    }
    return result;
}

// A child process that starts a file in `folder`, writes some of it and is
// killed there.
void KilledWhileWriting(const QString &folder)
{
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(Encoded(folder).constData(), O_RDONLY | O_DIRECTORY);
        NewFile file(fd, QStringLiteral("half"));
        file.write("half of it", 10);
        ::raise(SIGKILL);
        ::_exit(1);
    }
    ::waitpid(child, nullptr, 0);
}

// Watches a lock file that the test holds for another program's attempts to
// take it: each attempt opens the file, finds it locked and closes it again.
class LockAttempts
{
public:
    explicit LockAttempts(const QString &lockFile)
        : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (m_fd >= 0 && ::inotify_add_watch(m_fd, Encoded(lockFile).constData(), IN_OPEN | IN_CLOSE) < 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    LockAttempts(const LockAttempts &) = delete;
    LockAttempts &operator=(const LockAttempts &) = delete;
    ~LockAttempts()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool isValid() const { return m_fd >= 0; }

    // Blocks until the file was opened and closed again (one attempt that
    // found the lock held): true; false when `work` ended first or nothing
    // came within a minute.
    template <class Result>
    bool waitForOne(const std::future<Result> &work)
    {
        bool opened = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            // The events are looked at a few times a second, so that work
            // that ends without trying the lock is noticed too.
            pollfd events{m_fd, POLLIN, 0};
            const int ready = ::poll(&events, 1, 200);
            if (ready < 0 && errno != EINTR)
                return false;
            if (ready > 0) {
                alignas(inotify_event) char buffer[4096];
                const ssize_t size = ::read(m_fd, buffer, sizeof buffer);
                for (ssize_t at = 0; at < size;) {
                    const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                    if (event->mask & IN_OPEN)
                        opened = true;
                    else if (opened && (event->mask & IN_CLOSE))
                        return true;
                    at += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
            if (work.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
                return false;
        }
        return false;
    }

private:
    int m_fd = -1;
};

// The FIFOs and devices in a folder (not below it), watched for opens: a
// store never opens one, not even to look at it and close it again.
class NodeOpens
{
public:
    explicit NodeOpens(const QString &folder)
        : m_fd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        for (const QString &name : Entries(folder)) {
            struct stat info {};
            if (m_fd < 0 || ::lstat(Encoded(folder + u'/' + name).constData(), &info) != 0
                || !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)))
                continue;
            if (::inotify_add_watch(m_fd, Encoded(folder + u'/' + name).constData(), IN_OPEN | IN_DONT_FOLLOW) < 0) {
                ::close(m_fd);
                m_fd = -1;
            }
        }
    }
    NodeOpens(const NodeOpens &) = delete;
    NodeOpens &operator=(const NodeOpens &) = delete;
    ~NodeOpens()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool isValid() const { return m_fd >= 0; }

    // Whether any of them was opened so far.
    bool anyOpened() const
    {
        alignas(inotify_event) char buffer[4096];
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd = -1;
};

// Puts a link to a file that does not exist yet at the lock file's name,
// after the store looked at the name and before it opens it.
void PlantLinkToVictim(const QString &lockFile)
{
    EXPECT_EQ(::symlink("victim", Encoded(lockFile).constData()), 0) << std::strerror(errno);
}

class StoreFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("data")));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("tmp")));
        // Neither store writes anything to the temporary folder.
        m_oldTemporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", Encoded(temporary()));
    }
    void TearDown() override
    {
        EXPECT_EQ(Entries(temporary()), QStringList()) << "nothing is written to the shared temporary folder";
        qputenv("TMPDIR", m_oldTemporary);
        NewFile::setUnnamedFilesAllowed(true);
        SetBeforeLockOpenForTests(nullptr);
    }

    QString data() const { return m_dir.filePath(QStringLiteral("data")); }
    QString temporary() const { return m_dir.filePath(QStringLiteral("tmp")); }

    QTemporaryDir m_dir;
    QByteArray m_oldTemporary;
};

TEST_F(StoreFilesTest, ALinkToARegularFileIsFollowedAndItsTargetReplaced)
{
    for (const Store &store : kStores) {
        SCOPED_TRACE(store.file);
        const QString folder = data() + u'/' + QLatin1String(store.file) + QStringLiteral(".d");
        const QString elsewhere = folder + QStringLiteral("/elsewhere");
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        const QString target = elsewhere + QStringLiteral("/kept.txt");
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("[Settings]\nOld=kept\n");
        }
        ASSERT_EQ(::chmod(Encoded(target).constData(), 0640), 0);
        const QString path = folder + u'/' + QLatin1String(store.file);
        ASSERT_EQ(::symlink("elsewhere/kept.txt", Encoded(path).constData()), 0);

        EXPECT_EQ(store.save(path, QStringLiteral("new")), QString());

        EXPECT_TRUE(QFileInfo(path).isSymLink()) << "the link stays";
        EXPECT_EQ(QFile::symLinkTarget(path), target);
        EXPECT_EQ(store.read(path), QStringLiteral("new"));
        EXPECT_EQ(store.read(target), QStringLiteral("new")) << "the target holds it";
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("Old=kept")) << "the rest of the file is kept";
        struct stat info {};
        ASSERT_EQ(::stat(Encoded(target).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0640u) << "the target's permissions are kept";
        EXPECT_EQ(Entries(elsewhere), QStringList{QStringLiteral("kept.txt")}) << "nothing else in its folder";
        QStringList expected{QLatin1String(store.file), QStringLiteral("elsewhere")};
        expected.sort();
        EXPECT_EQ(Entries(folder), expected);
    }
}

TEST_F(StoreFilesTest, AnythingButARegularFileIsRefusedByNameAndLeftAsItIs)
{
    auto device = [](const QString &path) {
        // The numbers of /dev/null: harmless even if it were written.
        return ::mknod(Encoded(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    };
    auto fifo = [](const QString &path) { return ::mkfifo(Encoded(path).constData(), 0666) == 0; };
    auto folder = [](const QString &path) { return QDir().mkdir(path); };
    auto linkTo = [](const QString &path, const char *target) {
        return ::symlink(target, Encoded(path).constData()) == 0;
    };
    const struct {
        const char *why;
        // Puts the case in place; `store` is the store's path in `dir`.
        std::function<bool(const QString &dir, const QString &store)> make;
    } cases[] = {
        {"a link to a device", [&](const QString &dir, const QString &store) {
             return device(dir + QStringLiteral("/device")) && linkTo(store, "device");
         }},
        {"a link to a FIFO, which must not be waited on", [&](const QString &dir, const QString &store) {
             return fifo(dir + QStringLiteral("/fifo")) && linkTo(store, "fifo");
         }},
        {"a link to a folder", [&](const QString &dir, const QString &store) {
             return folder(dir + QStringLiteral("/folder")) && linkTo(store, "folder");
         }},
        {"a link that leads nowhere", [&](const QString &, const QString &store) { return linkTo(store, "missing"); }},
        {"a device in its place", [&](const QString &, const QString &store) { return device(store); }},
        {"a FIFO in its place", [&](const QString &, const QString &store) { return fifo(store); }},
        {"a folder in its place", [&](const QString &, const QString &store) { return folder(store); }},
        {"a lock file that is a link to a text file", [&](const QString &dir, const QString &store) {
             QFile notes(dir + QStringLiteral("/notes.txt"));
             return notes.open(QIODevice::WriteOnly) && notes.write("line one\nline two\n") > 0
                 && linkTo(store + QStringLiteral(".lock"), "notes.txt");
         }},
        {"a lock file that is a FIFO", [&](const QString &, const QString &store) {
             return fifo(store + QStringLiteral(".lock"));
         }},
        {"a lock file that is a device", [&](const QString &, const QString &store) {
             return device(store + QStringLiteral(".lock"));
         }},
    };
    int row = 0;
    for (const auto &c : cases) {
        for (const Store &store : kStores) {
            SCOPED_TRACE(std::string(c.why) + ", " + store.file);
            const QString dir = data() + QStringLiteral("/case%1").arg(row++);
            ASSERT_TRUE(QDir().mkpath(dir));
            const QString path = dir + u'/' + QLatin1String(store.file);
            ASSERT_TRUE(c.make(dir, path)) << "could not make the case: " << std::strerror(errno);
            const QStringList before = Snapshot(dir);
            const NodeOpens opens(dir);
            ASSERT_TRUE(opens.isValid()) << std::strerror(errno);

            const QString error = store.save(path, QStringLiteral("new"));

            EXPECT_TRUE(error.contains(path)) << "names the file: " << qPrintable(error);
            EXPECT_FALSE(error.contains(QStringLiteral("held by another program"))) << qPrintable(error);
            EXPECT_EQ(Snapshot(dir), before) << "nothing written, nothing replaced";
            EXPECT_FALSE(opens.anyOpened()) << "a FIFO or a device is refused without being opened";
        }
    }
}

// The lock file's name is looked at before it is opened; a link put there
// in between is refused by the open itself, and nothing is created where it
// leads.
TEST_F(StoreFilesTest, ALockFileThatBecomesALinkBeforeItIsOpenedIsNotFollowed)
{
    SetBeforeLockOpenForTests(PlantLinkToVictim);
    for (const Store &store : kStores) {
        SCOPED_TRACE(store.file);
        const QString dir = data() + u'/' + QLatin1String(store.file) + QStringLiteral(".d");
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString path = dir + u'/' + QLatin1String(store.file);

        const QString error = store.save(path, QStringLiteral("new"));

        EXPECT_TRUE(error.contains(path + QStringLiteral(".lock")) && error.contains(QLatin1String("a link")))
            << qPrintable(error);
        EXPECT_EQ(Entries(dir), QStringList{QLatin1String(store.file) + QStringLiteral(".lock")})
            << "the victim is not created, nor the store";
    }
}

TEST_F(StoreFilesTest, AFolderThatCannotBeWrittenSaysWhyAtOnce)
{
    const QString disk = data() + QStringLiteral("/read-only");
    ASSERT_TRUE(QDir().mkpath(disk));
    if (::mount("tmpfs", Encoded(disk).constData(), "tmpfs", MS_RDONLY, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small file system is not permitted here";
    QStringList errors;
    for (const Store &store : kStores)
        errors << store.save(disk + u'/' + QLatin1String(store.file), QStringLiteral("new"));
    ::umount(Encoded(disk).constData());

    for (int i = 0; i < errors.size(); ++i) {
        SCOPED_TRACE(kStores[i].file);
        // The lock is never waited for: only a lock that another program
        // holds is, and it is reported as such.
        EXPECT_TRUE(errors[i].contains(QLatin1String(kStores[i].file))) << qPrintable(errors[i]);
        EXPECT_TRUE(errors[i].contains(QString::fromLocal8Bit(std::strerror(EROFS)))) << qPrintable(errors[i]);
        EXPECT_FALSE(errors[i].contains(QStringLiteral("held by another program"))) << qPrintable(errors[i]);
    }
}

TEST_F(StoreFilesTest, ALockHeldByAnotherCopyIsWaitedForAndThenTaken)
{
    for (const Store &store : kStores) {
        SCOPED_TRACE(store.file);
        const QString path = data() + u'/' + QLatin1String(store.file);
        const int held = ::open(Encoded(path + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT, 0666);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        LockAttempts attempts(path + QStringLiteral(".lock"));
        ASSERT_TRUE(attempts.isValid()) << std::strerror(errno);
        // The save runs beside the test, which lets the lock go only once
        // the save has tried it and found it held, however long that takes.
        std::future<QString> saved =
            std::async(std::launch::async, [&store, path] { return store.save(path, QStringLiteral("new")); });
        const bool tried = attempts.waitForOne(saved);
        ::close(held);
        const QString error = saved.get();
        ASSERT_TRUE(tried) << "the save never tried the lock: " << qPrintable(error);

        EXPECT_EQ(error, QString());
        EXPECT_EQ(store.read(path), QStringLiteral("new"));
        EXPECT_FALSE(QFile::exists(path + QStringLiteral(".lock"))) << "the lock goes with the save";
    }
}

TEST_F(StoreFilesTest, ASaveKilledHalfWayLeavesNothingAfterTheNextSave)
{
    int row = 0;
    for (const bool unnamed : {true, false}) {
        for (const Store &store : kStores) {
            SCOPED_TRACE(std::string(store.file) + (unnamed ? ", files without a name" : ", named temporaries"));
            const QString dir = data() + QStringLiteral("/killed%1").arg(row++);
            ASSERT_TRUE(QDir().mkpath(dir));
            const QString path = dir + u'/' + QLatin1String(store.file);

            // A file size limit kills the child while it writes (as it would
            // for root too); no core file is written.
            const pid_t child = ::fork();
            if (child == 0) {
                NewFile::setUnnamedFilesAllowed(unnamed);
                ::signal(SIGXFSZ, SIG_DFL);
                sigset_t signals;
                sigemptyset(&signals);
                sigaddset(&signals, SIGXFSZ);
                ::sigprocmask(SIG_UNBLOCK, &signals, nullptr);
                const rlimit none{0, 0};
                ::setrlimit(RLIMIT_CORE, &none);
                const rlimit small{4096, 4096};
                ::setrlimit(RLIMIT_FSIZE, &small);
                store.save(path, QString(256 * 1024, u'x'));
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
            if (!unnamed)
                KilledWhileWriting(dir);
            ASSERT_NE(Entries(dir), QStringList()) << "the killed save left something to clear";

            NewFile::setUnnamedFilesAllowed(unnamed);
            EXPECT_EQ(store.save(path, QStringLiteral("after")), QString());
            EXPECT_EQ(Entries(dir), QStringList{QLatin1String(store.file)});
            EXPECT_EQ(store.read(path), QStringLiteral("after"));
        }
    }
}

// A store far larger than the program ever writes is refused before it is
// read, by reading and by writing, and kept as it is.
TEST_F(StoreFilesTest, AStoreLargerThanAnyTheProgramWritesIsRefusedAndKept)
{
    const QByteArray large = "[Settings]\nKey=kept\n" + QByteArray(1 << 20, ';');
    for (const Store &store : kStores) {
        SCOPED_TRACE(store.file);
        const QString path = data() + u'/' + QLatin1String(store.file);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(large), large.size());
        }
        EXPECT_THROW(store.read(path), std::runtime_error);
        const QString error = store.save(path, QStringLiteral("new"));
        EXPECT_TRUE(error.contains(path) && error.contains(QLatin1String("larger than 1 MiB"))) << qPrintable(error);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), large);
    }
}

TEST_F(StoreFilesTest, TheUpdateStateIsKeptInQSettingsFormat)
{
    const QString path = data() + QStringLiteral("/Peelmark.conf");
    const QString reference = data() + QStringLiteral("/reference.conf");
    const QStringList values = {QStringLiteral("12/16/2026"), QStringLiteral(" a;b "), QStringLiteral("x=y"),
                                QStringLiteral("@at"), QStringLiteral("2026. 12. 16."), QStringLiteral("\u00fc\u4e2d"),
                                QStringLiteral("tab\there")};
    UpdateStateStore store(path);
    {
        QSettings settings(reference, QSettings::NativeFormat);
        settings.setValue(QStringLiteral("Other/Kept"), QStringLiteral("1"));
    }
    QFile::copy(reference, path);
    for (int i = 0; i < values.size(); ++i) {
        const QString key = QStringLiteral("Key%1").arg(i);
        ASSERT_TRUE(store.writeString(key, values[i])) << qPrintable(store.lastError());
        QSettings(reference, QSettings::NativeFormat).setValue(QStringLiteral("Settings/") + key, values[i]);
        EXPECT_EQ(store.readString(key), values[i]);
    }
    EXPECT_EQ(UpdateStateStore::fileContents(path), UpdateStateStore::fileContents(reference));
}

} // namespace
} // namespace peelmark
