// Files written before they have their name: a writer killed half way leaves
// nothing behind for the next one, and never removes a live writer's file.
#include "platform/pinnedfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace peelmark;

namespace {

QStringList Entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A child process that starts a file in `folder`, writes some of it and is
// killed there; returns its process id once it is gone.
pid_t KilledWhileWriting(int folder)
{
    const pid_t child = ::fork();
    if (child == 0) {
        NewFile file(folder, QStringLiteral("half.txt"));
        file.write("half of it", 10);
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

class NewFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = ::open(QFile::encodeName(m_dir.path()).constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(m_folder, 0);
    }
    void TearDown() override
    {
        NewFile::setUnnamedFilesAllowed(true);
        ::close(m_folder);
    }

    QTemporaryDir m_dir;
    int m_folder = -1;
};

TEST_F(NewFileTest, AWriterKilledHalfWayLeavesNothingWhereFilesCanBeUnnamed)
{
    KilledWhileWriting(m_folder);
    EXPECT_EQ(Entries(m_dir.path()), QStringList());

    NewFile file(m_folder, QStringLiteral("out.txt"));
    file.write("whole", 5);
    file.replace("out.txt");
    EXPECT_EQ(Entries(m_dir.path()), QStringList{QStringLiteral("out.txt")});
}

TEST_F(NewFileTest, NamedTemporariesOfEndedWritersAreRemovedAndLiveOnesKept)
{
    NewFile::setUnnamedFilesAllowed(false);
    const pid_t dead = KilledWhileWriting(m_folder);
    const QString deadFile = QStringLiteral(".peelmark-%1-").arg(dead);
    ASSERT_EQ(Entries(m_dir.path()).size(), 1);
    ASSERT_TRUE(Entries(m_dir.path()).first().startsWith(deadFile)) << "named after its writer";

    // A writer that is still alive, and a name that only looks alike.
    const pid_t live = ::fork();
    if (live == 0) {
        ::pause();
        ::_exit(0);
    }
    const QByteArray liveFile = ".peelmark-" + QByteArray::number(live) + "-abc.tmp";
    const QByteArray userFile = ".peelmark-notes.tmp";
    for (const QByteArray &name : {liveFile, userFile})
        ::close(::openat(m_folder, name.constData(), O_WRONLY | O_CREAT, 0600));

    NewFile file(m_folder, QStringLiteral("out.txt"));
    file.write("whole", 5);
    file.replace("out.txt");
    const QStringList left = Entries(m_dir.path());
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);

    EXPECT_EQ(left, (QStringList{QString::fromLatin1(liveFile), QString::fromLatin1(userFile),
                                 QStringLiteral("out.txt")}));
}

} // namespace
