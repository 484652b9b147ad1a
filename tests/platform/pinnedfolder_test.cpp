// Files written before they have their name: a writer killed half way leaves
// nothing behind for the next one, and never removes a live writer's file.
#include "platform/pinnedfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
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

// A writer holds a lock on its temporary for as long as it lives: a later run
// removes only temporaries whose lock it can take, of its own user, and never
// one whose writer lives elsewhere (another PID namespace, another machine on
// a shared folder) even when its name carries a process id unknown here.
TEST_F(NewFileTest, NamedTemporariesOfEndedWritersAreRemovedAndLiveOnesKept)
{
    NewFile::setUnnamedFilesAllowed(false);
    const pid_t dead = KilledWhileWriting(m_folder);
    const QString deadFile = QStringLiteral(".peelmark-%1-").arg(dead);
    ASSERT_EQ(Entries(m_dir.path()).size(), 1);
    ASSERT_TRUE(Entries(m_dir.path()).first().startsWith(deadFile)) << "named after its writer";

    // Live writers, each holding its temporary's lock: one with its own id,
    // one whose id means nothing here (its namespace is another).
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const QByteArray liveFile = ".peelmark-1-abc.tmp";
    const QByteArray elsewhereFile = ".peelmark-2147483646-xyz.tmp";
    const pid_t live = ::fork();
    if (live == 0) {
        for (const QByteArray &name : {liveFile, elsewhereFile}) {
            const int fd = ::openat(m_folder, name.constData(), O_WRONLY | O_CREAT, 0600);
            ::flock(fd, LOCK_EX);
        }
        (void)::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char byte;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    // A name that only looks alike, and a dead writer's temporary that is a
    // link to a file elsewhere: neither is touched.
    const QByteArray userFile = ".peelmark-notes.tmp";
    ::close(::openat(m_folder, userFile.constData(), O_WRONLY | O_CREAT, 0600));
    const QByteArray linkFile = ".peelmark-3-link.tmp";
    QTemporaryDir elsewhere;
    const QByteArray target = QFile::encodeName(elsewhere.filePath(QStringLiteral("kept")));
    ::close(::open(target.constData(), O_WRONLY | O_CREAT, 0600));
    ASSERT_EQ(::symlinkat(target.constData(), m_folder, linkFile.constData()), 0);
    // Another user's dead temporary, where the test may give one away.
    const QByteArray othersFile = ".peelmark-4-other.tmp";
    const int others = ::openat(m_folder, othersFile.constData(), O_WRONLY | O_CREAT, 0600);
    const bool gaveAway = others >= 0 && ::fchown(others, 12345, 12345) == 0;
    ::close(others);
    if (!gaveAway)
        ::unlinkat(m_folder, othersFile.constData(), 0);

    NewFile file(m_folder, QStringLiteral("out.txt"));
    file.write("whole", 5);
    file.replace("out.txt");
    const QStringList left = Entries(m_dir.path());
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);

    QStringList expected{QString::fromLatin1(liveFile), QString::fromLatin1(elsewhereFile), QString::fromLatin1(linkFile),
                         QString::fromLatin1(userFile), QStringLiteral("out.txt")};
    if (gaveAway)
        expected.append(QString::fromLatin1(othersFile));
    expected.sort();
    QStringList sortedLeft = left;
    sortedLeft.sort();
    EXPECT_EQ(sortedLeft, expected);
    EXPECT_TRUE(QFile::exists(elsewhere.filePath(QStringLiteral("kept"))));
}

} // namespace
