// Loading from and saving to what is not a plain regular file: pipes, FIFOs,
// devices, hard links, redirections, a full disk, and inputs over the limit.
#include "text/document.h"
#include "text/textfile.h"

#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace peelmark;

namespace {

const QStringList kLines = {u"Café"_qs, u""_qs, u"€ end"_qs};
const QByteArray kSaved = "Caf\xC3\xA9\r\n\r\n\xE2\x82\xAC end\r\n";

std::string saveError(const QString &fileName, const QStringList &lines = kLines)
{
    try {
        Document document;
        document.setLines(lines);
        SaveTextToFile(fileName, document.text());
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return {};
}

QByteArray encoded(const QString &name)
{
    return QFile::encodeName(name);
}

// Reads a FIFO to its end on a thread of its own.
class FifoReader
{
public:
    explicit FifoReader(const QString &fifo)
        : m_thread([this, fifo] {
              QFile file(fifo);
              if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                  m_bytes = file.readAll();
          })
    {
    }
    QByteArray finish()
    {
        m_thread.join();
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    std::thread m_thread;
};

// Writes bytes into a FIFO, or without end when `endless`, on a thread of its
// own; stops when the reader goes away.
class FifoWriter
{
public:
    FifoWriter(const QString &fifo, QByteArray bytes, bool endless = false)
        : m_thread([fifo, bytes, endless] {
              const int fd = ::open(encoded(fifo).constData(), O_WRONLY);
              if (fd < 0)
                  return;
              do {
                  if (::write(fd, bytes.constData(), size_t(bytes.size())) < 0)
                      break;
              } while (endless);
              ::close(fd);
          })
    {
    }
    ~FifoWriter() { m_thread.join(); }

private:
    std::thread m_thread;
};

class FileTargetsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); } // a reader that stops early

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString fifo(const QString &name) const
    {
        const QString file = path(name);
        EXPECT_EQ(mkfifo(encoded(file).constData(), 0600), 0);
        return file;
    }

    QTemporaryDir m_dir;
};

