// The update state's INI text read and written in memory agrees with
// QSettings both ways: what QSettings wrote reads the same, and what is
// written here reads the same in QSettings.
#include "online/qsettingstext.h"

#include <QFile>
#include <QRect>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace peelmark {
namespace {

QByteArray Contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fatal assertions leave only this helper: after a failure the calling test is marked as
// failed but runs on.
void Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The tests name each key by its position here, so Text0 holds the null string and Text3 holds
// x=y. QString compares null and empty as equal, so that difference goes untested.
const QString kTexts[] = {
    QString(),
    QStringLiteral("12/16/2026"),
    QStringLiteral(" a;b "),
    QStringLiteral("x=y"),
    QStringLiteral("one,two"),
    QStringLiteral("@at"),
    QStringLiteral("@ByteArray(not one)"),
    QStringLiteral("@Invalid()"),
    QStringLiteral("quote \" and back\\slash"),
    QStringLiteral("line\nbreak\r\ttab"),
    QStringLiteral("\u0001" "1 bell\a"),
    QStringLiteral("\u00fc\u4e2d\U0001F600"),
    QStringLiteral("  "),
    QStringLiteral("[Section]"),
    QStringLiteral("; not a comment"),
};

// Keys of the store and keys that need escaping.
const QString kKeys[] = {
    QStringLiteral("LastUpdateCheck"),
    QStringLiteral("with space"),
    QStringLiteral("a%b"),
    QStringLiteral("\u00e9t\u00e9"),
    QStringLiteral("\u4e2d"),
};

TEST(QSettingsTextTest, WhatQSettingsWroteReadsTheSame)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("written.conf"));
    {
        // The block ends this object's life before the file is read: its destructor writes pending
        // changes out, and without that Contents could find no file.
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Other/Kept"), 1);
        for (const QString &text : kTexts)
            settings.setValue(QStringLiteral("Settings/Text%1").arg(&text - kTexts), text);
        for (const QString &key : kKeys)
            settings.setValue(QStringLiteral("Settings/") + key, key);
        settings.setValue(QStringLiteral("Settings/Number"), 42);
        settings.setValue(QStringLiteral("Settings/Bytes"), QByteArray("raw"));
        settings.setValue(QStringLiteral("Settings/List"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
        // Neither the rectangle nor the two-item list converts to a string, so toString() gives an
        // empty one for both. The reader must then answer with an empty string, not with nullopt,
        // which stands for no value.
        settings.setValue(QStringLiteral("Settings/Rectangle"), QRect(1, 2, 3, 4));
    }
    const QByteArray ini = Contents(path);
    const QSettings settings(path, QSettings::IniFormat);
    for (const QString &key : settings.allKeys()) {
        // Splits at the first slash: Settings/Text3 has it at 8, giving section Settings and key
        // Text3. Every key written above has a group; without one indexOf would give -1, which
        // first() does not accept.
        const qsizetype slash = key.indexOf(u'/');
        const QVariant value = settings.value(key);
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(QSettingsValue(ini, key.first(slash), key.sliced(slash + 1)),
                  value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt);
    }
    EXPECT_EQ(QSettingsValue(ini, QStringLiteral("Settings"), QStringLiteral("Missing")), std::nullopt);
    EXPECT_EQ(QSettingsValue(ini, QStringLiteral("settings"), QStringLiteral("Number")), std::nullopt)
        << "names match exactly";
}

TEST(QSettingsTextTest, WhatIsWrittenReadsTheSameInQSettingsAndOtherLinesStay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ours.conf"));
    const QByteArray start = "; kept comment\n[Other]\nKept=1\n\n[Settings]\nZ=last\n";
    QByteArray ini = start;
    for (const QString &text : kTexts)
        ini = WithQSettingsValue(ini, QStringLiteral("Settings"), QStringLiteral("Text%1").arg(&text - kTexts), text);
    for (const QString &key : kKeys)
        ini = WithQSettingsValue(ini, QStringLiteral("Settings"), key, key);
    // Z already stands in the section, so this call has a value to replace, while the next one
    // names a section the text lacks and whose space needs escaping.
    ini = WithQSettingsValue(ini, QStringLiteral("Settings"), QStringLiteral("Z"), QStringLiteral("changed"));
    ini = WithQSettingsValue(ini, QStringLiteral("New Section"), QStringLiteral("A"), QStringLiteral("b"));
    EXPECT_TRUE(ini.startsWith("; kept comment\n[Other]\nKept=1\n\n[Settings]\n")) << ini.constData();
    EXPECT_EQ(ini.count("Z="), 1) << "a key is replaced, not repeated";
    Write(path, ini);

    const QSettings settings(path, QSettings::IniFormat);
    ASSERT_EQ(settings.status(), QSettings::NoError);
    for (const QString &text : kTexts) {
        const QString key = QStringLiteral("Settings/Text%1").arg(&text - kTexts);
        EXPECT_EQ(settings.value(key).toString(), text) << qPrintable(key);
        // Nine is the length of "Settings/", so Settings/Text3 becomes Text3. An empty optional
        // equals no string, so a lost Text0 fails here, while the check above would pass it: a
        // missing key also reads as an empty string there.
        EXPECT_EQ(QSettingsValue(ini, QStringLiteral("Settings"), key.sliced(9)), text);
    }
    for (const QString &key : kKeys)
        EXPECT_EQ(settings.value(QStringLiteral("Settings/") + key).toString(), key) << qPrintable(key);
    EXPECT_EQ(settings.value(QStringLiteral("Other/Kept")).toString(), QStringLiteral("1"));
    EXPECT_EQ(settings.value(QStringLiteral("Settings/Z")).toString(), QStringLiteral("changed"));
    EXPECT_EQ(settings.value(QStringLiteral("New Section/A")).toString(), QStringLiteral("b"));
}

TEST(QSettingsTextTest, MalformedAsQSettingsFindsIt)
{
    const char *const texts[] = {
        "", "\n\n", "[Settings]\nA=1\n", "; comment\n[Settings]\r\nA = 1\r\n", "A=1\n[S]\nB=\n",
        "[Settings]\nShowUpdate=0\n[broken\n", "[Settings]\nno equals sign\n", "[Settings]\n=value\n",
    };
    // A fresh name for each text: QSettings keeps a file's contents cached
    // while its size and modification time look unchanged.
    QTemporaryDir dir;
    for (const char *text : texts) {
        const QString path = dir.filePath(QStringLiteral("file%1.conf").arg(&text - texts));
        Write(path, text);
        // The table holds no expected verdicts: the answer to match is what QSettings reports, and
        // any status other than NoError, an access error included, counts as malformed.
        const bool wellFormed = QSettings(path, QSettings::IniFormat).status() == QSettings::NoError;
        EXPECT_EQ(IsWellFormedQSettingsText(text), wellFormed) << text;
    }
}

// Files QSettings wrote stay as it would write them: the same bytes after the
// same changes, new keys sorted into their section.
TEST(QSettingsTextTest, AFileQSettingsWroteChangesAsItWould)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("reference.conf"));
    // The temporary QSettings is destroyed at the end of the statement and so writes the file
    // before it is read; the loop relies on the same.
    QSettings(path, QSettings::IniFormat).setValue(QStringLiteral("Other/Kept"), 1);
    QByteArray ini = Contents(path);
    // In this order LastUpdateCheck sorts after HowMany, InstalledVersion between them, A before
    // all and ShowUpdate after all; the second HowMany replaces a value instead of adding a key.
    const char *const keys[] = {"HowMany", "LastUpdateCheck", "InstalledVersion", "A", "ShowUpdate", "HowMany"};
    for (const char *key : keys) {
        const QString value = QStringLiteral("value of %1").arg(QLatin1String(key)) + (ini.size() % 2 ? u";" : u"");
        ini = WithQSettingsValue(ini, QStringLiteral("Settings"), QLatin1String(key), value);
        QSettings(path, QSettings::IniFormat).setValue(QStringLiteral("Settings/") + QLatin1String(key), value);
        // Both sides start from the same bytes and are changed separately, so a difference at one
        // key carries into later comparisons: the first failure is the one to read.
        EXPECT_EQ(ini, Contents(path)) << key;
    }
}

} // namespace
} // namespace peelmark
