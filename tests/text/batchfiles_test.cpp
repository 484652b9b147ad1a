// Naming the outputs of a batch and finding the HTML files of a folder.
#include "platform/pinnedfolder.h"
#include "text/batchfiles.h"
#include "text/textfile.h"

#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace peelmark;

namespace {

TEST(BatchFilesTest, IsHtmlFile)
{
    const struct {
        const char *path;
        bool html;
        const char *why;
    } cases[] = {
        {"/a/page.html", true, "lower case"},
        {"/a/page.HTML", true, "any letter case"},
        {"/a/page.Htm", true, "short form"},
        {"/a/archive.tar.html", true, "only the last extension counts"},
        {"/a/.htm", true, "a name that is all extension"},
        {"/a/page.html5", false, "longer extension"},
        {"/a/page.xhtml", false, "other extension"},
        {"/a/page.html.txt", false, "html not last"},
        {"/a.html/page", false, "a dot in the folder is no extension"},
        {"/a/pagehtml", false, "no dot"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsHtmlFile(QString::fromUtf8(c.path)), c.html) << c.why;
}

TEST(BatchFilesTest, OutputPath)
{
    const struct {
        const char *folder;
        const char *input;
        const char *output;
        const char *why;
    } cases[] = {
        {"/out", "/in/index.html", "/out/index.txt", "delimiter added"},
        {"/out/", "/in/index.htm", "/out/index.txt", "delimiter kept single"},
        {"/out", "/in/archive.tar.html", "/out/archive.tar.txt", "only the last extension goes"},
        {"/out", "/in/README", "/out/README.txt", "no extension"},
        {"/out", "/in.d/README", "/out/README.txt", "a dot in the folder is no extension"},
        {"/out", "/in/.html", "/out/.txt", "a name that is all extension"},
        {"/out", "relative.html", "/out/relative.txt", "no folder"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BatchOutputPath(QString::fromUtf8(c.folder), QString::fromUtf8(c.input)), QString::fromUtf8(c.output))
            << c.why;
    // This case stays out of the table because fromUtf8 on a plain C string would stop at the NUL
    // and test a shorter, valid name.
    EXPECT_THROW(BatchOutputPath(QStringLiteral("/out"), QStringLiteral("/in/a") + QChar(0) + QStringLiteral(".html")),
                 std::runtime_error);
}

// Gives each test an empty temporary folder of its own, deleted with the fixture, so names taken
// in one test are free in the next.
class BatchFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    QString touch(const QString &name) const { return test::WriteTestFile(path(name), "x"); }
    // A failed ASSERT in this helper marks the test as failed but returns only from the helper;
    // the test body carries on.
    void mkdir(const QString &name) const { ASSERT_TRUE(QDir(dir.path()).mkpath(name)); }

    QTemporaryDir dir;
};

// The count belongs to the path asked for: index.txt goes on to (3) although README was numbered
// in between.
TEST(BatchFilesTest, UniqueNamesCountOnPerPath)
{
    UniqueFileNames names;
    const QString index = QStringLiteral("/out/index.txt");
    EXPECT_EQ(names.next(index), index) << "the path itself first";
    EXPECT_EQ(names.next(index), QStringLiteral("/out/index (2).txt"));
    EXPECT_EQ(names.next(QStringLiteral("/out/README")), QStringLiteral("/out/README")) << "each path on its own";
    EXPECT_EQ(names.next(QStringLiteral("/out/README")), QStringLiteral("/out/README (2)")) << "no extension";
    EXPECT_EQ(names.next(index), QStringLiteral("/out/index (3).txt")) << "from the last number given out";
    names.next(QStringLiteral("/o.d/a.b.txt"));
    EXPECT_EQ(names.next(QStringLiteral("/o.d/a.b.txt")), QStringLiteral("/o.d/a.b (2).txt"))
        << "number before the last extension, not at a dot of the folder";
}

// The folder a name lies in, opened as a batch run opens its output folder.
PinnedFolder FolderOf(const QString &path)
{
    // Opens the folder anew for each call, which matters where a test deletes and recreates the
    // folder between saves.
    return PinnedFolder::open(QFileInfo(path).path(), false);
}

// Saves "new" as a new file named from `path` on, as a batch run does.
QString SaveAsNew(UniqueFileNames &names, const QString &path)
{
    // The callback is asked again whenever the name it gave turns out to be taken, and each call
    // moves on by one number. That is how a save steps past existing entries.
    return SaveTextToNewFile(FolderOf(path), u"new", [&] { return names.next(path); });
}

TEST_F(BatchFolderTest, AnOutputNeverReplacesOrGoesThroughWhatIsThere)
{
    UniqueFileNames names;
    const QString index = path(QStringLiteral("index.txt"));
    EXPECT_EQ(SaveAsNew(names, index), index) << "free name";
    EXPECT_EQ(SaveAsNew(names, index), path(QStringLiteral("index (2).txt")));
    // A fresh counter knows nothing of the files already written. It offers index.txt, (2) and
    // (3), finds each one taken on disk, and succeeds with (4).
    UniqueFileNames nextRun;
    touch(QStringLiteral("index (3).txt"));
    EXPECT_EQ(SaveAsNew(nextRun, index), path(QStringLiteral("index (4).txt"))) << "first free number";
    EXPECT_EQ(test::ReadTestFile(path(QStringLiteral("index (3).txt"))), "x");

    // Each kind of entry already at the name: the output takes the next one.
    mkdir(QStringLiteral("folder.txt"));
    // The first argument is the target, which does not exist. Opening such a link with plain
    // creation would make the file "nowhere", which is checked for below.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("broken.txt"))));
    // Opening a FIFO for writing normally blocks until a reader appears, so code that opened the
    // existing entry could hang here instead of failing.
    ASSERT_EQ(mkfifo(QFile::encodeName(path(QStringLiteral("fifo.txt"))).constData(), 0600), 0);
    touch(QStringLiteral("target"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("target")), path(QStringLiteral("link.txt"))));
    for (const char *name : {"folder", "broken", "fifo", "link"}) {
        const QString taken = path(QLatin1String(name) + QStringLiteral(".txt"));
        EXPECT_EQ(SaveAsNew(names, taken), path(QLatin1String(name) + QStringLiteral(" (2).txt"))) << name;
    }
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("nowhere")))) << "nothing written through the broken link";
    EXPECT_EQ(test::ReadTestFile(path(QStringLiteral("target"))), "x");
}