TEST_F(FileTargetsTest, SavesIntoEveryKindOfTarget)
{
    // A new file and a single-link file are replaced through a temporary file.
    const QString fresh = path(u"new.txt"_qs);
    EXPECT_EQ(saveError(fresh), "");
    EXPECT_EQ(test::ReadTestFile(fresh), kSaved);
    const QString single = test::WriteTestFile(path(u"single.txt"_qs), "old text that is longer than the new");
    ASSERT_EQ(::chmod(encoded(single).constData(), 0640), 0);
    EXPECT_EQ(saveError(single), "");
    EXPECT_EQ(test::ReadTestFile(single), kSaved);
    struct stat replaced {};
    ASSERT_EQ(::stat(encoded(single).constData(), &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 07777, 0640u) << "the replaced file keeps its permissions";

    // A link to a file is followed: the file gets the text, the link stays.
    const QString target = test::WriteTestFile(path(u"target.txt"_qs), "old");
    const QString link = path(u"link.txt"_qs);
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(saveError(link), "");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(test::ReadTestFile(target), kSaved);

    // A hard link keeps sharing the file: both names see the new text.
    const QString linked = test::WriteTestFile(path(u"linked.txt"_qs), "old text that is longer than the new");
    const QString other = path(u"other-link.txt"_qs);
    ASSERT_EQ(::link(encoded(linked).constData(), encoded(other).constData()), 0);
    EXPECT_EQ(saveError(linked), "");
    EXPECT_EQ(test::ReadTestFile(other), kSaved);
    EXPECT_EQ(test::ReadTestFile(linked), kSaved);

    // A FIFO stays a FIFO and its reader gets the text.
    const QString pipe = fifo(u"out.fifo"_qs);
    FifoReader reader(pipe);
    EXPECT_EQ(saveError(pipe), "");
    EXPECT_EQ(reader.finish(), kSaved);
    struct stat info {};
    ASSERT_EQ(::stat(encoded(pipe).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    // Only the test's own temporary folder is written to.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 7)
        << "no temporary file left behind";
}

TEST_F(FileTargetsTest, SavesIntoCharacterDevicesOfItsOwn)
{
    // Devices like /dev/null and /dev/full, made in the test's folder.
    const QString null = path(u"null"_qs);
    const QString full = path(u"full"_qs);
    if (::mknod(encoded(null).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0
        || ::mknod(encoded(full).constData(), S_IFCHR | 0600, makedev(1, 7)) != 0)
        GTEST_SKIP() << "creating device nodes is not permitted here";

    EXPECT_EQ(saveError(null), "");
    struct stat info {};
    ASSERT_EQ(::stat(encoded(null).constData(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the device is not replaced by a file";

    const std::string error = saveError(full);
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    ASSERT_EQ(::stat(encoded(full).constData(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(FileTargetsTest, WritesThroughAnInheritedDescriptor)
{
    // What /dev/stdout names when the shell redirects into a file: ">" gives
    // an empty file, ">>" one whose content must stay.
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? ">>" : ">");
        const QString target = test::WriteTestFile(path(u"redirected.txt"_qs), "earlier lines\n");
        const int fd = ::open(encoded(target).constData(), O_WRONLY | (append ? O_APPEND : O_TRUNC));
        ASSERT_GE(fd, 0);
        EXPECT_EQ(saveError(u"/proc/self/fd/"_qs + QString::number(fd)), "");
        ::close(fd);
        EXPECT_EQ(test::ReadTestFile(target), (append ? QByteArray("earlier lines\n") : QByteArray()) + kSaved);
    }
}

TEST_F(FileTargetsTest, AFailedReplaceKeepsTheOldFile)
{
    const QByteArray old = "the old text";
    const QString file = test::WriteTestFile(path(u"kept.txt"_qs), old);

    // A file size limit makes the write fail part of the way through, even
    // for root; the signal it raises is ignored so that write() reports it.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = saveError(file, {QString(64 * 1024, u'x')});
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_EQ(test::ReadTestFile(file), old);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"kept.txt"_qs});
}

TEST_F(FileTargetsTest, AFullDiskIsReportedAsSuch)
{
    const QString disk = path(u"disk"_qs);
    ASSERT_TRUE(QDir().mkpath(disk));
    if (::mount("tmpfs", encoded(disk).constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small file system is not permitted here";
    const QByteArray old = "old";
    const QString file = test::WriteTestFile(disk + u"/out.txt"_qs, old);
    const std::string error = saveError(file, {QString(256 * 1024, u'x')});
    const QByteArray after = test::ReadTestFile(file);
    const QStringList left = QDir(disk).entryList(QDir::Files | QDir::Hidden);
    ::umount(encoded(disk).constData());

    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(after, old);
    EXPECT_EQ(left, QStringList{u"out.txt"_qs}) << "the temporary file is gone";
}

// A file system may report lost data only when it reaches the disk: an
// in-place save waits for that, and a failure there is the save's failure.
TEST_F(FileTargetsTest, AnInPlaceSaveThatTheDiskRefusesAtTheEndFails)
{
    const QString file = test::WriteTestFile(path(u"linked.txt"_qs), "old");
    ASSERT_EQ(::link(encoded(file).constData(), encoded(path(u"other.txt"_qs)).constData()), 0);
    SetInPlaceSyncForTests([](int) {
        errno = EIO;
        return -1;
    });
    const std::string error = saveError(file);
    SetInPlaceSyncForTests(nullptr);
    EXPECT_NE(error.find("Input/output error"), std::string::npos) << error;
    EXPECT_EQ(saveError(file), "") << "the real sync again";
}

// A file with other hard links is written in place, so that every link sees
// the new text; a text that does not fit on the disk must leave the old text
// whole in all of them instead of a truncated file.
TEST_F(FileTargetsTest, AHardLinkedFileOnAFullDiskKeepsItsOldText)
{
    const QString disk = path(u"disk"_qs);
    ASSERT_TRUE(QDir().mkpath(disk));
    if (::mount("tmpfs", encoded(disk).constData(), "tmpfs", 0, "size=128k") != 0)
        GTEST_SKIP() << "mounting a small file system is not permitted here";
    const QByteArray old(48 * 1024, 'o');
    const struct {
        const char *why;
        qsizetype newSize; // characters of the new text
        bool fits;
    } cases[] = {
        {"larger than the free space", 200 * 1024, false},
        {"twice the old text, and it fits", 70 * 1024, true},
        {"shorter than the old text", 1024, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const QString file = test::WriteTestFile(disk + u"/out.txt"_qs, old);
        const QString other = disk + u"/other.txt"_qs;
        QFile::remove(other);
        ASSERT_EQ(::link(encoded(file).constData(), encoded(other).constData()), 0);
        const std::string error = saveError(file, {QString(c.newSize, u'n')});
        const QByteArray expected = c.fits ? QByteArray(c.newSize, 'n') + "\r\n" : old;
        EXPECT_EQ(error.empty(), c.fits) << error;
        if (!c.fits) {
            EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
        }
        EXPECT_EQ(test::ReadTestFile(file), expected);
        EXPECT_EQ(test::ReadTestFile(other), expected) << "the other link sees the same text";
        QFile::remove(other);
        QFile::remove(file);
    }
    ::umount(encoded(disk).constData());
}

// An in-place save never touches the old text before the new one is whole,
// also where the file system cannot reserve room (ramfs) and when a write
// fails half way; the other link always sees what the file holds.
TEST_F(FileTargetsTest, AnInPlaceSaveKeepsTheOldTextUntilTheNewOneIsWhole)
{
    static std::atomic<int> writes;
    static std::atomic<int> failAt;
    const auto failingWrite = [](int fd, const char *data, qint64 size, qint64 offset) -> qint64 {
        if (++writes == failAt) {
            errno = EIO;
            return -1;
        }
        return ::pwrite(fd, data, size_t(size), off_t(offset));
    };
    const QByteArray old = "old text\r\n";
    const QString longText(600 * 1024, u'n'); // more than one piece of writing
    const struct {
        const char *why;
        bool reserve;
        int failingWrite; // 0: none
        QString text;
        bool saved;
    } cases[] = {
        {"no room reserved (a file system without fallocate)", false, 0, u"new"_qs, true},
        {"no room reserved, a longer text", false, 0, longText, true},
        {"the second write of the new text fails", true, 2, longText, false},
        {"the first write fails", true, 1, u"new"_qs, false},
        {"the second write fails without reserved room", false, 2, longText, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const QString file = test::WriteTestFile(path(u"linked.txt"_qs), old);
        const QString other = path(u"other.txt"_qs);
        QFile::remove(other);
        ASSERT_EQ(::link(encoded(file).constData(), encoded(other).constData()), 0);
        writes = 0;
        failAt = c.failingWrite;
        SetInPlaceWritesForTests(failingWrite, c.reserve);
        const std::string error = saveError(file, {c.text});
        SetInPlaceWritesForTests(nullptr, true);
        const QByteArray expected = c.saved ? c.text.toUtf8() + "\r\n" : old;
        EXPECT_EQ(error.empty(), c.saved) << error;
        if (!c.saved) {
            EXPECT_NE(error.find("Input/output error"), std::string::npos) << error;
        }
        EXPECT_EQ(test::ReadTestFile(file), expected);
        EXPECT_EQ(test::ReadTestFile(other), expected) << "the other link";
        QFile::remove(file);
        QFile::remove(other);
    }

    // A real file system without fallocate, where this test may make one.
    const QString disk = path(u"ramfs"_qs);
    ASSERT_TRUE(QDir().mkpath(disk));
    if (::mount("ramfs", encoded(disk).constData(), "ramfs", 0, nullptr) == 0) {
        const QString file = test::WriteTestFile(disk + u"/out.txt"_qs, old);
        ASSERT_EQ(::link(encoded(file).constData(), encoded(disk + u"/other.txt"_qs).constData()), 0);
        EXPECT_EQ(saveError(file, {longText}), "");
        EXPECT_EQ(test::ReadTestFile(disk + u"/other.txt"_qs), longText.toUtf8() + "\r\n");
        ::umount(encoded(disk).constData());
    }
}

// Two saves of one hard-linked file take turns: the file ends with one of
// the texts, whole, never a mix; a save that cannot get its turn in a few
// seconds says why.
TEST_F(FileTargetsTest, InPlaceSavesOfOneFileTakeTurns)
{
    const QString file = test::WriteTestFile(path(u"linked.txt"_qs), "old\r\n");
    ASSERT_EQ(::link(encoded(file).constData(), encoded(path(u"other.txt"_qs)).constData()), 0);
    const QString first(300 * 1024, u'a');
    const QString second(200 * 1024, u'b');
    std::atomic<int> failures = 0;
    const auto saveRepeatedly = [&](const QString &text) {
        for (int i = 0; i < 15; ++i) {
            if (!saveError(file, {text}).empty())
                ++failures;
        }
    };
    std::thread one(saveRepeatedly, first);
    std::thread two(saveRepeatedly, second);
    one.join();
    two.join();
    EXPECT_EQ(failures, 0);
    const QByteArray result = test::ReadTestFile(file);
    EXPECT_TRUE(result == first.toUtf8() + "\r\n" || result == second.toUtf8() + "\r\n")
        << result.size() << " bytes, " << result.count('a') << " a, " << result.count('b') << " b";

    const int holder = ::open(encoded(file).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const std::string error = saveError(file, {u"third"_qs});
    ::close(holder);
    EXPECT_NE(error.find("another program is writing it"), std::string::npos) << error;
    EXPECT_EQ(test::ReadTestFile(path(u"other.txt"_qs)), result) << "nothing written meanwhile";
}

// Root replacing a user's file leaves it the user's: owner, group and mode.
TEST_F(FileTargetsTest, AReplacedFileKeepsItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give a file to another user";
    const QString file = test::WriteTestFile(path(u"users.txt"_qs), "old");
    ASSERT_EQ(::chown(encoded(file).constData(), 12345, 23456), 0);
    ASSERT_EQ(::chmod(encoded(file).constData(), 0600), 0);
    EXPECT_EQ(saveError(file), "");
    struct stat info {};
    ASSERT_EQ(::stat(encoded(file).constData(), &info), 0);
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 23456u);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(test::ReadTestFile(file), kSaved);
}

TEST_F(FileTargetsTest, AFileInAReadOnlyFolderIsWrittenInPlace)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write into any folder";
    const QString folder = path(u"locked"_qs);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = test::WriteTestFile(folder + u"/out.txt"_qs, "old text");
    ASSERT_EQ(::chmod(encoded(folder).constData(), 0500), 0);
    const std::string error = saveError(file);
    ::chmod(encoded(folder).constData(), 0700);
    EXPECT_EQ(error, "");
    EXPECT_EQ(test::ReadTestFile(file), kSaved);
    EXPECT_EQ(saveError(folder + u"/new.txt"_qs).find("Permission denied") != std::string::npos, true);
}

TEST_F(FileTargetsTest, StreamsLoadLikeRegularFiles)
{
    const struct {
        const char *reason;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"UTF-8", "<p>Caf\xC3\xA9</p>\r\n\xE2\x82\xAC", {u"<p>Café</p>"_qs, u"€"_qs}},
        {"UTF-8 with a mark", "\xEF\xBB\xBF<p>Caf\xC3\xA9</p>\n", {u"<p>Café</p>"_qs}},
        {"Windows-1252", "<p>Caf\xE9 \x80</p>\r\nx", {u"<p>Café €</p>"_qs, u"x"_qs}},
        {"large, across many reads", QByteArray(3 << 20, 'a') + "\xE9", {QString(3 << 20, u'a') + u'é'}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        const QStringList regular = SplitLines(LoadTextFile(test::WriteTestFile(path(u"regular.html"_qs), c.bytes)));
        EXPECT_TRUE(regular == c.lines);

        const QString name = fifo(u"in.fifo"_qs);
        QStringList streamed;
        {
            FifoWriter writer(name, c.bytes);
            streamed = SplitLines(LoadTextFile(name));
        }
        EXPECT_TRUE(streamed == c.lines) << "a FIFO is read once and decoded twice";
        QFile::remove(name);

        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        QStringList piped;
        std::thread writer([&] {
            (void)!::write(fds[1], c.bytes.constData(), size_t(c.bytes.size()));
            ::close(fds[1]);
        });
        piped = SplitLines(LoadTextFile(u"/proc/self/fd/"_qs + QString::number(fds[0])));
        writer.join();
        ::close(fds[0]);
        EXPECT_TRUE(piped == c.lines) << "a pipe, as /dev/stdin is";
    }
}

TEST_F(FileTargetsTest, InputsOverTheLimitFailWithoutBeingReadWhole)
{
    EXPECT_GE(InputSizeLimit(), qint64(64) << 20);
    EXPECT_LE(InputSizeLimit(), qint64(2) << 30);

    // A sparse regular file: refused by its size, before reading.
    const QString sparse = path(u"sparse.html"_qs);
    {
        QFile file(sparse);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(InputSizeLimit() + 1));
    }
    QStringList lines{u"kept"_qs};
    try {
        lines = SplitLines(LoadTextFile(sparse));
        ADD_FAILURE() << "loaded a file over the limit";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("the most this program reads"), std::string::npos) << error.what();
    }
    EXPECT_EQ(lines, QStringList{u"kept"_qs});

    // An endless stream: ended once it passes the limit.
    const QString name = fifo(u"endless.fifo"_qs);
    FifoWriter writer(name, QByteArray(64 * 1024, 'x'), true);
    EXPECT_THROW(ReadFileBytes(name, 1 << 20), std::runtime_error);
}

} // namespace

namespace {

std::string loadRegularError(const QString &fileName)
{
    try {
        LoadTextFile(fileName, InputKinds::RegularOnly);
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return {};
}

TEST_F(FileTargetsTest, ABatchInputMustBeARegularFileAndIsNeverWaitedOn)
{
    // A FIFO with no writer would block open() for good; the check must not.
    const QString regular = test::WriteTestFile(path(u"page.html"_qs), "<p>x</p>");
    ASSERT_TRUE(QFile::link(regular, path(u"link.html"_qs)));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(u"folder.html"_qs));
    const QString fifoName = fifo(u"fifo.html"_qs);
    QString device = path(u"null.html"_qs);
    if (::mknod(encoded(device).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        device.clear(); // creating device nodes is not permitted here
    const struct {
        QString name;
        bool loads;
        const char *why;
    } cases[] = {
        {regular, true, "a regular file"},
        {path(u"link.html"_qs), true, "a link to a regular file"},
        {fifoName, false, "a FIFO nobody writes to"},
        {path(u"folder.html"_qs), false, "a folder"},
        {device, false, "a character device of our own"},
        {path(u"missing.html"_qs), false, "nothing"},
    };
    for (const auto &c : cases) {
        if (c.name.isEmpty())
            continue;
        SCOPED_TRACE(c.why);
        const std::string error = loadRegularError(c.name);
        EXPECT_EQ(error.empty(), c.loads) << error;
        if (!c.loads) {
            EXPECT_NE(error.find(encoded(c.name).constData()), std::string::npos) << "names the file: " << error;
        }
    }
}

// A conversion never writes its result over its own source, whatever name
// the output gives it.
TEST_F(FileTargetsTest, AnOutputThatIsTheInputUnderAnyNameIsRefused)
{
    const QString input = test::WriteTestFile(path(u"page.html"_qs), "<p>x</p>");
    ASSERT_TRUE(QFile::link(input, path(u"link.txt"_qs)));
    ASSERT_EQ(::link(encoded(input).constData(), encoded(path(u"hard.txt"_qs)).constData()), 0);
    test::WriteTestFile(path(u"other.txt"_qs), "other");
    const struct {
        QString output;
        bool refused;
        const char *why;
    } cases[] = {
        {input, true, "the input's own name"},
        {path(u"link.txt"_qs), true, "a link to the input"},
        {path(u"hard.txt"_qs), true, "a hard link of the input"},
        {path(u"other.txt"_qs), false, "another file"},
        {path(u"new.txt"_qs), false, "nothing there yet"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        std::string error;
        try {
            RefuseOutputIsInput(input, c.output);
        } catch (const std::runtime_error &refused) {
            error = refused.what();
        }
        EXPECT_EQ(!error.empty(), c.refused) << error;
    }
}

// What a shell does with `{ echo A; peelmark ... -output /dev/fd/N; echo B; }`:
// the text goes where the descriptor stands, after A, and B follows it.
TEST_F(FileTargetsTest, DescriptorNamesWriteAtTheDescriptorsOffset)
{
    const QString target = path(u"redirected.txt"_qs);
    const int fd = ::open(encoded(target).constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "A\n", 2), 2);
    for (const QString &name : {u"/dev/fd/%1"_qs, u"/proc/self/fd/%1"_qs,
                                QString(u"/proc/"_qs + QString::number(::getpid()) + u"/fd/%1"_qs)}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(saveError(name.arg(fd), {u"x"_qs}), "");
    }
    ASSERT_EQ(::write(fd, "B\n", 2), 2);
    ::close(fd);
    EXPECT_EQ(test::ReadTestFile(target), "A\nx\r\nx\r\nx\r\nB\n");

    EXPECT_NE(saveError(u"/dev/fd/%1"_qs.arg(fd)), "") << "a closed descriptor is an error, not a new file";

    // Sockets cannot be opened by name at all; pipes can, but need not be.
    for (const bool socket : {true, false}) {
        SCOPED_TRACE(socket ? "socket pair" : "pipe");
        int ends[2];
        ASSERT_EQ(socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : ::pipe(ends), 0);
        const int reader = ends[0], writer = ends[1];
        QByteArray received;
        std::thread read([&] {
            char buffer[4096];
            ssize_t count;
            while ((count = ::read(reader, buffer, sizeof buffer)) > 0)
                received.append(buffer, count);
        });
        EXPECT_EQ(saveError(u"/dev/fd/%1"_qs.arg(writer)), "");
        ::close(writer);
        read.join();
        ::close(reader);
        EXPECT_EQ(received, kSaved);
    }
}

} // namespace
