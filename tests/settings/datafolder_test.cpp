#include "settings/datafolder.h"

#include "settings/identity.h"
#include "support/testenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace peelmark {
namespace {

QString configFolderFor(const QString &company, const QString &product)
{
    return test::TestHome() + QStringLiteral("/.config/") + company + u'/' + product + u'/';
}

TEST(DataFolder, ProbeLeavesNoFileAndRespectsALeftoverOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString probe = dir.filePath(QStringLiteral("chk.tmp"));

    EXPECT_TRUE(IsFolderWritable(dir.path()));
    EXPECT_TRUE(IsFolderWritable(dir.path() + u'/'));
    EXPECT_FALSE(QFile::exists(probe)) << "the probe file is removed at once";
    EXPECT_FALSE(IsFolderWritable(dir.filePath(QStringLiteral("no such folder"))));

    // Someone else's chk.tmp: the folder counts as not writable and the file
    // stays as it was.
    QFile leftover(probe);
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("not ours");
    leftover.close();
    EXPECT_FALSE(IsFolderWritable(dir.path()));
    ASSERT_TRUE(leftover.open(QIODevice::ReadOnly));
    EXPECT_EQ(leftover.readAll(), QByteArray("not ours"));
}

TEST(DataFolder, ChoosesTheExecutableFolderOrFallsBackToTheConfigFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString writable = dir.filePath(QStringLiteral("writable"));
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(writable));
    ASSERT_TRUE(QDir().mkpath(blocked));
    QFile leftover(blocked + QStringLiteral("/chk.tmp"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    const struct {
        QString exeFolder;
        QString product;
        QString expected;
        const char *reason;
    } cases[] = {
        {writable, QStringLiteral("P1"), writable + u'/', "writable folder is used, with a trailing '/'"},
        {writable + u'/', QStringLiteral("P2"), writable + u'/', "a trailing '/' is not doubled"},
        {blocked, QStringLiteral("P3"), configFolderFor(QStringLiteral("Maker"), QStringLiteral("P3")),
         "a leftover chk.tmp sends the data to the config folder"},
        {dir.filePath(QStringLiteral("gone")), QStringLiteral("P4"),
         configFolderFor(QStringLiteral("Maker"), QStringLiteral("P4")), "a missing folder is not writable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        const QString folder = DecideDataFolder(c.exeFolder, QStringLiteral("Maker"), c.product);
        EXPECT_EQ(folder, c.expected);
        EXPECT_TRUE(QFileInfo(folder).isDir()) << "the fallback folder is created";
    }
    EXPECT_TRUE(QFile::exists(blocked + QStringLiteral("/chk.tmp")));
}

TEST(DataFolder, StartUpFormUsesTheRunningExecutablesFolder)
{
    AppCompany = QStringLiteral("Maker");
    AppProduct = QStringLiteral("Product");
    DecideDataFolder();
    const QString exeFolder = QCoreApplication::applicationDirPath() + u'/';
    EXPECT_TRUE(DataFolder == exeFolder
                || DataFolder == configFolderFor(QStringLiteral("Maker"), QStringLiteral("Product")))
        << DataFolder.toStdString();
    EXPECT_TRUE(DataFolder.endsWith(u'/'));
}

} // namespace
} // namespace peelmark
