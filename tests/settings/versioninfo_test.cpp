/*
 * Checks how the version record inside an executable is read back, first from a sample that
 * carries one, then from files that have no usable record. Three readers are called on the same
 * path: one yields the fields, one a short version, and one both together, so their answers can be
 * held against each other. The sample paths come from the build as string literals. For the second
 * group, all three readers have to throw std::runtime_error with a message that tells a missing
 * record from an unreadable file.
 */
#include "settings/versioninfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace peelmark {
namespace {

TEST(VersionRecord, ReadsTheRecordOfTheFileItIsGiven)
{
    const TEXEVersionData data = GetEXEVersionData(QStringLiteral(SAMPLE_WITH_RECORD));
    EXPECT_EQ(data.CompanyName, QStringLiteral("Sample Maker"));
    EXPECT_EQ(data.ProductName, QStringLiteral("Two Words"));
    EXPECT_EQ(data.FileDescription, QStringLiteral("Version record sample"));
    EXPECT_EQ(data.FileVersion, QStringLiteral("3.7.1.2"));
    EXPECT_EQ(data.ProductVersion, QStringLiteral("3.7.1.2"));
    EXPECT_EQ(data.InternalName, QStringLiteral("settings_version_sample"));
    EXPECT_EQ(data.OriginalFileName, QStringLiteral("settings_version_sample"));
    EXPECT_EQ(data.LegalCopyright, QStringLiteral("Copyright (C) Sample Maker"));
    EXPECT_EQ(data.LegalTrademarks, QStringLiteral("Two Words is a trademark of Sample Maker"));
    EXPECT_EQ(data.Comments, QStringLiteral("Version record sample"));
    EXPECT_EQ(data.PrivateBuild, QStringLiteral("built for a test"));
    // A null QString compares equal to an empty one, so this asks only that no text comes back,
    // not which of the two forms it has.
    EXPECT_EQ(data.SpecialBuild, QString());

    EXPECT_EQ(ReadAppVersion(QStringLiteral(SAMPLE_WITH_RECORD)), QStringLiteral("3.7"));

    const EXEVersionInfo both = ReadEXEVersionInfo(QStringLiteral(SAMPLE_WITH_RECORD));
    EXPECT_EQ(both.data.CompanyName, data.CompanyName);
    EXPECT_EQ(both.data.ProductName, data.ProductName);
    EXPECT_EQ(both.data.PrivateBuild, data.PrivateBuild);
    EXPECT_EQ(both.version, QStringLiteral("3.7"));
}

TEST(VersionRecord, FilesWithoutARecordRaise)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // ASSERT_TRUE cannot stand in a lambda that returns a value, hence EXPECT_TRUE. The QFile
    // closes and flushes as it goes out of scope, so the path handed back names a complete file.
    auto makeFile = [&](const QString &name, const QByteArray &bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QFile sample(QStringLiteral(SAMPLE_WITH_RECORD));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray sampleBytes = sample.readAll();

    const struct {
        QString file;
        const char *message;
        const char *reason;
    } cases[] = {
        {QStringLiteral(SAMPLE_WITHOUT_RECORD), "has no version record", "an executable built without a record"},
        {QCoreApplication::applicationFilePath(), "has no version record",
         "the reader's own program holds the record's marker only as code constants"},
        {makeFile(QStringLiteral("notes.txt"), "PMVREC1 .peelmark_version plain text\n"), "has no version record",
         "not an executable, even when it mentions the marker"},
        {makeFile(QStringLiteral("empty"), QByteArray()), "has no version record", "an empty file"},
        {makeFile(QStringLiteral("cut"), sampleBytes.left(sampleBytes.size() / 2)), "has no version record",
         "a cut-off executable whose section table is missing"},
        {dir.filePath(QStringLiteral("missing")), "cannot be read", "a file that does not exist"},
        {dir.path(), "cannot be read", "a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        // Seven files times three readers make 21 tries. ADD_FAILURE does not throw, so a reader
        // that returns without an error is recorded and the loop goes on with the next one.
        for (int call = 0; call < 3; ++call) {
            try {
                if (call == 0)
                    GetEXEVersionData(c.file);
                else if (call == 1)
                    ReadAppVersion(c.file);
                else
                    ReadEXEVersionInfo(c.file);
                ADD_FAILURE() << "no error for " << c.file.toStdString();
            } catch (const std::runtime_error &e) {
                EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            }
        }
    }
}

} // namespace
} // namespace peelmark