// Covers the gap between choosing a name and creating the file: a check made beforehand that the
// name is free would pass in every case here, so only a claim that fails on an existing entry
// keeps what appeared.
TEST_F(BatchFolderTest, WhatAppearsBetweenNamingAndWritingIsKept)
{
    mkdir(QStringLiteral("out"));
    mkdir(QStringLiteral("elsewhere"));
    const QString precious = test::WriteTestFile(path(QStringLiteral("elsewhere/precious.txt")), "PRECIOUS");
    const QString race = path(QStringLiteral("out/race.txt"));
    const struct {
        const char *why;
        std::function<void()> appear;
    } cases[] = {
        {"a file", [&] { test::WriteTestFile(race, "PRECIOUS"); }},
        {"a link to a file elsewhere", [&] { ASSERT_TRUE(QFile::link(precious, race)); }},
        {"a link to nowhere", [&] { ASSERT_TRUE(QFile::link(path(QStringLiteral("elsewhere/new.txt")), race)); }},
        {"a folder", [&] { mkdir(QStringLiteral("out/race.txt")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case leaves its entry at race.txt, so the folder is emptied first. Links are
        // removed as links, which leaves the file in "elsewhere" in place for the next case.
        QDir(path(QStringLiteral("out"))).removeRecursively();
        mkdir(QStringLiteral("out"));
        UniqueFileNames names;
        bool first = true;
        // The entry appears right after the name was chosen, before the claim.
        const QString written = SaveTextToNewFile(FolderOf(race), u"new", [&] {
            // The name is taken before the entry appears, so the first attempt uses race.txt and
            // collides. On the second call "first" is already false, nothing new appears, and race
            // (2).txt is free.
            const QString name = names.next(race);
            if (std::exchange(first, false))
                c.appear();
            return name;
        });
        EXPECT_EQ(written, path(QStringLiteral("out/race (2).txt")));
        EXPECT_EQ(test::ReadTestFile(written), "new");
        EXPECT_EQ(test::ReadTestFile(precious), "PRECIOUS");
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("elsewhere/new.txt"))));
        // The two entries are the one that appeared and race (2).txt. The Hidden filter brings in
        // dot files, and System brings in broken links, which QDir otherwise leaves out.
        EXPECT_EQ(QDir(path(QStringLiteral("out"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                              | QDir::NoDotAndDotDot).size(), 2)
            << "no temporary file left";
    }
    // The folder from the last case is still there, since the loop clears "out" only at the start
    // of a round.
    const QFileInfo kept(race);
    EXPECT_TRUE(kept.isDir());
}

// Shows that one counter shared by all the saves carries on from its last number instead of
// searching from the start each time.
TEST_F(BatchFolderTest, ManyInputsOfOneNameTakeEachNumberOnce)
{
    // Numbering again from 2 for each file would try 12.5 million names.
    constexpr int kCount = 5000;
    UniqueFileNames names;
    const QString same = path(QStringLiteral("same.txt"));
    QString last;
    for (int i = 0; i < kCount; ++i)
        last = SaveAsNew(names, same);
    // The first file has no number and the second is (2), so file 5000 is numbered 5000. The file
    // count below shows that none replaced another.
    EXPECT_EQ(last, path(QStringLiteral("same (%1).txt").arg(kCount)));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), kCount);
}

