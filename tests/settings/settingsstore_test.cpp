/*
 * Checks the settings store against real files in a temporary folder, comparing exact bytes as
 * well as values read back. A typical test puts bytes in place, opens a store, changes values in
 * memory with writeString() and calls flush() or tryFlush(), which puts the changes on top of what
 * the file holds by then. Opening through the constructor throws on content that cannot be read,
 * while OpenSettingsStore() turns many such cases into an empty store. Some tests lower limits of
 * the whole process or hold the store's lock file, and must undo that before later steps can work.
 */
#include "settings/settingsstore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace peelmark {
namespace {

// Gives each test a fresh folder of its own, so no settings file or lock file carries over from
// one test to the next.
class SettingsStoreTest : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs with an unusable
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Only builds the name. Nothing exists there until a test or a flush creates it.
    QString path() const { return dir.filePath(QStringLiteral("settings.ini")); }

    // The file is closed when the helper returns, so the bytes are on disk before a store opens
    // it. A failed ASSERT leaves only this helper: the test is marked as failed but goes on.
    void writeFile(const QByteArray &bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // A file that cannot be opened gives "<missing>", which keeps it apart from an empty file,
    // whose result is an empty array.
    QByteArray readFile() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
};

const QByteArray Bom("\xEF\xBB\xBF");

TEST_F(SettingsStoreTest, RewritesTheFileInItsCanonicalForm)
{
    // The canonical form has a UTF-8 mark, CRLF line ends, no blanks around the equals sign, and
    // an empty line after every section, the last one included.
    const QByteArray canonical = Bom + "[Settings]\r\nAutoStrip=ON\r\nStripMethod=Regex\r\n\r\n[Other]\r\nK=v\r\n\r\n";
    // In the row with a repeated section, autostrip=OFF loses to the earlier AutoStrip=ON, while
    // StripMethod is new and joins the first [Settings]. That is why [Other] still comes second in
    // the output.
    const struct {
        QByteArray input;
        QByteArray output;
        const char *reason;
    } cases[] = {
        {canonical, canonical, "the written form reads back byte for byte"},
        {canonical.mid(3), canonical, "a file without a mark is read, and written with one"},
        {"[Settings]\nAutoStrip=ON\nStripMethod=Regex\n[Other]\nK=v", canonical, "LF line ends, no last line end"},
        {"[Settings]\rAutoStrip=ON\rStripMethod=Regex\r\r[Other]\rK=v\r", canonical, "CR line ends"},
        {"top=dropped\r\n; note\r\n  [Settings]  \r\n AutoStrip = ON \r\nno equals sign\r\n\r\nStripMethod=Regex\r\n"
         "[Other]\r\nK=v\r\n",
         canonical, "blanks around names and values, comments, stray lines"},
        {"[Settings]\r\nAutoStrip=ON\r\n[Other]\r\nK=v\r\n[SETTINGS]\r\nautostrip=OFF\r\nStripMethod=Regex\r\n", canonical,
         "a repeated section merges into the first; a repeated key keeps its first value"},
        {Bom + "[Empty]\r\n", Bom + "[Empty]\r\n\r\n", "a section without keys is kept"},
        {Bom + "[S]\r\nName=Çağrı ünlü €\r\n\r\n", Bom + "[S]\r\nName=Çağrı ünlü €\r\n\r\n", "non-ASCII text"},
        {QByteArray(), Bom, "an empty file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        writeFile(c.input);
        SettingsStore store(path());
        // Nothing was changed through the store, yet the flush must write: otherwise the LF and CR
        // rows would keep their old line ends.
        store.flush();
        EXPECT_EQ(readFile(), c.output);
    }
}

TEST_F(SettingsStoreTest, NamesIgnoreCaseValuesDoNot)
{
    writeFile("[Settings]\r\nAutoStrip=on\r\n");
    SettingsStore store(path());
    EXPECT_EQ(store.readString(QStringLiteral("SETTINGS"), QStringLiteral("autostrip"), QStringLiteral("d")),
              QStringLiteral("on"));
    // The parser drops blanks around names in the file, but a name passed to readString() is taken
    // as it is, so the trailing blank makes this another key.
    EXPECT_EQ(store.readString(QStringLiteral("Settings"), QStringLiteral("AutoStrip "), QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_EQ(store.readString(QStringLiteral("Other"), QStringLiteral("AutoStrip"), QStringLiteral("d")),
              QStringLiteral("d"));

    // Writing through another case updates the existing key in place, under
    // its first name; new keys follow in the order of their first write.
    store.writeString(QStringLiteral("settings"), QStringLiteral("StripMethod"), QStringLiteral("HTMLMinify"));
    store.writeString(QStringLiteral("Settings"), QStringLiteral("IgnoreWhitespaces"), QStringLiteral("OFF"));
    store.writeString(QStringLiteral("SETTINGS"), QStringLiteral("AUTOSTRIP"), QStringLiteral("ON"));
    // Replaces the HTMLMinify written above. The key keeps its spelling StripMethod and its place
    // before IgnoreWhitespaces.
    store.writeString(QStringLiteral("settings"), QStringLiteral("stripmethod"), QStringLiteral("Regex"));
    // A value passed to writeString() is not trimmed, so its blanks are expected both in memory
    // and in the written line.
    store.writeString(QStringLiteral("New"), QStringLiteral("x"), QStringLiteral(" keeps blanks "));
    EXPECT_EQ(store.readString(QStringLiteral("new"), QStringLiteral("X"), QString()), QStringLiteral(" keeps blanks "));
    store.flush();
    EXPECT_EQ(readFile(), Bom + "[Settings]\r\nAutoStrip=ON\r\nStripMethod=Regex\r\nIgnoreWhitespaces=OFF\r\n\r\n"
                                "[New]\r\nx= keeps blanks \r\n\r\n");
}

TEST_F(SettingsStoreTest, AMissingFileIsAnEmptyStoreAndIsNotCreatedUntilFlushed)
{
    auto store = OpenSettingsStore(path());
    EXPECT_EQ(store->readString(QStringLiteral("Settings"), QStringLiteral("AutoStrip"), QStringLiteral("OFF")),
              QStringLiteral("OFF"));
    EXPECT_FALSE(QFile::exists(path()));
    store->writeString(QStringLiteral("Settings"), QStringLiteral("AutoStrip"), QStringLiteral("ON"));
    store->flush();
    // A second store reads the file anew, which shows that the value reached the disk and not just
    // the first store's memory.
    EXPECT_EQ(SettingsStore(path()).readString(QStringLiteral("Settings"), QStringLiteral("AutoStrip"), QString()),
              QStringLiteral("ON"));
    EXPECT_EQ(store->fileName(), path());
}

TEST_F(SettingsStoreTest, AnUndecodableFileIsDeletedAndTheStoreStartsEmpty)
{
    const struct {
        QByteArray bytes;
        const char *reason;
    } cases[] = {
        {"[Settings]\r\nAutoStrip=ON\xFF\r\n", "a byte that never occurs in UTF-8"},
        {"[Settings]\r\nAutoStrip=\xC3", "a sequence cut off at the end"},
        {"[Settings]\r\nAutoStrip=\xC0\xAF\r\n", "an overlong form"},
        {"[Settings]\r\nAutoStrip=\xED\xA0\x80\r\n", "an encoded surrogate"},
        {"[Settings]\r\nAutoStrip=\x96\r\n", "a Windows-1252 dash"},
    };
    // The file is written again for every row, because opening the store deletes it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        writeFile(c.bytes);
        // The constructor alone only reports the bad bytes. Deleting the file and starting empty
        // is what OpenSettingsStore() adds.
        EXPECT_THROW(SettingsStore{path()}, std::runtime_error);
        auto store = OpenSettingsStore(path());
        EXPECT_FALSE(QFile::exists(path()));
        EXPECT_EQ(store->readString(QStringLiteral("Settings"), QStringLiteral("AutoStrip"), QStringLiteral("default")),
                  QStringLiteral("default"));
    }
}

// A file that cannot be opened (here: no descriptor left) is the user's
// settings all the same: the failure is reported and the file stays.
TEST_F(SettingsStoreTest, AFileThatCannotBeOpenedIsReportedAndKept)
{
    writeFile("[Settings]\r\nStripMethod=HTMLMinify\r\n");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The next descriptor would be the lowest free one: none is left.
    const int lowestFree = ::dup(STDERR_FILENO);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit none = saved;
    // The limit is one above the highest number allowed. If dup() gave 5, then 0 to 4 are in use
    // and a limit of 5 leaves no number to hand out. Only the soft limit is lowered, so the
    // process may raise it again.
    none.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    // Kept outside the try block so that it is checked after the limit is restored. If nothing is
    // thrown it stays empty, and the search below fails the test.
    std::string error;
    try {
        OpenSettingsStore(path());
    } catch (const std::runtime_error &e) {
        // Descriptors first: a sanitizer checks the call below with files
        // of its own.
        ::setrlimit(RLIMIT_NOFILE, &saved);
        error = e.what();
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_NE(error.find("Too many open files"), std::string::npos) << error;
    EXPECT_TRUE(QFile::exists(path())) << "the settings are kept";
    EXPECT_EQ(OpenSettingsStore(path())->readString(QStringLiteral("Settings"), QStringLiteral("StripMethod"), QString()),
              QStringLiteral("HTMLMinify"));
}

TEST_F(SettingsStoreTest, AFileThatCanBeNeitherReadNorDeletedGivesAnEmptyStoreWhoseFlushFails)
{
    // A folder in the file's place can be neither read as a file nor removed
    // as one.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("settings.ini")));
    // Declared apart from the call so that the store outlives the ASSERT_NO_THROW statement.
    std::unique_ptr<SettingsStore> store;
    ASSERT_NO_THROW(store = OpenSettingsStore(path()));
    EXPECT_EQ(store->readString(QStringLiteral("Settings"), QStringLiteral("AutoStrip"), QStringLiteral("d")),
              QStringLiteral("d"));
    store->writeString(QStringLiteral("Settings"), QStringLiteral("AutoStrip"), QStringLiteral("ON"));
    // Opening hides the problem and the values work in memory, so the flush is where the user
    // learns that nothing can be saved.
    EXPECT_THROW(store->flush(), std::runtime_error);
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(SettingsStoreTest, AFifoIsNeitherWaitedOnNorRemovedAndItsFlushFails)
{
    // Opening a FIFO for reading would block until a writer comes.
    ASSERT_EQ(mkfifo(QFile::encodeName(path()).constData(), 0600), 0);
    // Must throw rather than hang: nothing ever opens the other end of this FIFO, so a blocking
    // open would stop the whole test run.
    EXPECT_THROW(SettingsStore{path()}, std::runtime_error);
    std::unique_ptr<SettingsStore> store;
    ASSERT_NO_THROW(store = OpenSettingsStore(path()));
    EXPECT_EQ(store->readString(QStringLiteral("Settings"), QStringLiteral("AutoStrip"), QStringLiteral("d")),
              QStringLiteral("d"));
    store->writeString(QStringLiteral("Settings"), QStringLiteral("AutoStrip"), QStringLiteral("ON"));
    EXPECT_THROW(store->flush(), std::runtime_error) << "reported at the first change of a setting";
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "still the user's FIFO";
}

TEST_F(SettingsStoreTest, ManyKeysKeepTheirOrderAndFirstValues)
{
    QByteArray ini = "[Settings]\r\n";
    for (int i = 0; i < 20000; ++i)
        ini += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
    // Differs from Key7 only in case, so it is a repeat: its value is dropped and 7 stays.
    ini += "KEY7=repeated\r\n";
    writeFile(ini);
    SettingsStore store(path());
    EXPECT_EQ(store.readString(QStringLiteral("settings"), QStringLiteral("key7"), QString()), QStringLiteral("7"));
    EXPECT_EQ(store.readString(QStringLiteral("Settings"), QStringLiteral("Key19999"), QString()),
              QStringLiteral("19999"));
    store.flush();
    // The expected text is the input without the repeated line, plus the empty line that closes
    // the section.
    EXPECT_EQ(readFile(), Bom + ini.chopped(QByteArray("KEY7=repeated\r\n").size()) + "\r\n");
}

TEST_F(SettingsStoreTest, AFlushThatFailsHalfWayKeepsTheOldFile)
{
    const QByteArray old = Bom + "[Settings]\r\nAutoStrip=ON\r\n\r\n";
    writeFile(old);
    SettingsStore store(path());
    // 65536 characters against the limit of 4096 bytes set below, so the write cannot complete.
    store.writeString(QStringLiteral("Settings"), QStringLiteral("Big"), QString(64 * 1024, u'x'));

    // A file size limit makes the write fail part of the way through, even
    // for root; the signal it raises is ignored so that write() reports it.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    // By default this signal ends the process. When it is ignored, write() fails with an error
    // that the store can turn into an exception.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        store.flush();
        // Not fatal on purpose: a fatal failure would return from here and leave the limit and the
        // signal handler changed for the tests that follow.
        ADD_FAILURE() << "the flush passed the file size limit";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("File too large"), std::string::npos) << error.what();
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(readFile(), old);
    // The list includes hidden files, so it would also show a lock file that was left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.ini")})
        << "no temporary file is left behind";

    SettingsStore elsewhere(dir.filePath(QStringLiteral("gone/settings.ini")));
    EXPECT_THROW(elsewhere.flush(), std::runtime_error) << "a folder that does not exist";
}

TEST_F(SettingsStoreTest, TwoCopiesKeepEachOthersChoices)
{
    writeFile(Bom + "[Settings]\r\nStripMethod=StringBuilder\r\n");
    // Both copies read the file at their start.
    SettingsStore first(path());
    SettingsStore second(path());
    const QString section = QStringLiteral("Settings");
    first.writeString(section, QStringLiteral("AutoStrip"), QStringLiteral("ON"));
    first.flush();
    // This copy has not seen AutoStrip=ON, which was written after it read the file. Its flush
    // must read the file again, or that line would be lost.
    second.writeString(section, QStringLiteral("IgnoreWhitespaces"), QStringLiteral("OFF"));
    second.flush();
    // StripMethod is already in the file, so it changes in place and remains the first key.
    first.writeString(section, QStringLiteral("StripMethod"), QStringLiteral("HTMLMinify"));
    first.flush();
    EXPECT_EQ(readFile(), Bom + "[Settings]\r\nStripMethod=HTMLMinify\r\nAutoStrip=ON\r\n"
                                "IgnoreWhitespaces=OFF\r\n\r\n")
        << "each copy's changes on top of the other's";
    EXPECT_EQ(first.readString(section, QStringLiteral("IgnoreWhitespaces"), QString()), QStringLiteral("OFF"))
        << "a flush brings the other copy's choices in";
    EXPECT_FALSE(QFile::exists(path() + QStringLiteral(".lock"))) << "the lock goes with the flush";
}

TEST_F(SettingsStoreTest, AFlushWritesOnlyWhatChangedSinceTheLastOne)
{
    SettingsStore first(path());
    SettingsStore second(path());
    const QString section = QStringLiteral("Settings");
    first.writeString(section, QStringLiteral("AutoStrip"), QStringLiteral("ON"));
    first.flush();
    // The other copy's newer choice of the same key...
    second.writeString(section, QStringLiteral("AutoStrip"), QStringLiteral("OFF"));
    second.flush();
    // ...is not written over by a flush of another key.
    first.writeString(section, QStringLiteral("StripMethod"), QStringLiteral("Regex"));
    first.flush();
    EXPECT_EQ(readFile(), Bom + "[Settings]\r\nAutoStrip=OFF\r\nStripMethod=Regex\r\n\r\n");
}

// The window's road: the lock is tried once, never waited for.
TEST_F(SettingsStoreTest, TryFlushFindsALockHeldByAnotherProgramAtOnceAndWritesOnceItIsFree)
{
    const QByteArray before = Bom + "[Settings]\r\nAutoStrip=OFF\r\n\r\n";
    writeFile(before);
    SettingsStore store(path());
    store.writeString(QStringLiteral("Settings"), QStringLiteral("AutoStrip"), QStringLiteral("ON"));

    // Another program holds the lock for the whole try.
    const QString lockFile = path() + QStringLiteral(".lock");
    // A flock() lock belongs to the open file, not to the process. This descriptor therefore shuts
    // out the store's own open of the same file, as another program's would.
    const int held = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    QString error;
    QElapsedTimer clock;
    clock.start();
    const bool written = store.tryFlush(&error);
    // Taken right after the call, so the checks below do not count towards the time.
    const qint64 took = clock.elapsed();
    EXPECT_FALSE(written);
    EXPECT_LT(took, 5000) << "shorter than the wait of flush(), which would then have thrown";
    EXPECT_EQ(error, QStringLiteral("Cannot write the settings file \"%1\": its lock file \"%2\" is held by another "
                                    "program.")
                         .arg(path(), lockFile))
        << "the error flush() reports when the lock stays held";
    EXPECT_EQ(readFile(), before) << "nothing written";
    EXPECT_TRUE(QFile::exists(lockFile)) << "the other program's lock file is left alone";

    ::close(held);
    // Still holds the message of the failed try. It is emptied so that the check below shows that
    // a successful try reports nothing.
    error.clear();
    EXPECT_TRUE(store.tryFlush(&error));
    EXPECT_EQ(error, QString());
    EXPECT_EQ(readFile(), Bom + "[Settings]\r\nAutoStrip=ON\r\n\r\n") << "the change waited for the next try";
    // The test created this file, yet the flush that takes the lock removes it afterwards.
    EXPECT_FALSE(QFile::exists(lockFile)) << "the lock goes with the flush";
}

TEST_F(SettingsStoreTest, TryFlushThrowsEveryOtherFailureAsFlushDoes)
{
    SettingsStore elsewhere(dir.filePath(QStringLiteral("gone/settings.ini")));
    elsewhere.writeString(QStringLiteral("Settings"), QStringLiteral("AutoStrip"), QStringLiteral("ON"));
    // Returning false is kept for a held lock, which is worth another try. A missing folder is
    // not, so it throws even when no error string is passed.
    EXPECT_THROW(elsewhere.tryFlush(), std::runtime_error) << "a folder that does not exist";

    // A store without a path can be created and used in memory; the failure comes only when it has
    // to write.
    SettingsStore nowhere(QString(), SettingsStore::StartEmpty{});
    EXPECT_THROW(nowhere.tryFlush(), std::runtime_error) << "no data folder";
}

} // namespace
} // namespace peelmark
