// The rendering helper's sandbox, seen from outside: what the real helper
// may not do once it has confined itself, and that it refuses documents
// rather than render them unconfined.
#include "render/helperenvironment.h"
#include "render/renderprotocol.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QLocalServer>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace peelmark;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A folder standing for the user's machine: a home with a private file, a
// temporary folder for the helper and a place outside both.
class HelperSandbox : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        const QDir dir(root.path());
        ASSERT_TRUE(dir.mkpath(QStringLiteral("home/.config")));
        ASSERT_TRUE(dir.mkpath(QStringLiteral("tmp")));
        ASSERT_TRUE(dir.mkpath(QStringLiteral("elsewhere")));
        ASSERT_TRUE(writeFile(secret(), "private"));
    }

    QString path(const char *name) const { return QDir(root.path()).filePath(QString::fromLatin1(name)); }
    QString secret() const { return path("home/secret.txt"); }

    QProcessEnvironment environment(const QMap<QString, QString> &changes = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("home/.config"));
        env.insert(QStringLiteral("TMPDIR"), path("tmp"));
        for (auto it = changes.begin(); it != changes.end(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    // Runs the helper's test program in `mode` and returns errno per act;
    // with `asStarted`, in the environment the program gives its helper.
    QMap<QString, int> tryActs(const QString &mode, bool asStarted, quint16 port, const QString &target,
                               const QString &socket) const
    {
        QProcess process;
        QProcessEnvironment env = environment();
        // In a sanitizer build the leak check at exit needs ptrace and its
        // suppression file, both of which the sandbox denies.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        // The session's bus, as a desktop session sets it.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + socket);
        if (asStarted)
            env = render::helperEnvironment(env, ::getpid());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(PEELMARK_RENDER_ACTS_EXE),
                      {mode, QString::number(port), target, secret(), QString::number(::getpid()), socket});
        process.closeWriteChannel();
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        QMap<QString, int> acts;
        for (const QByteArray &line : process.readAllStandardError().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 3 && words[0] == "act")
                acts.insert(QString::fromLatin1(words[1]), words[2].toInt());
        }
        return acts;
    }

    // Sends one document to the helper running in `process` and returns its
    // answer, and in `notice` what the helper said before it.
    static render::Answer answerOf(QProcess &process, const QByteArray &document, QByteArray *notice = nullptr)
    {
        process.write(render::encodeLength(quint64(document.size())) + document);
        return readAnswer(process, notice);
    }

    static render::Answer readAnswer(QProcess &process, QByteArray *notice = nullptr)
    {
        QByteArray received;
        render::Answer answer;
        for (;;) {
            const render::AnswerState state = render::inspectAnswer(received, &answer);
            if (state == render::AnswerState::Complete && answer.kind == render::kAnswerNotice) {
                received.remove(0, 1 + render::kLengthSize + answer.payload.size());
                if (notice)
                    *notice = answer.payload;
                continue;
            }
            if (state != render::AnswerState::Incomplete || !process.waitForReadyRead(60000))
                break;
            received += process.readAllStandardOutput();
        }
        return answer;
    }

    static void end(QProcess &process)
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000))
            process.kill();
    }

    // Sends one document to the real helper and returns its answer.
    render::Answer renderOnce(const QString &program, const QStringList &arguments,
                              const QMap<QString, QString> &changes, const QByteArray &document,
                              QByteArray *notice = nullptr) const
    {
        QProcess process;
        process.setProcessEnvironment(environment(changes));
        process.start(program, arguments);
        const render::Answer answer = answerOf(process, document, notice);
        end(process);
        return answer;
    }

    QTemporaryDir root;
};

