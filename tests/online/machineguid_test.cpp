// Test tables use plain string literals for QString.
#undef QT_NO_CAST_FROM_ASCII

#include "online/machineguid.h"
#include "online/osdescription.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace peelmark;

namespace {

// 32 hex digits, the form in which a machine id is stored. The letters among them give the
// upper-case check below something to change.
const QByteArray kMachineId = "0123456789abcdef0123456789abcdef";

TEST(MachineGuidTest, DerivesAnAppSpecificGuidFromTheMachineId)
{
    // HMAC-SHA256 keyed with the program's id over the machine id's bytes,
    // first 16 bytes, marked as a version 4 UUID (computed independently).
    EXPECT_EQ(AppSpecificMachineGuid(kMachineId), "129218fb-ad96-4ecc-8810-1c89cdaf3482");
    EXPECT_EQ(AppSpecificMachineGuid(kMachineId + "\n"), AppSpecificMachineGuid(kMachineId)) << "file's line break";
    // Case must not matter because the hash runs over the 16 decoded bytes, not over the text.
    EXPECT_EQ(AppSpecificMachineGuid(kMachineId.toUpper()), AppSpecificMachineGuid(kMachineId));
    EXPECT_NE(AppSpecificMachineGuid("fedcba9876543210fedcba9876543210"), AppSpecificMachineGuid(kMachineId));

    // Each entry breaks one condition: no content, a placeholder word, 31 digits, 33 digits, and
    // the right length with a "g", which is no hex digit. All must give an empty string rather
    // than a GUID made from bad input.
    for (const QByteArray &invalid : {QByteArray(), QByteArray("uninitialized\n"), kMachineId.left(31),
                                      QByteArray(kMachineId + "0"), QByteArray("0123456789abcdef0123456789abcdeg")})
        EXPECT_EQ(AppSpecificMachineGuid(invalid), "") << invalid.constData();
}

TEST(MachineGuidTest, ReadsTheFirstUsableMachineIdFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Returns the full path. The QFile is closed when the lambda ends, so the content is on disk
    // before the reader opens it.
    auto write = [&folder](const QString &name, const QByteArray &content) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    };
    const QString missing = folder.filePath("missing");
    const QString empty = write("empty", "");
    const QString uninitialized = write("uninitialized", "uninitialized\n");
    const QString good = write("machine-id", kMachineId + "\n");
    // A valid id that differs from the one in "machine-id", so a result shows which of the two
    // files was used.
    const QString other = write("dbus-machine-id", "fedcba9876543210fedcba9876543210\n");

    const QString expected = AppSpecificMachineGuid(kMachineId);
    // Both files are usable, so the order of the list decides.
    EXPECT_EQ(ReadMachineGuidFrom({good, other}), expected);
    // A file that is missing, empty or holds no valid id is passed over and the search goes on, so
    // the fourth entry still supplies the GUID.
    EXPECT_EQ(ReadMachineGuidFrom({missing, empty, uninitialized, good}), expected);
    EXPECT_EQ(ReadMachineGuidFrom({missing, empty, uninitialized}), "") << "no machine id: empty";

    const QString guid = ReadMachineGuidFrom({good});
    // The fixed 4 opens the third group as the UUID version, and [89ab] opens the fourth because
    // the top two bits there are the variant, binary 10.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$")
                    .match(guid)
                    .hasMatch())
        << qPrintable(guid);
    // The dashes go first: the machine id has none, so it could not be found in the dashed text
    // even if it were there.
    EXPECT_FALSE(QString(guid).remove('-').contains(QString::fromLatin1(kMachineId))) << "the machine id never leaves";
}

TEST(OperatingSystemTest, DescribesProductKernelAndWordSize)
{
    struct Case {
        QString product, kernel, architecture, expected;
    };
    // The kernel text gives major, minor and build: "6.1.0-18-amd64" becomes 6.1 and 0 with the
    // suffix dropped, "5.15" has no third number and gets build 0, and an empty text gives 0.0 and
    // 0. "Alpine %2" checks that a place marker inside the product name is not filled in. "arm64"
    // and "arm" must differ in word size although one begins with the other.
    const Case cases[] = {
        {"Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", "x86_64",
         "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)"},
        {"Ubuntu 24.04 LTS", "6.8.12", "arm64", "Ubuntu 24.04 LTS (Version 6.8, Build 12, 64-bit Edition)"},
        {"Alpine %2", "5.15", "i386", "Alpine %2 (Version 5.15, Build 0, 32-bit Edition)"},
        {"Unknown", "", "arm", "Unknown (Version 0.0, Build 0, 32-bit Edition)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatOperatingSystem(c.product, c.kernel, c.architecture), c.expected);
}

} // namespace
