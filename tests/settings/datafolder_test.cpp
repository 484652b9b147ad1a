/*
 * Checks where the program keeps its data: beside the executable when that folder can be written
 * and holds no installation marker, otherwise in a company and product folder under the user's
 * configuration folder. The tests go from the write probe through the choice built on it to the
 * case without a home and the settings store opened without a folder. Some change process-wide
 * state, the environment or the App globals, so their order of steps matters.
 */
#include "settings/datafolder.h"

#include "settings/identity.h"
#include "settings/settingsstore.h"
#include "support/testenvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#include <pwd.h>
#include <unistd.h>

namespace peelmark {
namespace {

// The fallback path expected under the test's home, with its trailing slash: Maker and P3 give
// .config/Maker/P3/ there.
QString configFolderFor(const QString &company, const QString &product)
{
    return test::TestHome() + QStringLiteral("/.config/") + company + u'/' + product + u'/';
}

TEST(DataFolder, ProbeLeavesNoFileAndRespectsALeftoverOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString probe = dir.filePath(QStringLiteral("chk.tmp"));

    // These checks must come before the leftover file is made, since from then on the same folder
    // counts as not writable.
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
    // The leftover file blocks the folder without touching its permissions, which would not stop a
    // test run as root.
    QFile leftover(blocked + QStringLiteral("/chk.tmp"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    const QString installed = dir.filePath(QStringLiteral("installed"));
    ASSERT_TRUE(QDir().mkpath(installed));
    // An empty file is enough, as its presence alone marks an installation. The folder itself
    // stays writable, so only the marker can send case P5 to the config folder.
    QFile marker(installed + u'/' + QLatin1String(kInstalledMarker));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();

    // Each case has its own product name, so a fallback folder created for one cannot satisfy the
    // folder check of another.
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
        {installed, QStringLiteral("P5"), configFolderFor(QStringLiteral("Maker"), QStringLiteral("P5")),
         "an installation's folder is never the data folder, writable or not"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        const QString folder = DecideDataFolder(c.exeFolder, QStringLiteral("Maker"), c.product);
        EXPECT_EQ(folder, c.expected);
        EXPECT_TRUE(QFileInfo(folder).isDir()) << "the fallback folder is created";
    }
    EXPECT_TRUE(QFile::exists(blocked + QStringLiteral("/chk.tmp")));
    // Hidden entries are listed too, and the whole list must equal the marker alone.
    EXPECT_EQ(QDir(installed).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QLatin1String(kInstalledMarker)})
        << "nothing written into the installation, not even the probe";
}

TEST(DataFolder, WithoutHomeTheConfigFolderComesFromThePasswordDatabase)
{
    const QByteArray home = qgetenv("HOME");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qunsetenv("HOME");
    qunsetenv("XDG_CONFIG_HOME");
    const QString folder = UserConfigFolder();
    // Both variables are put back before any expectation runs, so a failure cannot leave later
    // tests without a home.
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", config);

    const passwd *entry = getpwuid(getuid());
    // The expected value depends on the account running the test: a home of /home/u gives
    // /home/u/.config, while a missing entry, a folder that does not exist or a home of / must
    // give an empty string.
    if (entry && entry->pw_dir && QFileInfo(QFile::decodeName(entry->pw_dir)).isDir()
        && QByteArray(entry->pw_dir) != "/")
        EXPECT_EQ(folder, QFile::decodeName(entry->pw_dir) + QStringLiteral("/.config"));
    else
        EXPECT_EQ(folder, QString()) << "no home folder: nothing, rather than the root";
    // Joining an empty home with the suffix would give this path at the root of the file system.
    EXPECT_FALSE(folder.startsWith(QStringLiteral("/.config")));
}

TEST(DataFolder, WithoutAnyFolderTheSettingsCannotBeSavedButStartEmpty)
{
    auto store = OpenSettingsStore(QString());
    EXPECT_EQ(store->readString(QStringLiteral("Settings"), QStringLiteral("AutoStrip"), QStringLiteral("d")),
              QStringLiteral("d"));
    // Writing without a folder is accepted; the failure shows only at flush, as an exception the
    // caller has to handle.
    store->writeString(QStringLiteral("Settings"), QStringLiteral("AutoStrip"), QStringLiteral("ON"));
    EXPECT_THROW(store->flush(), std::runtime_error);
}

TEST(DataFolder, StartUpFormUsesTheRunningExecutablesFolder)
{
    // Set before the call, because the form without arguments takes the names from these globals
    // and leaves its result in DataFolder.
    AppCompany = QStringLiteral("Maker");
    AppProduct = QStringLiteral("Product");
    DecideDataFolder();
    const QString exeFolder = QCoreApplication::applicationDirPath() + u'/';
    // Either result is right, since whether the test's own executable folder is writable depends
    // on where it runs.
    EXPECT_TRUE(DataFolder == exeFolder
                || DataFolder == configFolderFor(QStringLiteral("Maker"), QStringLiteral("Product")))
        << DataFolder.toStdString();
    EXPECT_TRUE(DataFolder.endsWith(u'/'));
}

} // namespace
} // namespace peelmark