// Each act is tried inside the whole sandbox, inside each of its two main
// layers alone, and without any, which shows that the environment allows it.
TEST_F(HelperSandbox, ForbiddenActsFailInsideTheSandboxAndSucceedWithoutIt)
{
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    // A local socket outside the private folder, such as a session bus or
    // an agent listens on.
    QLocalServer local;
    ASSERT_TRUE(local.listen(path("elsewhere/bus")));
    struct Case
    {
        const char *act;
        bool filesDeny;  // Landlock, with no new privileges and no capabilities
        bool callsDeny;  // the seccomp filter
        bool startDenies; // the environment the program gives the helper
        const char *why;
        int error = 0;   // the errno of a denial, when neither EACCES nor EPERM
        // Without capabilities the files layer may deny it as well (as root,
        // whether it does depends on the system): only the filter's denial
        // and the unconfined control are checked.
        bool filesMay = false;
    };
    const Case cases[] = {
        {"connect-tcp", true, true, false, "no TCP connection, not even to this machine"},
        {"bind-tcp", true, true, false, "no listening TCP port"},
        {"inet-socket", false, true, false, "no socket but a local one"},
        {"unix-socket", false, true, false, "no new local socket once the engine has started"},
        {"connect-unix", false, true, false, "no connection to a local socket outside the helper"},
        {"io-uring", false, true, false, "no io_uring, which the filter could not see into", ENOSYS},
        {"bus-address", false, false, true, "the session bus's address stays with the program", ENOENT},
        {"write-outside", true, false, false, "no writing outside its private folder"},
        {"write-private", false, false, false, "its private folder stays writable"},
        {"chmod-private", false, true, false, "no changing a file's mode, even in its private folder"},
        {"fifo-private", true, true, false, "no FIFO in its private folder"},
        {"symlink-private", true, true, false, "no symbolic link in its private folder"},
        {"execute-private", true, true, false, "no running a program written into its private folder"},
        {"read-home", true, false, false, "no reading the user's files"},
        {"signal", true, true, false, "no signals to processes outside the helper"},
        {"execve", true, true, false, "no running other programs"},
        {"session-child", false, true, false, "no child process that could leave for a session of its own"},
        {"xattr-outside", false, true, false, "no extended attribute (an ACL) set on the user's files"},
        {"utime-outside", false, true, false, "no changing the times of the user's files"},
        {"limits-other", false, true, false, "no reading or changing another process's limits"},
        {"priority-other", false, true, false, "no changing another process's priority", 0, true},
        {"processors-other", false, true, false, "no changing another process's processors", 0, true},
        {"inotify-outside", false, true, false, "no watching the user's folders"},
    };
    struct Run
    {
        const char *mode;
        bool files;
        bool calls;
        bool asStarted;
    };
    const Run runs[] = {{"--acts", true, true, true}, {"--files-only", true, false, false},
                        {"--calls-only", false, true, false}, {"--unconfined", false, false, false}};
    for (const Run &run : runs) {
        const QString target = path("elsewhere/") + QString::fromLatin1(run.mode).mid(2);
        const QMap<QString, int> acts = tryActs(QString::fromLatin1(run.mode), run.asStarted, listener.serverPort(),
                                                target, local.fullServerName());
        for (const Case &c : cases) {
            const QString act = QString::fromLatin1(c.act);
            ASSERT_TRUE(acts.contains(act)) << run.mode << " " << c.act << ": the helper did not try it";
            const int error = acts[act];
            if (c.filesMay && run.files && !run.calls)
                continue;
            if ((run.files && c.filesDeny) || (run.calls && c.callsDeny) || (run.asStarted && c.startDenies))
                EXPECT_TRUE(c.error ? error == c.error : error == EACCES || error == EPERM)
                    << run.mode << " " << c.act << " gave errno " << error << ": " << c.why;
            else
                EXPECT_EQ(error, 0) << run.mode << " " << c.act << (run.files || run.calls || run.asStarted ? ": not this layer's to deny" : ": fails without the sandbox too, so the test proves nothing");
        }
        EXPECT_EQ(QFile::exists(target), !run.files) << run.mode;
    }
}