TEST_F(BatchFolderTest, AnEmptyOutputDirectoryIsAnErrorNotTheRoot)
{
    // Joining an empty folder, a delimiter and the name would give /u1.txt, a file in the root
    // folder.
    EXPECT_THROW(BatchOutputPath(QString(), QStringLiteral("/in/u1.html")), std::runtime_error);
}

TEST_F(BatchFolderTest, HtmlFilesOfAFolder)
{
    const QString page = touch(QStringLiteral("page.HTML"));
    touch(QStringLiteral("notes.txt"));
    const QString hidden = touch(QStringLiteral(".hidden.htm"));
    mkdir(QStringLiteral("sub/deeper"));
    const QString more = touch(QStringLiteral("sub/more.htm"));
    const QString deepest = touch(QStringLiteral("sub/deeper/deepest.html"));
    // Its name passes the extension test, so only the check for a regular file keeps it out of the
    // list.
    mkdir(QStringLiteral("folder.html"));

    const QStringList flat = HtmlFilesInFolder(dir.path(), false);
    // Compared as sets because the order within a folder is not part of what is tested here.
    EXPECT_EQ(QSet<QString>(flat.begin(), flat.end()), QSet<QString>({page, hidden}))
        << "hidden files included, folders and other files not";

    const QStringList deep = HtmlFilesInFolder(dir.path(), true);
    // An ASSERT, because the index check below needs both files present: indexOf gives -1 for a
    // missing one, and a deepest.html at index 0 would then pass as -1 + 1.
    ASSERT_EQ(QSet<QString>(deep.begin(), deep.end()), QSet<QString>({page, hidden, more, deepest}));
    EXPECT_EQ(deep.indexOf(deepest), deep.indexOf(more) + 1)
        << "depth first: the subfolder's files together, in its place";

    EXPECT_EQ(HtmlFilesInFolder(dir.path() + QLatin1Char('/'), false).size(), 2) << "trailing delimiter";
    EXPECT_TRUE(HtmlFilesInFolder(path(QStringLiteral("missing")), true).isEmpty()) << "unreadable folder";
}

