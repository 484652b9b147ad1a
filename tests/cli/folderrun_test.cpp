// A folder run writes only into the folders it opened or created: a folder of
// the output tree swapped for a link while the run goes, or a link already in
// a folder's place, is never written through. The swap happens inside the
// first conversion, between the run's start and its writes.
#include "cli/folderrun.h"
#include "conversion/stripsettings.h"
#include "strip/stripcommand.h"

#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace peelmark;

namespace {

std::function<void()> g_duringFirstConversion;

StripConversions SwappingConversions()
{
    StripConversions conversions = DefaultStripConversions();
    const Conversion regex = conversions.regex;
    conversions.regex = [regex](const QString &text) {
        if (g_duringFirstConversion)
            std::exchange(g_duringFirstConversion, nullptr)();
        return regex(text);
    };
    return conversions;
}

QStringList EntriesBelow(const QString &folder)
{
    QStringList names;
    for (const QString &name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        names.append(name);
    return names;
}

// Sends stderr to a file while it lives.
class CapturedStderr
{
public:
    explicit CapturedStderr(const QString &file)
        : m_file(file)
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    CapturedStderr(const CapturedStderr &) = delete;
    CapturedStderr &operator=(const CapturedStderr &) = delete;
    ~CapturedStderr() { restore(); }

    // Gives stderr back and returns what was written to it.
    QString finish()
    {
        restore();
        return QString::fromLocal8Bit(test::ReadTestFile(m_file));
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QString m_file;
    int m_saved = -1;
};

TEST(FolderRunTest, AnOutputFolderSwappedForALinkMidRunIsNeverWrittenThrough)
{
    const struct {
        const char *why;
        QString swapped; // below the test's folder
        // Where the swapped folder went, and the outputs with it; empty when
        // the link is there before the run starts, which then writes nothing.
        QString pinned;
    } cases[] = {
        {"the output root", u"out"_qs, u"out.moved"_qs},
        {"a sub-folder the run created", u"out/sub"_qs, u"out/sub.moved"_qs},
        {"a link already in a sub-folder's place", u"out/sub"_qs, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QDir root(dir.path());
        ASSERT_TRUE(root.mkpath(u"in/sub"_qs));
        ASSERT_TRUE(root.mkpath(u"elsewhere"_qs));
        for (const char *name : {"a", "b", "c", "d"})
            test::WriteTestFile(root.filePath(u"in/sub/"_qs + QLatin1String(name) + u".html"_qs), "<p>text</p>");
        if (c.pinned.isEmpty()) {
            ASSERT_TRUE(root.mkpath(u"out"_qs));
            ASSERT_TRUE(QFile::link(root.filePath(u"elsewhere"_qs), root.filePath(c.swapped)));
        } else {
            g_duringFirstConversion = [&] {
                ASSERT_TRUE(QDir().rename(root.filePath(c.swapped), root.filePath(c.pinned)));
                ASSERT_TRUE(QFile::link(root.filePath(u"elsewhere"_qs), root.filePath(c.swapped)));
            };
        }
        StripSettings settings;
        CapturedStderr errors(root.filePath(u"stderr.txt"_qs));
        const int status =
            RunFolderConversion(root.filePath(u"in"_qs), root.filePath(u"out"_qs), settings, 1, &SwappingConversions);
        const QString errorText = errors.finish();
        EXPECT_EQ(g_duringFirstConversion, nullptr) << "the swap happened";
        EXPECT_EQ(EntriesBelow(root.filePath(u"elsewhere"_qs)), QStringList()) << "nothing through the link";
        if (c.pinned.isEmpty()) {
            EXPECT_EQ(status, 1);
            EXPECT_TRUE(errorText.contains(root.filePath(u"in/sub/a.html: "_qs))) << errorText.toStdString();
            continue;
        }
        EXPECT_EQ(status, 0) << errorText.toStdString();
        const QString outputs = c.swapped == u"out"_qs ? c.pinned + u"/sub"_qs : c.pinned;
        EXPECT_EQ(EntriesBelow(root.filePath(outputs)), (QStringList{u"a.txt"_qs, u"b.txt"_qs, u"c.txt"_qs, u"d.txt"_qs}))
            << "every output in the folder the run opened";
    }
}

// Something other than a folder where the run needs one stops the files
// that go there, each named; a FIFO there is never opened, which would wait
// for a writer for good.
TEST(FolderRunTest, AFifoWhereAnOutputFolderGoesStopsItsFilesWithoutWaiting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(u"in/sub"_qs));
    ASSERT_TRUE(root.mkpath(u"out"_qs));
    test::WriteTestFile(root.filePath(u"in/sub/a.html"_qs), "<p>text</p>");
    test::WriteTestFile(root.filePath(u"in/top.html"_qs), "<p>text</p>");
    const QByteArray fifo = QFile::encodeName(root.filePath(u"out/sub"_qs));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    StripSettings settings;
    CapturedStderr errors(root.filePath(u"stderr.txt"_qs));
    std::future<int> run = std::async(std::launch::async, [&] {
        return RunFolderConversion(root.filePath(u"in"_qs), root.filePath(u"out"_qs), settings, 1,
                                   &DefaultStripConversions);
    });
    // A run held by the FIFO is let go by opening its other end, so that the
    // test ends either way.
    const bool ended = run.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
    const int writer = ended ? -1 : ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const int status = run.get();
    if (writer >= 0)
        ::close(writer);
    const QString errorText = errors.finish();

    EXPECT_TRUE(ended) << "the run waited on the FIFO";
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(errorText.contains(root.filePath(u"in/sub/a.html: "_qs)) && errorText.contains(root.filePath(u"out/sub"_qs)))
        << errorText.toStdString();
    EXPECT_FALSE(test::ReadTestFile(root.filePath(u"out/top.txt"_qs)).isEmpty()) << "the other file converted";
    struct stat entry {};
    ASSERT_EQ(::lstat(fifo.constData(), &entry), 0);
    EXPECT_TRUE(S_ISFIFO(entry.st_mode)) << "the FIFO is left as it is";
}

} // namespace
