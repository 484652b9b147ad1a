// The window's writer of settings.ini: it never waits for the lock, tries
// again from a timer while another program holds it, and gives up with the
// same error as a waiting flush.
#include "settings/settingsstore.h"
#include "ui/settingsflush.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace peelmark {
namespace {

const QByteArray Bom("\xEF\xBB\xBF");

class SettingsFlushTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void TearDown() override { releaseLock(); }

    QString path() const { return dir.filePath(QStringLiteral("settings.ini")); }

    QByteArray readFile() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Holds the store's lock as another copy of the program would.
    void holdLock()
    {
        m_held = ::open(QFile::encodeName(path() + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                        0666);
        ASSERT_GE(m_held, 0);
        ASSERT_EQ(::flock(m_held, LOCK_EX), 0);
    }

    void releaseLock()
    {
        if (m_held >= 0)
            ::close(m_held);
        m_held = -1;
    }

    void write(SettingsStore &store, const QString &key, const QString &value)
    {
        store.writeString(QStringLiteral("Settings"), key, value);
    }

    QTemporaryDir dir;
    QStringList errors;
    int m_held = -1;
};

TEST_F(SettingsFlushTest, AFreeLockIsTakenAndTheFileWrittenAtOnce)
{
    SettingsStore store(path());
    SettingsFlush flush(&store, [this](const QString &message) { errors << message; });
    write(store, QStringLiteral("AutoStrip"), QStringLiteral("ON"));
    flush.request();
    EXPECT_FALSE(flush.isPending());
    EXPECT_EQ(readFile(), Bom + "[Settings]\r\nAutoStrip=ON\r\n\r\n");
    EXPECT_EQ(errors, QStringList());
}

TEST_F(SettingsFlushTest, AHeldLockIsTriedAgainUntilItIsFree)
{
    SettingsStore store(path());
    SettingsFlush flush(&store, [this](const QString &message) { errors << message; });
    // A long time before giving up, so that a slow machine never reaches it.
    flush.setTiming(20, 600000);
    holdLock();
    write(store, QStringLiteral("AutoStrip"), QStringLiteral("ON"));
    flush.request();
    EXPECT_TRUE(flush.isPending()) << "request() returned without waiting";
    EXPECT_EQ(readFile(), QByteArray("<missing>"));
    // A change made meanwhile goes with the waiting write.
    write(store, QStringLiteral("StripMethod"), QStringLiteral("Regex"));
    flush.request();
    EXPECT_TRUE(flush.isPending());

    releaseLock();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !flush.isPending(); }, 30000)) << "never written";
    EXPECT_EQ(readFile(), Bom + "[Settings]\r\nAutoStrip=ON\r\nStripMethod=Regex\r\n\r\n");
    EXPECT_EQ(errors, QStringList());
}

TEST_F(SettingsFlushTest, ALockHeldPastTheTimeIsReportedOnceAsHeldByAnotherProgram)
{
    SettingsStore store(path());
    SettingsFlush flush(&store, [this](const QString &message) { errors << message; });
    flush.setTiming(20, 200);
    holdLock();
    write(store, QStringLiteral("AutoStrip"), QStringLiteral("ON"));
    flush.request();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 30000)) << "never given up";
    EXPECT_FALSE(flush.isPending());
    QString held;
    EXPECT_FALSE(store.tryFlush(&held));
    EXPECT_EQ(errors, QStringList{held}) << "the error a waiting flush reports";
    EXPECT_TRUE(held.contains(QStringLiteral("is held by another program."))) << qPrintable(held);
    EXPECT_EQ(readFile(), QByteArray("<missing>"));

    // The change is not lost: the next request writes it once the lock is free.
    releaseLock();
    flush.request();
    EXPECT_FALSE(flush.isPending());
    EXPECT_EQ(readFile(), Bom + "[Settings]\r\nAutoStrip=ON\r\n\r\n");
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(SettingsFlushTest, EveryOtherFailureIsReportedAtOnce)
{
    SettingsStore store(dir.filePath(QStringLiteral("gone/settings.ini")));
    SettingsFlush flush(&store, [this](const QString &message) { errors << message; });
    write(store, QStringLiteral("AutoStrip"), QStringLiteral("ON"));
    flush.request();
    EXPECT_FALSE(flush.isPending());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(dir.filePath(QStringLiteral("gone/settings.ini")))) << qPrintable(errors[0]);
    EXPECT_FALSE(errors[0].contains(QStringLiteral("held by another program"))) << qPrintable(errors[0]);
}

} // namespace
} // namespace peelmark