TEST_F(HelperSandbox, RefusesDocumentsWhenItCannotConfineItself)
{
    const QByteArray page = "<p>Text</p>";
    const QString helper = QStringLiteral(PEELMARK_RENDER_EXE);
    // The test program can pretend that a layer failed to set up.
    const QString acts = QStringLiteral(PEELMARK_RENDER_ACTS_EXE);
    const QStringList failed = {QStringLiteral("--failed-sandbox")};
    const QString allow = QStringLiteral("PEELMARK_RENDER_ALLOW_UNCONFINED");
    struct Case
    {
        QString program;
        QStringList arguments;
        QMap<QString, QString> environment;
        char kind;
        const char *payload;
        const char *notice; // what the notice before the answer holds; empty: no notice
        const char *why;
    };
    const Case cases[] = {
        {helper, {}, {}, render::kAnswerText, "Text", "", "a complete sandbox renders, and says nothing of it"},
        {helper, {}, {{QStringLiteral("TMPDIR"), path("missing")}}, render::kAnswerError, "sandbox", "",
         "no private folder, no rendering"},
        {acts, failed, {}, render::kAnswerError, "sandbox", "", "a failed layer refuses"},
        {acts, failed, {{allow, QStringLiteral("1")}}, render::kAnswerText, "Text", "as the test asked",
         "the variable turns the refusal into a warning, which the user is told"},
        {acts, failed, {{allow, QStringLiteral("yes")}}, render::kAnswerError, "sandbox", "",
         "only its documented value does"},
    };
    for (const Case &c : cases) {
        QByteArray notice;
        const render::Answer answer = renderOnce(c.program, c.arguments, c.environment, page, &notice);
        EXPECT_EQ(answer.kind, c.kind) << c.why;
        EXPECT_TRUE(answer.payload.contains(c.payload)) << c.why << ": " << answer.payload.constData();
        if (*c.notice)
            EXPECT_TRUE(notice.contains(c.notice)) << c.why << ": " << notice.constData();
        else
            EXPECT_TRUE(notice.isEmpty()) << c.why << ": " << notice.constData();
    }
}

// The helper leaves nothing behind in the temporary folder it was given.
TEST_F(HelperSandbox, PrivateFolderGoesWithTheHelper)
{
    const render::Answer answer = renderOnce(QStringLiteral(PEELMARK_RENDER_EXE), {}, {}, "<p>Text</p>");
    EXPECT_EQ(answer.kind, render::kAnswerText);
    QDir tmp(path("tmp"));
    for (int i = 0; i < 100 && !tmp.isEmpty(); ++i)
        QThread::msleep(50);
    EXPECT_TRUE(tmp.isEmpty()) << tmp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(u' ').toStdString();
}

// Capabilities belong to each thread; the helper's main thread stands for
// the threads it started after the drop. Started as root (the test runs as
// it is), it keeps root's user id but none of root's powers.
TEST_F(HelperSandbox, HoldsNoCapability)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(QStringLiteral(PEELMARK_RENDER_EXE));
    ASSERT_EQ(answerOf(process, "<p>Text</p>").kind, render::kAnswerText);
    const auto capabilitySets = [](qint64 pid) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        QMap<QByteArray, QByteArray> sets;
        if (!status.open(QIODevice::ReadOnly))
            return sets;
        for (const QByteArray &line : status.readAll().split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (line.startsWith("Cap") && colon > 0)
                sets.insert(line.left(colon), line.mid(colon + 1).trimmed());
        }
        return sets;
    };
    const QMap<QByteArray, QByteArray> sets = capabilitySets(process.processId());
    // The clean-up process it forked before confining itself holds none
    // either while it waits.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(process.processId()));
    ASSERT_TRUE(children.open(QIODevice::ReadOnly));
    const qint64 cleaner = children.readAll().trimmed().split(' ').value(0).toLongLong();
    ASSERT_GT(cleaner, 0) << "the clean-up process";
    const QMap<QByteArray, QByteArray> cleanerSets = capabilitySets(cleaner);
    // The system-call filter binds every thread of the helper, not only the
    // one that installed it.
    const QString tasks = QStringLiteral("/proc/%1/task").arg(process.processId());
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_GT(threads.size(), 1) << "the engine runs threads";
    for (const QString &thread : threads) {
        QFile threadStatus(tasks + u'/' + thread + QStringLiteral("/status"));
        ASSERT_TRUE(threadStatus.open(QIODevice::ReadOnly));
        const QByteArray text = threadStatus.readAll();
        const qsizetype at = text.indexOf("\nSeccomp:");
        ASSERT_GE(at, 0) << thread.toStdString();
        EXPECT_EQ(text.mid(at + 9, text.indexOf('\n', at + 1) - at - 9).trimmed(), "2") << "thread " << thread.toStdString();
    }
    end(process);
    // Without CAP_SETPCAP (not started as root) the bounding set cannot be
    // emptied; the process has nothing it bounds.
    QList<QByteArray> names = {"CapInh", "CapPrm", "CapEff", "CapAmb"};
    if (::geteuid() == 0)
        names.append("CapBnd");
    for (const QByteArray &name : names) {
        ASSERT_TRUE(sets.contains(name)) << name.constData();
        EXPECT_EQ(sets[name].toULongLong(nullptr, 16), 0u) << name.constData() << " " << sets[name].constData();
        ASSERT_TRUE(cleanerSets.contains(name)) << name.constData();
        EXPECT_EQ(cleanerSets[name].toULongLong(nullptr, 16), 0u)
            << "clean-up: " << name.constData() << " " << cleanerSets[name].constData();
    }
}

