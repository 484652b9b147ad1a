// Which files a folder conversion reads and where each one's text goes.
#include "cli/folderplan.h"

#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace peelmark;
using peelmark::test::WriteTestFile;

namespace {

TEST(FolderPlanTest, MirrorsTheTreeAndNamesEveryOutputOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("in/sub/deeper")));
    ASSERT_TRUE(root.mkpath(QStringLiteral("out")));
    for (const char *name : {"in/a.html", "in/a.htm", "in/a.HTML", "in/.hidden.html", "in/notes.txt",
                             "in/sub/B.HTM", "in/sub/deeper/c.html", "in/x.tar.html", "out/a.txt"})
        WriteTestFile(root.filePath(QLatin1String(name)), "<p>x</p>");
    // A link back up the tree: walked into once, never round again.
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("in")), root.filePath(QStringLiteral("in/sub/up"))));

    const QList<FolderTask> tasks = PlanFolderRun(root.filePath(QStringLiteral("in")), root.filePath(QStringLiteral("out")));
    QMap<QString, QString> outputOf;
    QStringList outputs;
    for (const FolderTask &task : tasks) {
        outputOf[root.relativeFilePath(task.input)] = root.relativeFilePath(task.output);
        outputs.append(task.output);
        // The output's folder is the input's place in the tree.
        EXPECT_TRUE(task.output.startsWith(root.filePath(QStringLiteral("out/")) + task.relativeFolder));
    }
    outputs.removeDuplicates();
    EXPECT_EQ(outputs.size(), tasks.size()) << "two inputs share an output";

    const struct {
        const char *input;
        const char *output;
        const char *why;
    } cases[] = {
        {"in/.hidden.html", "out/.hidden.txt", "hidden files count"},
        {"in/sub/B.HTM", "out/sub/B.txt", "capital extension, sub-folder mirrored"},
        {"in/sub/deeper/c.html", "out/sub/deeper/c.txt", "two levels down"},
        {"in/x.tar.html", "out/x.tar.txt", "only the last extension goes"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(outputOf.value(QLatin1String(c.input)), QLatin1String(c.output)) << c.why;
    EXPECT_FALSE(outputOf.contains(QStringLiteral("in/notes.txt"))) << "not an HTML file";

    // a.html, a.htm and a.HTML all want out/a.txt: the first in walk order
    // gets it (an older out/a.txt does not count), the later ones numbers.
    QStringList aNames;
    for (const char *name : {"in/a.html", "in/a.htm", "in/a.HTML"})
        aNames.append(outputOf.value(QLatin1String(name)));
    aNames.sort();
    EXPECT_EQ(aNames, QStringList({QStringLiteral("out/a (2).txt"), QStringLiteral("out/a (3).txt"),
                                   QStringLiteral("out/a.txt")}));
    // The link back up leads to the same files under another name at most
    // once: never a path that keeps growing.
    for (const FolderTask &task : tasks)
        EXPECT_LT(task.input.count(QStringLiteral("/up/")), 2) << task.input.toStdString();
}

TEST(FolderPlanTest, AnEmptyTreeGivesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(PlanFolderRun(dir.path(), dir.filePath(QStringLiteral("out"))).isEmpty());
}

} // namespace
