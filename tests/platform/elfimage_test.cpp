// The check a library passes before the loader maps it: whole 64-bit ELF
// files pass, anything the loader would map past the end of the file does not.
#include "platform/elfimage.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

using namespace peelmark;

namespace {

QByteArray ReadFile(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The reason CheckElfImage gives, or empty when it takes the file.
QString Refusal(const QString &path)
{
    try {
        CheckElfImage(path);
        return QString();
    } catch (const std::runtime_error &error) {
        return QString::fromLocal8Bit(error.what());
    }
}

TEST(ElfImage, TakesWholeFilesOnly)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // This test's own program: a whole 64-bit ELF file with loadable segments.
    const QByteArray whole = ReadFile(QCoreApplication::applicationFilePath());
    ASSERT_TRUE(whole.startsWith(ELFMAG));
    QByteArray thirtyTwoBits = whole.left(EI_NIDENT);
    thirtyTwoBits[EI_CLASS] = ELFCLASS32;
    QByteArray lastSegmentCut = whole;
    {
        // Cut at the end of the loadable segment that ends last, less one byte.
        Elf64_Ehdr header;
        std::memcpy(&header, whole.constData(), sizeof header);
        qsizetype end = 0;
        for (int i = 0; i < header.e_phnum; ++i) {
            Elf64_Phdr segment;
            std::memcpy(&segment, whole.constData() + header.e_phoff + i * sizeof segment, sizeof segment);
            if (segment.p_type == PT_LOAD)
                end = std::max<qsizetype>(end, segment.p_offset + segment.p_filesz);
        }
        ASSERT_GT(end, 0);
        lastSegmentCut.truncate(end - 1);
    }

    const struct {
        const char *why;
        std::optional<QByteArray> bytes; // no file at all when empty
        const char *refusal;             // start of the reason; null when taken
    } cases[] = {
        {"a whole library", whole, nullptr},
        {"no file", std::nullopt, "No such file"},
        {"an empty file", QByteArray(), "not an ELF file"},
        {"a text file", QByteArray("#!/bin/sh\nexit 0\n"), "not an ELF file"},
        {"a 32-bit file", thirtyTwoBits, "not a 64-bit ELF file"},
        {"the header cut short", whole.left(40), "cut short"},
        {"the program headers cut short", whole.left(sizeof(Elf64_Ehdr) + 10), "cut short"},
        {"the last loadable segment one byte short", lastSegmentCut, "cut short: a loadable segment"},
    };
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const QString path = folder.filePath(QStringLiteral("lib%1.so").arg(index++));
        if (c.bytes) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(*c.bytes), c.bytes->size());
        }
        const QString refusal = Refusal(path);
        if (c.refusal)
            EXPECT_TRUE(refusal.startsWith(QLatin1String(c.refusal))) << refusal.toStdString();
        else
            EXPECT_EQ(refusal, QString());
    }
}

} // namespace