// A helper whose parent is not the program that says it started it (it
// ended, and another took the helper over) ends at once, answering nothing.
TEST_F(HelperSandbox, EndsAtOnceWhenItsParentIsNotTheOneThatStartedIt)
{
    QProcess process;
    QProcessEnvironment env = environment();
    env.insert(QString(render::kParentVariable), QString::number(::getpid() + 1000000));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(PEELMARK_RENDER_EXE));
    process.write(render::encodeLength(11) + "<p>Text</p>");
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty()) << "no answer";
}

// The helper ends with the program that started it, even though its input
// stays open: a small shell starts the helper and is killed, while the test
// holds the helper's input, a FIFO in the test's folder.
TEST_F(HelperSandbox, EndsWithTheProgramThatStartedIt)
{
    const QByteArray input = QFile::encodeName(path("input"));
    ASSERT_EQ(::mkfifo(input.constData(), 0600), 0);
    const int fifo = ::open(input.constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const auto closeFifo = qScopeGuard([fifo] { ::close(fifo); });
    QProcess parent;
    parent.setProcessEnvironment(environment());
    parent.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("\"$0\" <\"$1\" & echo $! >&2; wait"),
                                             QStringLiteral(PEELMARK_RENDER_EXE), path("input")});
    ASSERT_TRUE(parent.waitForStarted());
    parent.setReadChannel(QProcess::StandardError);
    QByteArray printed;
    while (!printed.contains('\n') && parent.waitForReadyRead(10000))
        printed += parent.readAllStandardError();
    parent.setReadChannel(QProcess::StandardOutput);
    const pid_t helper = pid_t(printed.left(printed.indexOf('\n')).toLongLong());
    ASSERT_GT(helper, 0) << printed.constData();
    // Running: its engine has started (it answers), so a helper that ended
    // later ended because of its parent.
    const QByteArray request = render::encodeLength(11) + "<p>Text</p>";
    ASSERT_EQ(::write(fifo, request.constData(), size_t(request.size())), request.size());
    EXPECT_EQ(readAnswer(parent).kind, render::kAnswerText);
    ASSERT_EQ(::kill(helper, 0), 0);

    ::kill(pid_t(parent.processId()), SIGKILL);
    parent.waitForFinished();
    // Ended, or ended and waiting for its new parent to collect it.
    const auto running = [helper] {
        QFile status(QStringLiteral("/proc/%1/status").arg(helper));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = status.readAll();
        return !text.contains("\nState:\tZ") && !text.contains("\nState:\tX");
    };
    const QDeadlineTimer deadline(10000);
    while (running() && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_FALSE(running()) << "the helper outlived its parent";
    if (running())
        ::kill(helper, SIGKILL);
}

} // namespace
