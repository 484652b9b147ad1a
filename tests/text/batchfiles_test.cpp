// Naming the outputs of a batch and finding the HTML files of a folder.
#include "text/batchfiles.h"

#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>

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
    EXPECT_THROW(BatchOutputPath(QStringLiteral("/out"), QStringLiteral("/in/a") + QChar(0) + QStringLiteral(".html")),
                 std::runtime_error);
}

class BatchFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    QString touch(const QString &name) const { return test::WriteTestFile(path(name), "x"); }
    void mkdir(const QString &name) const { ASSERT_TRUE(QDir(dir.path()).mkpath(name)); }

    QTemporaryDir dir;
};

TEST_F(BatchFolderTest, UniqueNameNumbersTakenNames)
{
    const QString index = path(QStringLiteral("index.txt"));
    EXPECT_EQ(GetUniqueFileName(index), index) << "free name";
    touch(QStringLiteral("index.txt"));
    EXPECT_EQ(GetUniqueFileName(index), path(QStringLiteral("index (2).txt")));
    touch(QStringLiteral("index (2).txt"));
    touch(QStringLiteral("index (3).txt"));
    EXPECT_EQ(GetUniqueFileName(index), path(QStringLiteral("index (4).txt"))) << "first free number";

    touch(QStringLiteral("README"));
    EXPECT_EQ(GetUniqueFileName(path(QStringLiteral("README"))), path(QStringLiteral("README (2)")))
        << "no extension";
    touch(QStringLiteral("a.b.txt"));
    EXPECT_EQ(GetUniqueFileName(path(QStringLiteral("a.b.txt"))), path(QStringLiteral("a.b (2).txt")))
        << "number before the last extension";
}

TEST_F(BatchFolderTest, UniqueNameCountsEveryEntryButAFolder)
{
    mkdir(QStringLiteral("folder.txt"));
    EXPECT_EQ(GetUniqueFileName(path(QStringLiteral("folder.txt"))), path(QStringLiteral("folder.txt")))
        << "a folder is not a file: the save then fails on it";

    // Writing would go through the link, into the FIFO or the device.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("broken.txt"))));
    ASSERT_EQ(mkfifo(path(QStringLiteral("fifo.txt")).toLocal8Bit().constData(), 0600), 0);
    touch(QStringLiteral("target"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("target")), path(QStringLiteral("link.txt"))));
    for (const char *name : {"broken", "fifo", "link"}) {
        const QString taken = path(QLatin1String(name) + QStringLiteral(".txt"));
        EXPECT_EQ(GetUniqueFileName(taken), path(QLatin1String(name) + QStringLiteral(" (2).txt"))) << name;
    }
}

TEST_F(BatchFolderTest, HtmlFilesOfAFolder)
{
    const QString page = touch(QStringLiteral("page.HTML"));
    touch(QStringLiteral("notes.txt"));
    const QString hidden = touch(QStringLiteral(".hidden.htm"));
    mkdir(QStringLiteral("sub/deeper"));
    const QString more = touch(QStringLiteral("sub/more.htm"));
    const QString deepest = touch(QStringLiteral("sub/deeper/deepest.html"));
    mkdir(QStringLiteral("folder.html"));

    const QStringList flat = HtmlFilesInFolder(dir.path(), false);
    EXPECT_EQ(QSet<QString>(flat.begin(), flat.end()), QSet<QString>({page, hidden}))
        << "hidden files included, folders and other files not";

    const QStringList deep = HtmlFilesInFolder(dir.path(), true);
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
    ASSERT_TRUE(QFile::link(dir.path(), path(QStringLiteral("sub/up"))));

    const QStringList files = HtmlFilesInFolder(dir.path(), true);
    EXPECT_EQ(QSet<QString>(files.begin(), files.end()), QSet<QString>({page, more}));
    EXPECT_EQ(files.size(), 2);
}

} // namespace
