// The named mutex: held by every copy of the program at once, and seen as
// held while any of them runs.
#include "platform/namedmutex.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace peelmark;

namespace {

TEST(NamedMutex, HeldSharedInTheRuntimeFolder)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray previous = qgetenv("XDG_RUNTIME_DIR");
    // qgetenv gives an empty array for an unset variable as for an empty one, so this flag decides
    // between restoring and unsetting.
    const bool hadPrevious = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // Runs after a failed assertion too, and before the folder is removed, being declared after
    // it.
    const auto restore = qScopeGuard([&] {
        if (hadPrevious)
            qputenv("XDG_RUNTIME_DIR", previous);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    });

    CreateNamedMutex(QStringLiteral("Peelmark_Test"));
    const QByteArray path = QFile::encodeName(runtime.filePath(QStringLiteral("Peelmark_Test.lock")));
    // flock locks belong to an open file description, so this second open can conflict with the
    // mutex's lock even within one process.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << "the lock file exists";
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    // LOCK_NB makes a refusal return at once instead of hanging the test. Exclusive refused and
    // shared granted together mean the lock is held shared.
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "someone holds it";
    EXPECT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0) << "another copy may hold it too";
    EXPECT_EQ(QFile(runtime.filePath(QStringLiteral("Peelmark_Test.lock"))).size(), 0) << "nothing written";
}

} // namespace