TEST_F(BatchFolderTest, LinkBackToAFolderIsWalkedOnce)
{
    const QString page = touch(QStringLiteral("page.html"));
    mkdir(QStringLiteral("sub"));
    const QString more = touch(QStringLiteral("sub/more.html"));
    // The link points back to the top folder, so a walk that did not remember visited folders
    // would go round through sub/up/sub/up until the system refused the path.
    ASSERT_TRUE(QFile::link(dir.path(), path(QStringLiteral("sub/up"))));

    const QStringList files = HtmlFilesInFolder(dir.path(), true);
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()), QSet<QString>({page, more}));
    // A set hides repeats, so the size is checked as well to catch a path listed twice.
    EXPECT_EQ(files.size(), 2);
}

} // namespace

namespace {

TEST_F(BatchFolderTest, LinksThatMeetAgainAreWalkedOnce)
{
    // Twenty levels, each folder reached by two links from the one above:
    // 2^20 paths lead to the one page at the bottom.
    constexpr int kLevels = 20;
    // Makes d0 to d20, one folder more than there are levels, because the links of d19 need d20 as
    // their target.
    for (int i = 0; i <= kLevels; ++i)
        mkdir(QStringLiteral("d%1").arg(i));
    for (int i = 0; i < kLevels; ++i) {
        // A relative link target is resolved from the folder holding the link, so ../d1 inside d0
        // means the d1 beside it.
        for (const char *name : {"x", "y"})
            ASSERT_TRUE(QFile::link(QStringLiteral("../d%1").arg(i + 1),
                                    path(QStringLiteral("d%1/").arg(i) + QLatin1String(name))));
    }
    touch(QStringLiteral("d%1/page.html").arg(kLevels));
    // The walk starts at d0, which holds nothing but links, so the page is found only if links to
    // folders are followed. Remembering visited folders keeps this to 21 folders instead of a walk
    // along every path.
    const QStringList files = HtmlFilesInFolder(path(QStringLiteral("d0")), true);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(test::ReadTestFile(files.first()), "x");
}

TEST_F(BatchFolderTest, NamesThatCannotBeOneLineAreReportedNotListed)
{
    const QString good = touch(QStringLiteral("good.html"));
    // The names are built as bytes and created with POSIX calls, because bytes that are not valid
    // UTF-8 would not survive conversion to QString and back.
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    const struct {
        QByteArray name;
        bool folder;
        const char *why;
    } cases[] = {
        {"nl\nsecret.html", false, "a line break would list secret.html on a line of its own"},
        {"cr\rsecret.html", false, "so would a carriage return"},
        {"bad\xff.html", false, "bytes that are not UTF-8 would name another file"},
        {"sub\xc3", true, "a folder of such a name is left out with what it holds"},
    };
    for (const auto &c : cases) {
        if (c.folder) {
            // The leading :: picks the system call; inside the fixture, plain mkdir means its own
            // helper.
            ASSERT_EQ(::mkdir(QByteArray(folder + c.name).constData(), 0700), 0) << c.why;
            // creat returns -1 on failure and close(-1) fails too, so this one check covers both
            // calls.
            ASSERT_EQ(::close(::creat(QByteArray(folder + c.name + "/inside.html").constData(), 0600)), 0) << c.why;
        } else {
            ASSERT_EQ(::close(::creat(QByteArray(folder + c.name).constData(), 0600)), 0) << c.why;
        }
    }
    const FolderListing listing = ListHtmlFiles(dir.path(), true);
    EXPECT_EQ(listing.files, QStringList{good});
    // One report for each case, four in all: inside.html gets none of its own, because its folder
    // is reported and not entered.
    EXPECT_EQ(listing.unlistable.size(), std::size(cases));
    // The reported names are meant for display, so even those with a line break on disk must come
    // back in a form that stays on one line.
    for (const QString &name : listing.unlistable)
        EXPECT_TRUE(FitsOnOneLine(name)) << "shown on one line: " << name.toStdString();
}

} // namespace
